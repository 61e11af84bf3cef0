// Writes native result files for the tests, byte by byte from the file layout: tagged values (one
// tag byte, then the little-endian payload), nested sections that carry their lengths, the raw value
// block of a field and the end record. Its low-level calls also write damaged files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace posttest {

struct FieldPoint {
    int32_t userId;
    std::vector<double> values; // N per sub-point, sub-point after sub-point
};

struct FieldContent {
    int32_t dataKind = 8;
    int32_t location = 1;
    std::string name = "Pore Pressure";
    std::vector<std::string> components = {"P"};
    std::vector<FieldPoint> points;
    int32_t precision = 2; // 1 writes 4-byte floats
    int32_t subPoints = 1; // result-point sections, each named "Nodes"
};

class NativeFileBuilder {
public:
    // Tagged values.
    NativeFileBuilder& int32(int32_t value);
    NativeFileBuilder& int64(int64_t value);
    NativeFileBuilder& float32(float value);
    NativeFileBuilder& text(const std::string& value);
    // Untagged bytes.
    NativeFileBuilder& rawInt32(int32_t value);
    NativeFileBuilder& rawFloat(float value);
    NativeFileBuilder& rawDouble(double value);
    NativeFileBuilder& rawBytes(const std::string& bytes);

    // The 159-byte header: version, two times, two texts of 63 characters.
    NativeFileBuilder& header(int32_t version = 1002);
    // A section: its kind and a length placeholder; end writes the negated kind and the length.
    NativeFileBuilder& begin(int32_t kind);
    NativeFileBuilder& end();
    NativeFileBuilder& step(int32_t id, const std::string& name,
                            const std::string& description = "Transient Solution");
    NativeFileBuilder& frame(float time);
    NativeFileBuilder& result(const std::string& name, int32_t id = 0);
    // A whole field section with its result-point sections and raw value block.
    NativeFileBuilder& field(const FieldContent& content);
    NativeFileBuilder& endRecord();

    // Sets the length record of the section begun at the given byte offset (its kind record).
    NativeFileBuilder& patchLength(size_t sectionOffset, int64_t length);
    size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    void save(const std::string& path) const;

private:
    template <typename T> NativeFileBuilder& little(T value);

    std::string bytes_;
    std::vector<std::pair<size_t, int32_t>> open_; // offset of each open section's length, its kind
};

// A file of one step (id 1, "STEP 1") whose frames hold one scalar result each.
std::string pressureFile(const std::vector<float>& frameTimes, const std::vector<FieldPoint>& points);

} // namespace posttest
