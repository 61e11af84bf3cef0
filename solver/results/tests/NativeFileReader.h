// A reader of the native result file for the tests, written from its byte layout alone: it walks
// the header, every section and the end record, checks every tag, length and end marker, and
// throws std::runtime_error naming the offset of the first thing that is not as laid out.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace resultstest {

// Parses a complete result file held in memory into structs that nest as the sections do: file,
// step, frame, result, field. A single cursor moves through the bytes, and the reading functions
// advance it through take(), which checks the bounds. read() handles the header and the step
// level; below that, nested() finds the child sections, section() checks the length and end marker
// around a body, and the body functions call nested() again for the next level. The first mismatch
// throws, so a returned NativeFile has passed the checks.
struct NativeField {
    std::int32_t precision = 0, dataKind = 0, location = 0;
    std::string name;
    std::vector<std::string> components;
    std::string resultPoint;
    // Runs parallel to values: ids[i] is the user id of row values[i].
    std::vector<std::int32_t> ids;
    std::vector<std::vector<double>> values; // one row of components per entry
};

struct NativeResult {
    std::string name;
    std::int32_t id = -1;
    std::vector<NativeField> fields;
};

struct NativeFrame {
    // Kept in single precision as stored, so a time of 0.1 has to be compared with 0.1f.
    float time = 0;
    std::vector<NativeResult> results;
};

struct NativeStep {
    std::int32_t id = 0;
    std::string name, description;
    std::vector<NativeFrame> frames;
};

struct NativeFile {
    std::int32_t version = 0;
    std::int64_t created = 0, modified = 0;
    std::string firstText, secondText;
    std::vector<NativeStep> steps;
};

class NativeFileReader {
public:
    explicit NativeFileReader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    static std::vector<unsigned char> load(const std::string& path) {
        // A file that cannot be opened gives no bytes, and read() then fails on the first tag.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    NativeFile read() {
        NativeFile file;
        file.version = int32();
        file.created = int64();
        file.modified = int64();
        file.firstText = text();
        file.secondText = text();
        // The version takes 5 bytes, the two times 9 each and the two texts 5 + 63 each: 5 + 18 +
        // 136 = 159.
        if (at_ != 159)
            fail("header is not 159 bytes");
        for (;;) {
            // The end record stands where the next step's kind would, and has neither length nor
            // body.
            const std::int32_t code = int32();
            if (code == 32767)
                break;
            if (code != 201)
                fail("step section expected");
            file.steps.push_back(section<NativeStep>(201, [this](NativeStep& s) { stepBody(s); }));
        }
        if (at_ != bytes_.size())
            fail("bytes after the end record");
        return file;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " at offset " + std::to_string(at_));
    }

    const unsigned char* take(std::size_t n) {
        // Checked before the cursor moves, so the reported offset is the start of the value that
        // does not fit.
        if (at_ + n > bytes_.size())
            fail("file ends early");
        const unsigned char* p = bytes_.data() + at_;
        at_ += n;
        return p;
    }

    std::uint64_t little(std::size_t n) {
        const unsigned char* p = take(n);
        std::uint64_t v = 0;
        // Built by shifts from the low byte up, so the result does not depend on the byte order of
        // the host.
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t(p[i]) << (8 * i);
        return v;
    }

    void tag(unsigned char expected) {
        if (*take(1) != expected) {
            // Steps back so that the message names the offset of the tag itself and not of the
            // byte after it.
            --at_;
            fail("wrong tag");
        }
    }

    std::int32_t rawInt32() { return static_cast<std::int32_t>(little(4)); }
    std::int32_t int32() {
        tag(0x71);
        return rawInt32();
    }
    std::int64_t int64() {
        tag(0x73);
        return static_cast<std::int64_t>(little(8));
    }
    float float32() {
        tag(0x91);
        const auto bits = static_cast<std::uint32_t>(little(4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double rawDouble() {
        const std::uint64_t bits = little(8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    std::string text() {
        tag(0x76);
        const std::int32_t n = rawInt32();
        // Checked before the cast, which would turn a negative length into a huge size.
        if (n < 0)
            fail("negative text length");
        const unsigned char* p = take(static_cast<std::size_t>(n));
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    }

    // The kind has been read: the length, the body, the end marker; the length must match.
    template <class T, class Body> T section(std::int32_t kind, Body body) {
        const std::int64_t length = int64();
        // Counting starts after the length record, as the stored length covers neither the kind
        // nor itself.
        const std::size_t start = at_;
        T value;
        body(value);
        // Read before the lengths are compared, because the 5 bytes of the marker belong to the
        // length.
        if (int32() != -kind)
            fail("end marker of section " + std::to_string(kind) + " expected");
        if (static_cast<std::int64_t>(at_ - start) != length)
            fail("length of section " + std::to_string(kind) + " is " + std::to_string(length) + ", not " +
                 std::to_string(at_ - start));
        return value;
    }

    // Reads section codes until the end marker of the enclosing section, which is left unread.
    template <class Nested> void nested(std::int32_t enclosing, std::int32_t kind, Nested each) {
        for (;;) {
            const std::size_t before = at_;
            const std::int32_t code = int32();
            if (code == -enclosing) {
                // The marker is put back because section() of the enclosing level reads and checks
                // it. With no children this happens at once and the list stays empty.
                at_ = before;
                return;
            }
            if (code != kind)
                fail("section " + std::to_string(kind) + " expected");
            // The child's kind is used up here, so the callback has to go on with the length.
            each();
        }
    }

    void stepBody(NativeStep& step) {
        step.id = int32();
        step.name = text();
        step.description = text();
        nested(201, 202, [&] {
            step.frames.push_back(section<NativeFrame>(202, [this](NativeFrame& f) { frameBody(f); }));
        });
    }

    void frameBody(NativeFrame& frame) {
        frame.time = float32();
        nested(202, 203, [&] {
            frame.results.push_back(section<NativeResult>(203, [this](NativeResult& r) { resultBody(r); }));
        });
    }

    void resultBody(NativeResult& result) {
        result.name = text();
        result.id = int32();
        nested(203, 204, [&] {
            result.fields.push_back(section<NativeField>(204, [this](NativeField& f) { fieldBody(f); }));
        });
    }

    void fieldBody(NativeField& field) {
        field.precision = int32();
        field.dataKind = int32();
        field.location = int32();
        field.name = text();
        const std::int32_t entries = int32();
        const std::int32_t components = int32();
        for (std::int32_t k = 0; k < components; ++k)
            field.components.push_back(text());
        if (int32() != 1)
            fail("one result point expected");
        // The kind is read here because section() starts at the length.
        if (int32() != 205)
            fail("result point section expected");
        field.resultPoint = section<std::string>(205, [this](std::string& name) { name = text(); });
        for (std::int32_t i = 0; i < entries; ++i) {
            // The table carries no tags: an entry is 4 bytes of id and 8 per component, so 12
            // bytes with one component.
            field.ids.push_back(rawInt32());
            std::vector<double> row;
            for (std::int32_t k = 0; k < components; ++k)
                row.push_back(rawDouble());
            field.values.push_back(std::move(row));
        }
    }

    std::vector<unsigned char> bytes_;
    // The offset of the next unread byte; read() does not reset it, so a reader is good for one
    // pass.
    std::size_t at_ = 0;
};

inline NativeFile readNativeFile(const std::string& path) {
    return NativeFileReader(NativeFileReader::load(path)).read();
}

} // namespace resultstest
