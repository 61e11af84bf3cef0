// The two text result files: the ASCII file (".res.txt": a commented table per result and frame)
// and the HyperMesh ASCII file (".res.hm": one subcase per frame, one line per node or element).
// Both append to an existing file; one that a run cut short in the middle of a line is continued on
// a new line.
#pragma once

#include <brtm/results/ResultWriter.h>

namespace brtm::fem::drv {

// Opening, closing and the empty end brackets of both text files.
class TextResultWriter : public ResultWriter {
public:
    using ResultWriter::ResultWriter;
    // Appends (creates a missing file); false when the file cannot be opened (a link in its place is
    // refused) or is open already.
    bool open() override;
    // False when the stream failed at any point since open, or when the file never opened.
    bool close() override;
    bool endedMidLine() const override { return endedMidLine_; }
    bool endFrame() override { return true; }
    bool endResult() override { return true; }
    bool endField() override { return true; }

private:
    bool endedMidLine_ = false;
};

class AsciiResWriter final : public TextResultWriter {
public:
    using TextResultWriter::TextResultWriter;
    ~AsciiResWriter() override;

    bool beginStep(const IResultStep* step) override;
    bool endStep() override;
    bool beginFrame(const IResultFrame* frame, std::size_t index) override;
    bool beginResult(const IResult* result) override;
    // Locations 1, 2 and 4; any other writes the FIELD line only and gives false.
    bool writeField(const IResultField* field) override;

private:
    std::int32_t stepId_ = 0;
    double frameTime_ = 0.0;
};

class HmAsciiResWriter final : public TextResultWriter {
public:
    using TextResultWriter::TextResultWriter;
    ~HmAsciiResWriter() override;

    // The file has no step lines.
    bool beginStep(const IResultStep*) override { return true; }
    bool endStep() override { return true; }
    bool beginFrame(const IResultFrame* frame, std::size_t index) override;
    bool beginResult(const IResult* result) override;
    // Scalars at nodes, vector magnitudes at nodes or element centroids; anything else writes
    // nothing and gives false.
    bool writeField(const IResultField* field) override;
};

} // namespace brtm::fem::drv
