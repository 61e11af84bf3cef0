// The test-side writer of native result files.
#include "NativeFileBuilder.h"

#include <testkit/Files.h>

#include <bit>
#include <cstring>

namespace posttest {

// little copies a value's memory unchanged, which gives the file's byte order only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little);

// Appends the payload alone, without a tag: the int32 1002 becomes ea 03 00 00.
template <typename T> NativeFileBuilder& NativeFileBuilder::little(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    bytes_.append(bytes, sizeof(T));
    return *this;
}

NativeFileBuilder& NativeFileBuilder::int32(int32_t value) {
    bytes_ += '\x71';
    return little(value);
}

NativeFileBuilder& NativeFileBuilder::int64(int64_t value) {
    bytes_ += '\x73';
    return little(value);
}

NativeFileBuilder& NativeFileBuilder::float32(float value) {
    bytes_ += '\x91';
    return little(value);
}

// The length behind the tag has no tag of its own and no terminator follows the characters, so
// "Nodes" takes 1 + 4 + 5 = 10 bytes.
NativeFileBuilder& NativeFileBuilder::text(const std::string& value) {
    bytes_ += '\x76';
    little(static_cast<int32_t>(value.size()));
    bytes_ += value;
    return *this;
}

NativeFileBuilder& NativeFileBuilder::rawInt32(int32_t value) {
    return little(value);
}
NativeFileBuilder& NativeFileBuilder::rawFloat(float value) {
    return little(value);
}
NativeFileBuilder& NativeFileBuilder::rawDouble(double value) {
    return little(value);
}

NativeFileBuilder& NativeFileBuilder::rawBytes(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

// The records add up to 5 + 9 + 9 + 68 + 68 = 159 bytes, so the first section starts at offset
// 159.
NativeFileBuilder& NativeFileBuilder::header(int32_t version) {
    return int32(version)
        .int64(1700000000)
        .int64(1700000001)
        .text(std::string(63, ' '))
        .text(std::string(63, ' '));
}

// The offset is saved after the kind record, so it points at the tag of the length record. Until
// end is called the length stays 0, which is how a test gets a section that was cut off.
NativeFileBuilder& NativeFileBuilder::begin(int32_t kind) {
    int32(kind);
    open_.emplace_back(bytes_.size(), kind);
    return int64(0);
}

// Closes the innermost open section, so one must be open. The end marker is written before the
// length is taken because the length counts it: a section 205 with the text "Nodes" has length 10
// + 5 = 15. The 9 leaves out the length record itself.
NativeFileBuilder& NativeFileBuilder::end() {
    const auto [lengthOffset, kind] = open_.back();
    open_.pop_back();
    int32(-kind);
    const int64_t length = static_cast<int64_t>(bytes_.size() - (lengthOffset + 9));
    std::memcpy(&bytes_[lengthOffset + 1], &length, 8);
    return *this;
}

// The 6 skips the 5-byte kind record and the length's tag. Call it after end, which would
// otherwise overwrite the patched length.
NativeFileBuilder& NativeFileBuilder::patchLength(size_t sectionOffset, int64_t length) {
    std::memcpy(&bytes_[sectionOffset + 6], &length, 8);
    return *this;
}

NativeFileBuilder& NativeFileBuilder::step(int32_t id, const std::string& name,
                                           const std::string& description) {
    return begin(201).int32(id).text(name).text(description);
}

NativeFileBuilder& NativeFileBuilder::frame(float time) {
    return begin(202).float32(time);
}

NativeFileBuilder& NativeFileBuilder::result(const std::string& name, int32_t id) {
    return begin(203).text(name).int32(id);
}

// The counts come from points, components and subPoints, but the values are written as given. Each
// point needs components times subPoints values for the section to agree with its counts.
NativeFileBuilder& NativeFileBuilder::field(const FieldContent& content) {
    begin(204).int32(content.precision).int32(content.dataKind).int32(content.location).text(content.name);
    int32(static_cast<int32_t>(content.points.size())).int32(static_cast<int32_t>(content.components.size()));
    for (const std::string& component : content.components)
        text(component);
    int32(content.subPoints);
    for (int32_t s = 0; s < content.subPoints; ++s)
        begin(205).text("Nodes").end();
    for (const FieldPoint& point : content.points) {
        rawInt32(point.userId);
        for (const double value : point.values)
            content.precision == 1 ? rawFloat(static_cast<float>(value)) : rawDouble(value);
    }
    return end();
}

NativeFileBuilder& NativeFileBuilder::endRecord() {
    return int32(32767);
}

void NativeFileBuilder::save(const std::string& path) const {
    testkit::writeFile(path, bytes_);
}

std::string pressureFile(const std::vector<float>& frameTimes, const std::vector<FieldPoint>& points) {
    NativeFileBuilder file;
    file.header().step(1, "STEP 1");
    for (const float time : frameTimes) {
        FieldContent content;
        content.points = points;
        // field closes itself; the two ends close the result and the frame. The step stays open
        // until after the loop.
        file.frame(time).result("Pore Pressure").field(content).end().end();
    }
    return file.end().endRecord().bytes();
}

} // namespace posttest
