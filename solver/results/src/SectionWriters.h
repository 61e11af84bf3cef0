// The sections of the native result file. Each section is its kind (int32), its length (int64: the
// bytes after the length record up to and including the end marker), its body and the end marker
// (the negated kind). The length is a placeholder until the section ends, then rewritten in place.
#pragma once

#include <krParser/pak/KrPacker.h>

#include <cstdint>
#include <iosfwd>

namespace brtm::fem::drv {

class IResult;
class IResultField;
class IResultFrame;
class IResultPoint;
class IResultStep;

enum SectionKind : std::int32_t {
    kStepSection = 201,
    kFrameSection = 202,
    kResultSection = 203,
    kFieldSection = 204,
    kResultPointSection = 205,
};

class SectionWriter : public pak::KrPacker {
public:
    // The stream is not owned.
    SectionWriter(SectionKind kind, std::iostream* stream);
    ~SectionWriter() override = default;

    virtual bool writeBody() = 0;
    // The kind and the length placeholder.
    bool begin();
    // The end marker, then the length rewritten.
    bool end();

private:
    std::iostream* file_;
    std::int32_t kind_;
    std::int32_t endMarker_;
    std::streamoff lengthPosition_ = 0;
    std::streamoff dataStart_ = 0;
};

class StepSectionWriter final : public SectionWriter {
public:
    StepSectionWriter(std::iostream* stream, const IResultStep* step)
        : SectionWriter(kStepSection, stream), step_(step) {}
    bool writeBody() override;

private:
    const IResultStep* step_;
};

class FrameSectionWriter final : public SectionWriter {
public:
    FrameSectionWriter(std::iostream* stream, const IResultFrame* frame)
        : SectionWriter(kFrameSection, stream), frame_(frame) {}
    bool writeBody() override;

private:
    const IResultFrame* frame_;
};

class ResultSectionWriter final : public SectionWriter {
public:
    ResultSectionWriter(std::iostream* stream, const IResult* result)
        : SectionWriter(kResultSection, stream), result_(result) {}
    bool writeBody() override;

private:
    const IResult* result_;
};

// The field header, its result-point section and the raw values; the field's own end marker is
// written by end(), later.
class FieldSectionWriter final : public SectionWriter {
public:
    FieldSectionWriter(std::iostream* stream, const IResultField* field)
        : SectionWriter(kFieldSection, stream), field_(field), stream_(stream) {}
    bool writeBody() override;

private:
    // P entries of an int32 user id and N doubles, untagged, little-endian.
    void writeFieldValues(std::size_t entries, std::size_t components);

    const IResultField* field_;
    std::iostream* stream_;
};

class ResultPointSectionWriter final : public SectionWriter {
public:
    ResultPointSectionWriter(std::iostream* stream, const IResultPoint* point)
        : SectionWriter(kResultPointSection, stream), point_(point) {}
    bool writeBody() override;

private:
    const IResultPoint* point_;
};

} // namespace brtm::fem::drv
