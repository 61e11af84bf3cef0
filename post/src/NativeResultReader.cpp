// The first pass over a native result file: the header, then the nested step, frame, result and
// field sections, each skipped by its stored length when it fails. Tagged values are read with the
// krPak decoder on the same stream on which raw bytes are read, positions taken and seeks made.
//
// Nothing read from the file is trusted: a section length must be 0 or more and keep the section
// inside the one that holds it (the file for a step), every loop stops at its first failed read, and
// a field's counts must describe a raw value block that ends exactly at the field's end marker. So
// every loop moves forward, nothing is allocated beyond what the file holds, and no delivery reads
// values that a damaged count shifted.
//
// A length of 0 is a section the writer never closed: a run cut short, or a file still being
// written. Reading stops there as it would for a finished file, but when data follow the section
// (rather than only the end markers around it and the end record) the file is reported incomplete.
#include "ResultFileIndex.h"

#include "RequestValues.h"

#include <krLogger/krLogger.h>
#include <krParser/pak/KrUnpacker.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <sys/types.h>

namespace cae::post::brtm {

namespace {

constexpr int32_t supportedVersion = 1002;
constexpr int32_t stepSection = 201;
constexpr int32_t frameSection = 202;
constexpr int32_t resultSection = 203;
constexpr int32_t fieldSection = 204;
constexpr int32_t resultPointSection = 205;
constexpr int32_t endOfFile = 32767;
constexpr unsigned char int32Tag = 0x71;
constexpr unsigned char int64Tag = 0x73;
// The smallest records of a field header: a tagged text of length 0, and a result-point section (its
// tagged code and length, a name of length 0 and its end marker).
constexpr int64_t smallestText = 5;
constexpr int64_t smallestResultPoint = 24;
constexpr int64_t taggedInt32Size = 5;

class IndexReader {
public:
    IndexReader(std::istream& in, ILogger* logger, ResultFileIndex& index)
        : in_(in), unpacker_(&in), logger_(logger), index_(index) {}

    bool read();

private:
    bool readHeader();
    bool readSteps();
    bool readStep(int64_t end);
    bool readFrame(ssize_t frame, int64_t end);
    bool readResult(int64_t end);
    bool readField(int64_t end);
    bool readResultPoint(int64_t end);

    // After a section of length 0 that starts at the given offset, inside a section (or the file)
    // that ends at end: a level-1 event when anything but end markers and the end record follows.
    void noteUnclosed(const char* section, const char* enclosing, int64_t offset, int64_t end);
    bool onlyClosingRecordsUpTo(int64_t end);

    bool rawBytes(void* target, size_t size);
    template <typename T> bool raw(T& value) { return rawBytes(&value, sizeof(T)); }
    bool text(std::string& out);
    // A tagged section length L that keeps the section inside [its start, end); its start is the
    // position after the length.
    bool sectionLength(int64_t end, int64_t& length, int64_t& start);
    int64_t position() { return static_cast<int64_t>(in_.tellg()); }
    void seek(int64_t target) {
        in_.clear();
        in_.seekg(target);
    }

    std::istream& in_;
    pak::KrUnpacker unpacker_;
    ILogger* logger_;
    ResultFileIndex& index_;
    int64_t fileSize_ = 0;
    // The enclosing sections of the field being read.
    int32_t stepId_ = 0;
    std::string stepName_;
    float frameTime_ = 0.0f;
    std::string resultName_;
    int32_t resultId_ = 0;
    // Where the last section of length 0 was noted: the enclosing sections of length 0 end at the
    // same place and are not reported again.
    int64_t unclosedNotedAt_ = -1;
};

bool IndexReader::rawBytes(void* target, size_t size) {
    in_.read(static_cast<char*>(target), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in_.gcount()) == size;
}

bool IndexReader::text(std::string& out) {
    char* chars = nullptr;
    if (!unpacker_.getString(&chars))
        return false;
    std::unique_ptr<char[]> owned(chars);
    out.assign(owned ? owned.get() : "");
    return true;
}

bool IndexReader::sectionLength(int64_t end, int64_t& length, int64_t& start) {
    if (!unpacker_.getInt64(&length))
        return false;
    start = position();
    return length >= 0 && start >= 0 && length <= end - start;
}

bool IndexReader::read() {
    in_.seekg(0, std::ios::end);
    fileSize_ = position();
    seek(0);
    if (fileSize_ < 0) {
        // A file whose size cannot be taken (a /proc file, a pipe) cannot be checked section by section.
        report(logger_, newEventFrm(2, "Cannot read result file header. File might be corrupted."));
        return false;
    }
    return readHeader() && readSteps();
}

void IndexReader::noteUnclosed(const char* section, const char* enclosing, int64_t offset, int64_t end) {
    in_.clear();
    const int64_t here = position();
    if (here < 0 || here == unclosedNotedAt_)
        return;
    unclosedNotedAt_ = here;
    // When the sections around this one have no length either, end is the file's end: they all stop
    // here, and the rest of the file is not read.
    if (!onlyClosingRecordsUpTo(end))
        report(logger_, newEventFrm(1,
                                    "The result file is incomplete: the %s section at offset %lld of step %s "
                                    "has length 0; the rest of the %s is not read.",
                                    section, static_cast<long long>(offset), stepName_.c_str(),
                                    end == fileSize_ ? "file" : enclosing));
    seek(here);
}

// The end markers of the sections around the one of length 0, then the end of the enclosing section
// or, at the end of the file, the end record.
bool IndexReader::onlyClosingRecordsUpTo(int64_t end) {
    for (int64_t here = position(); here >= 0 && here < end; here = position()) {
        int32_t code = 0;
        if (!unpacker_.getInt32(&code))
            return false;
        if (code == endOfFile)
            return end == fileSize_ && position() == fileSize_;
        if (code < -resultPointSection || code > -stepSection)
            return false;
    }
    return position() == end && end != fileSize_;
}

bool IndexReader::readHeader() {
    int32_t version = 0;
    int64_t created = 0;
    int64_t modified = 0;
    std::string first;
    std::string second;
    if (!unpacker_.getInt32(&version) || !unpacker_.getInt64(&created) || !unpacker_.getInt64(&modified) ||
        !text(first) || !text(second)) {
        report(logger_, newEventFrm(2, "Cannot read result file header. File might be corrupted."));
        return false;
    }
    if (version > supportedVersion) {
        report(logger_,
               newEventFrm(2, "Cannot read result file header. Version %d is not supported.", version));
        return false;
    }
    return true;
}

// The top level: step sections up to the end record. A step whose length does not fit the file
// cannot be stepped over, so the file is refused there.
bool IndexReader::readSteps() {
    while (in_.good()) {
        const int64_t offset = position();
        unsigned char tag = 0;
        int32_t code = 0;
        if (!raw(tag) || tag != int32Tag || !raw(code) || (code != endOfFile && code != stepSection)) {
            report(logger_,
                   newEventFrm(2, "An error occurred reading the result file. File might be corrupted."));
            return false;
        }
        if (code == endOfFile)
            return true;
        unsigned char lengthTag = 0;
        int64_t length = 0;
        const bool tagRead = raw(lengthTag);
        const bool lengthRead = tagRead && (lengthTag != int64Tag || raw(length));
        const int64_t start = position();
        if (!lengthRead || length < 0 || start < 0 || length > fileSize_ - start) {
            report(logger_,
                   newEventFrm(2, "An error occurred reading the result file. File might be corrupted."));
            return false;
        }
        if (!readStep(length > 0 ? start + length : fileSize_))
            report(logger_, newEventFrm(2, "An error occurred reading step %s. File might be corrupted.",
                                        stepName_.c_str()));
        if (length == 0) {
            noteUnclosed("step", "file", offset, fileSize_);
            return true;
        }
        seek(start + length);
    }
    return true;
}

bool IndexReader::readStep(int64_t end) {
    stepName_.clear();
    std::string description;
    if (!unpacker_.getInt32(&stepId_) || !text(stepName_) || !text(description)) {
        report(logger_, newEventFrm(2, "An error occurred reading step %s header.", stepName_.c_str()));
        return false;
    }
    if (!in_.good())
        return true;
    for (ssize_t frame = 0;; ++frame) {
        const int64_t offset = position();
        int32_t code = 0;
        const bool codeRead = unpacker_.getInt32(&code);
        if (codeRead && code == -stepSection)
            return true;
        if (!codeRead || code != frameSection) {
            report(logger_, newEventFrm(2, "An error occurred reading step %s content. No frame found.",
                                        stepName_.c_str()));
            return false;
        }
        int64_t length = 0;
        int64_t start = 0;
        if (!sectionLength(end, length, start))
            return false;
        if (!readFrame(frame, length > 0 ? start + length : end))
            report(logger_,
                   newEventFrm(2, "An error occurred reading frame %zd of step %s. File might be corrupted.",
                               frame, stepName_.c_str()));
        if (length == 0) {
            noteUnclosed("frame", "step", offset, end);
            return true;
        }
        seek(start + length);
        if (!in_.good())
            return true;
    }
}

bool IndexReader::readFrame(ssize_t frame, int64_t end) {
    unsigned char floatTag = 0;
    if (!raw(floatTag) || !raw(frameTime_))
        return false;
    while (in_.good()) {
        const int64_t offset = position();
        int32_t code = 0;
        const bool codeRead = unpacker_.getInt32(&code);
        if (codeRead && code == -frameSection)
            return true;
        if (!codeRead || code != resultSection) {
            report(logger_,
                   newEventFrm(2, "An error occurred reading frame %zd of step %s content. No result found.",
                               frame, stepName_.c_str()));
            return false;
        }
        int64_t length = 0;
        int64_t start = 0;
        if (!sectionLength(end, length, start))
            return false;
        if (!readResult(length > 0 ? start + length : end))
            report(
                logger_,
                newEventFrm(
                    2,
                    "An error occurred reading result %s from frame %zd of step %s. File might be corrupted.",
                    resultName_.c_str(), frame, stepName_.c_str()));
        if (length == 0) {
            noteUnclosed("result", "frame", offset, end);
            return true;
        }
        seek(start + length);
    }
    return true;
}

bool IndexReader::readResult(int64_t end) {
    resultName_.clear();
    if (!text(resultName_) || !unpacker_.getInt32(&resultId_)) {
        report(logger_, newEventFrm(2, "An error occurred reading result %s of step %s header.",
                                    resultName_.c_str(), stepName_.c_str()));
        return false;
    }
    while (in_.good()) {
        const int64_t offset = position();
        int32_t code = 0;
        const bool codeRead = unpacker_.getInt32(&code);
        if (codeRead && code == -resultSection)
            return true;
        if (!codeRead || code != fieldSection) {
            report(logger_,
                   newEventFrm(
                       2, "An error occurred reading reading result %s of step %s content. No field found.",
                       resultName_.c_str(), stepName_.c_str()));
            return false;
        }
        int64_t length = 0;
        int64_t start = 0;
        if (!sectionLength(end, length, start))
            return false;
        if (length == 0) {
            noteUnclosed("field", "result", offset, end);
            return true;
        }
        if (!readField(start + length))
            report(logger_,
                   newEventFrm(2,
                               "An error occurred reading reading result %s of step %s content. File might "
                               "be corrupted.",
                               resultName_.c_str(), stepName_.c_str()));
        seek(start + length);
    }
    return true;
}

// A field whose header is not read whole, or whose counts describe a value block that does not end
// exactly at the field's end marker, enters no record: no delivery runs on counts that were not read
// or that a damaged byte changed.
bool IndexReader::readField(int64_t end) {
    auto field = std::make_unique<Field>();
    int32_t points = 0;
    int32_t components = 0;
    int32_t subPoints = 0;
    if (!unpacker_.getInt32(&field->precision) || !unpacker_.getInt32(&field->dataKind) ||
        !unpacker_.getInt32(&field->location) || !text(field->fieldName) || !unpacker_.getInt32(&points) ||
        !unpacker_.getInt32(&components))
        return false;
    if (components < 0 || components > (end - position()) / smallestText)
        return false;
    for (int32_t c = 0; c < components; ++c) {
        std::string name;
        if (!text(name))
            return false;
        field->componentNames.push_back(std::move(name));
    }
    if (!unpacker_.getInt32(&subPoints) || subPoints > (end - position()) / smallestResultPoint)
        return false;
    for (int32_t s = 0; s < subPoints; ++s)
        if (!readResultPoint(end))
            return false;
    field->payloadOffset = position();
    // The block: per point a 4-byte id and one set of values per sub-point; negative counts hold none.
    const unsigned __int128 perPoint = 4 + static_cast<unsigned __int128>(std::max(subPoints, 0)) *
                                               static_cast<unsigned>(components) *
                                               static_cast<unsigned>(field->valueSize());
    const unsigned __int128 block = perPoint * static_cast<unsigned>(std::max(points, 0));
    const int64_t endMarker = end - taggedInt32Size;
    if (field->payloadOffset < 0 || endMarker < field->payloadOffset ||
        block != static_cast<unsigned __int128>(endMarker - field->payloadOffset))
        return false;
    seek(endMarker);
    int32_t marker = 0;
    if (!unpacker_.getInt32(&marker) || marker != -fieldSection)
        return false;
    field->pointCount = points;
    field->subPointCount = subPoints;
    field->stepId = stepId_;
    field->stepName = stepName_;
    field->frameTime = frameTime_;
    field->resultName = resultName_;
    field->resultId = resultId_;
    index_.push_back(std::move(field));
    return true;
}

// A result-point section inside a field: any code, then a length that must cover exactly its name
// and its end marker.
bool IndexReader::readResultPoint(int64_t end) {
    int32_t code = 0;
    int64_t length = 0;
    int64_t start = 0;
    std::string name;
    int32_t marker = 0;
    return unpacker_.getInt32(&code) && sectionLength(end, length, start) && text(name) &&
           unpacker_.getInt32(&marker) && marker == -resultPointSection && position() == start + length;
}

} // namespace

bool openResultFile(const std::string& path, ILogger* logger, std::ifstream& in) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        report(logger, newEventFrm(2, "Cannot find BrioRtm result file %s.", path.c_str()));
        return false;
    }
    // A directory or a device opens, yet holds no result file.
    if (S_ISREG(status.st_mode))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        report(logger, newEventFrm(2, "Cannot open BrioRtm result file %s.", path.c_str()));
        return false;
    }
    return true;
}

bool readResultIndex(std::istream& in, ILogger* logger, ResultFileIndex& index) {
    return IndexReader(in, logger, index).read();
}

bool readResultIndex(const std::string& path, ILogger* logger, ResultFileIndex& index) {
    std::ifstream in;
    return openResultFile(path, logger, in) && readResultIndex(in, logger, index);
}

} // namespace cae::post::brtm
