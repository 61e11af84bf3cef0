// The native result file writer: the header, the nesting of the sections by the calling order of
// the result bracket, and continuing a file that an earlier step of the run finished.
#include "SectionWriters.h"

#include <brtm/results/NativeResultWriter.h>

#include <krParser/pak/KrPacker.h>

#include <array>
#include <sys/stat.h>

namespace brtm::fem::drv {

namespace {

// The version record takes 5 bytes and the creation time 9 (a tag and eight bytes), so the second
// time starts at 14. It moves if a field is put in front of it.
constexpr std::streamoff kModificationTimeOffset = 14;
// The version record (a tagged int32 1002) and the end record (a tagged int32 32767).
constexpr std::array<unsigned char, 5> kFileStart{0x71, 0xEA, 0x03, 0x00, 0x00};
constexpr std::array<unsigned char, 5> kFileEnd{0x71, 0xFF, 0x7F, 0x00, 0x00};

// Cuts or pads with blanks to the exact length, so that the header has the same size whatever the
// texts are.
std::string headerText(const std::string& text) {
    std::string exact = text.substr(0, NativeResultWriter::kHeaderTextLength);
    exact.resize(NativeResultWriter::kHeaderTextLength, ' ');
    return exact;
}

} // namespace

NativeResultWriter::NativeResultWriter(std::string path, std::int32_t resultMask, std::uint64_t frequency,
                                       double timeInterval, double fillInterval)
    : ResultWriter(std::move(path), resultMask, frequency, timeInterval, fillInterval) {}

// A set header_ means the file is still open. Finishing it here adds the end record, without which
// a later open would refuse to continue the file; the outcome is lost, so call close to learn of a
// failure.
NativeResultWriter::~NativeResultWriter() {
    if (header_)
        finishFile();
}

namespace {

// Our header's version record first, the end record last, and room for both.
bool holdsNativeResults(const ResultFile& file) {
    const long long size = file.size();
    // Checked first so that the two records cannot overlap and the end offset cannot be negative.
    // A size of -1, for a file that is not open, fails here too.
    if (size < static_cast<long long>(NativeResultWriter::kHeaderSize + NativeResultWriter::kEndRecordSize))
        return false;
    std::array<unsigned char, 5> start{}, end{};
    return file.readAt(0, reinterpret_cast<char*>(start.data()), start.size()) &&
           file.readAt(size - static_cast<long long>(end.size()), reinterpret_cast<char*>(end.data()),
                       end.size()) &&
           start == kFileStart && end == kFileEnd;
}

} // namespace

// The file is opened for reading and writing, so one without write permission gives false as well.
// Nothing is written to it.
bool NativeResultWriter::isNativeResultFile(const std::string& path) {
    ResultFile file;
    return file.openExisting(path) && holdsNativeResults(file);
}

bool NativeResultWriter::open() {
    if (header_ || file().is_open())
        return false;
    // failure() prefers a refusal over the file's own error, so an old one must not outlive a new
    // attempt.
    setRefusal({});
    struct stat info {};
    // lstat sees the link itself, so even a dangling link counts as existing and is refused by
    // openExisting.
    if (::lstat(path(), &info) == 0) {
        // Only a file of ours is continued: anything else stays as it is (a link is not opened).
        if (!file().openExisting(path()))
            return false;
        if (!holdsNativeResults(file())) {
            file().close();
            setRefusal("the file exists and holds no native results to continue");
            return false;
        }
        // The next record overwrites the old end record; finishFile writes a new one behind the
        // added sections.
        file().seekp(-static_cast<std::streamoff>(kEndRecordSize), std::ios::end);
        if (!file().good()) {
            file().close();
            return false;
        }
        header_ = std::make_unique<pak::KrPacker>(&file());
        return true;
    }
    // A new file must be new: one that appeared meanwhile (a link too) is not written.
    if (!file().createNew(path()))
        return false;
    header_ = std::make_unique<pak::KrPacker>(&file());
    return writeFileHeader(std::time(nullptr));
}

bool NativeResultWriter::writeFileHeader(std::time_t now) {
    // The header belongs at offset 0 only, since touchFileHeader relies on its fixed position.
    if (file().tellp() != 0)
        return false;
    file().seekp(0);
    bool ok = header_->putInt32(kFormatVersion);
    // Each put stands before "&& ok" so that it runs even after a failure. Both times start out
    // equal; only the second is updated later.
    ok = header_->putInt64(static_cast<std::int64_t>(now)) && ok;
    ok = header_->putInt64(static_cast<std::int64_t>(now)) && ok;
    ok = header_->putString(headerText(firstHeaderText()).c_str()) && ok;
    ok = header_->putString(headerText(secondHeaderText()).c_str()) && ok;
    return ok;
}

// Overwrites the modification time in place and returns to the old position, so that the next
// record continues where the last one ended. The seeks also write out what is buffered.
void NativeResultWriter::touchFileHeader(std::time_t now) {
    const std::streamoff here = file().tellp();
    file().seekp(kModificationTimeOffset);
    header_->putInt64(static_cast<std::int64_t>(now));
    file().seekp(here);
}

bool NativeResultWriter::beginSection(Level level, std::unique_ptr<SectionWriter> section) {
    if (!header_)
        return false;
    // Each level holds one section. One that was not ended is replaced without a call of its
    // end().
    sections_[level] = std::move(section);
    const bool begun = sections_[level]->begin();
    // The body is written even when begin failed; the result reports either failure.
    const bool body = sections_[level]->writeBody();
    return begun && body;
}

// Gives false when no section is open at this level, so a second end in a row fails. The header
// time is renewed even when the section's end failed.
bool NativeResultWriter::endSection(Level level) {
    if (!header_ || !sections_[level])
        return false;
    const bool ended = sections_[level]->end();
    sections_[level].reset();
    touchFileHeader(std::time(nullptr));
    return ended;
}

bool NativeResultWriter::beginStep(const IResultStep* step) {
    return beginSection(kStepLevel, std::make_unique<StepSectionWriter>(&file(), step));
}

bool NativeResultWriter::endStep() {
    return endSection(kStepLevel);
}

bool NativeResultWriter::beginFrame(const IResultFrame* frame, std::size_t) {
    // Counted before the section is written, so a frame that fails counts too.
    countFrame();
    return beginSection(kFrameLevel, std::make_unique<FrameSectionWriter>(&file(), frame));
}

bool NativeResultWriter::endFrame() {
    return endSection(kFrameLevel);
}

bool NativeResultWriter::beginResult(const IResult* result) {
    return beginSection(kResultLevel, std::make_unique<ResultSectionWriter>(&file(), result));
}

bool NativeResultWriter::endResult() {
    return endSection(kResultLevel);
}

// Writes the field's data at once, but its section stays open until endField.
bool NativeResultWriter::writeField(const IResultField* field) {
    return beginSection(kFieldLevel, std::make_unique<FieldSectionWriter>(&file(), field));
}

bool NativeResultWriter::endField() {
    return endSection(kFieldLevel);
}

bool NativeResultWriter::close() {
    return header_ ? finishFile() : false;
}

// The end record must go in before the file closes, and the stream state is read before close can
// change it. Clearing header_ last marks the writer as closed, so the destructor does not finish
// the file twice and open may be called again. Sections still open are dropped without their
// end().
bool NativeResultWriter::finishFile() {
    header_->putInt32(kEndRecord);
    touchFileHeader(std::time(nullptr));
    const bool good = !file().fail();
    const bool closed = file().close();
    header_.reset();
    for (auto& section : sections_)
        section.reset();
    return good && closed;
}

} // namespace brtm::fem::drv
