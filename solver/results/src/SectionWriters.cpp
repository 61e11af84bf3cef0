// The section writers of the native result file.
#include "SectionWriters.h"

#include <brtm/results/ResultFields.h>

#include <bit>
#include <cstring>
#include <iostream>
#include <vector>

namespace brtm::fem::drv {

// Writes nested sections to one shared, seekable stream. begin() puts the kind and a zero length
// and remembers the positions, writeBody() puts the section's own values, and end() puts the
// marker and goes back to fill in the length. Child sections belong between the parent's
// writeBody() and end(), so their bytes count in the parent's length. A field's writeBody() runs a
// complete result-point section itself before the raw values.
SectionWriter::SectionWriter(SectionKind kind, std::iostream* stream)
    : pak::KrPacker(stream), file_(stream), kind_(kind), endMarker_(-kind) {}

bool SectionWriter::begin() {
    const bool kind = putInt32(kind_);
    lengthPosition_ = file_->tellp();
    const bool length = putInt64(0);
    dataStart_ = file_->tellp();
    return kind && length;
}

bool SectionWriter::end() {
    // The marker goes out before the position is read, so it counts in the length: the point name
    // "Nodes" takes 10 bytes and the marker 5, which gives 15.
    const bool marker = putInt32(endMarker_);
    const std::streamoff here = file_->tellp();
    file_->seekp(lengthPosition_);
    const bool length = putInt64(static_cast<std::int64_t>(here - dataStart_));
    // Without this return to the end, the next section would overwrite the body just written.
    file_->seekp(here);
    return marker && length;
}

bool StepSectionWriter::writeBody() {
    const bool id = putInt32(step_->id());
    const bool name = putString(step_->name());
    const bool description = putString(step_->description());
    return id && name && description;
}

bool FrameSectionWriter::writeBody() {
    // A single-precision time, as readers expect.
    return putFloat(static_cast<float>(frame_->time()));
}

bool ResultSectionWriter::writeBody() {
    const bool name = putString(result_->name());
    const bool id = putInt32(result_->id());
    return name && id;
}

bool ResultPointSectionWriter::writeBody() {
    return putString(point_->name());
}

namespace {

// Double precision values: the only precision code written.
constexpr std::int32_t kDoublePrecision = 2;
constexpr std::size_t kChunkBytes = 1 << 16;

void appendLittleEndian(std::vector<unsigned char>& out, std::uint64_t bits, int bytes) {
    for (int b = 0; b < bytes; ++b)
        out.push_back(static_cast<unsigned char>(bits >> (8 * b)));
}

} // namespace

bool FieldSectionWriter::writeBody() {
    const std::size_t nodal = field_->nodalCount();
    // Nodal entries take precedence; the element count is asked for only when there are none.
    const std::size_t entries = nodal != 0 ? nodal : field_->elementCount();
    const std::size_t components = field_->componentCount();
    bool ok = putInt32(kDoublePrecision);
    // The put stands to the left of ok so that it still runs after an earlier failure.
    ok = putInt32(field_->dataKind()) && ok;
    ok = putInt32(field_->location()) && ok;
    ok = putString(field_->name()) && ok;
    ok = putInt32(static_cast<std::int32_t>(entries)) && ok;
    ok = putInt32(static_cast<std::int32_t>(components)) && ok;
    for (std::size_t k = 0; k < components; ++k)
        ok = putString(field_->componentName(k)) && ok;
    // One result point per field.
    ok = putInt32(1) && ok;
    ResultPointSectionWriter point(stream_, field_->resultPoint());
    ok = point.begin() && ok;
    ok = point.writeBody() && ok;
    ok = point.end() && ok;
    writeFieldValues(entries, components);
    return ok;
}

void FieldSectionWriter::writeFieldValues(std::size_t entries, std::size_t components) {
    std::vector<unsigned char> chunk;
    // A chunk is below the limit before an entry is added, so it can pass the limit by less than
    // one entry and never outgrows this reserve.
    chunk.reserve(kChunkBytes + 4 + 8 * components);
    for (std::size_t i = 0; i < entries; ++i) {
        std::int32_t id = 0;
        // The call also delivers the user id, which must go out before the values.
        const double first = components > 0 ? field_->entry(i, 0, &id) : 0.0;
        appendLittleEndian(chunk, static_cast<std::uint32_t>(id), 4);
        for (std::size_t k = 0; k < components; ++k)
            appendLittleEndian(chunk, std::bit_cast<std::uint64_t>(k == 0 ? first : field_->value(i, k)), 8);
        if (chunk.size() >= kChunkBytes) {
            stream_->write(reinterpret_cast<const char*>(chunk.data()),
                           static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    stream_->write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
}

} // namespace brtm::fem::drv
