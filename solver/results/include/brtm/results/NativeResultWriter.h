// The native result file (".rtm"): a fixed header, then nested sections for steps, frames, results
// and fields, each carrying its own length, in the tagged binary encoding; each field's values form
// one raw block; an end record closes the file. A later step of the same run continues the file.
#pragma once

#include <brtm/results/ResultWriter.h>

#include <cstdint>
#include <ctime>
#include <memory>

namespace pak {
class KrPacker;
}

namespace brtm::fem::drv {

class SectionWriter;

class NativeResultWriter final : public ResultWriter {
public:
    static constexpr std::int32_t kFormatVersion = 1002;
    static constexpr std::int32_t kEndRecord = 32767;
    static constexpr std::size_t kHeaderSize = 159;
    static constexpr std::size_t kEndRecordSize = 5;
    static constexpr std::size_t kHeaderTextLength = 63;

    NativeResultWriter(std::string path, std::int32_t resultMask, std::uint64_t frequency,
                       double timeInterval, double fillInterval);
    // Finishes a file that is still open.
    ~NativeResultWriter() override;

    // Continues an existing file of ours in place of its end record, else creates the file and
    // writes the header. An existing file that is not ours (too short, or without our first and
    // last bytes) is refused and left untouched.
    bool open() override;
    // Writes the end record and closes; false when the stream failed at any point since open.
    bool close() override;
    bool beginStep(const IResultStep* step) override;
    bool endStep() override;
    bool beginFrame(const IResultFrame* frame, std::size_t index) override;
    bool endFrame() override;
    bool beginResult(const IResult* result) override;
    bool endResult() override;
    bool writeField(const IResultField* field) override;
    bool endField() override;

    // True when the file at path starts with our header's version record and ends with the end
    // record, and is long enough to hold both.
    static bool isNativeResultFile(const std::string& path);

private:
    enum Level { kStepLevel, kFrameLevel, kResultLevel, kFieldLevel, kLevelCount };

    bool writeFileHeader(std::time_t now);
    void touchFileHeader(std::time_t now);
    bool beginSection(Level level, std::unique_ptr<SectionWriter> section);
    bool endSection(Level level);
    bool finishFile();

    std::unique_ptr<pak::KrPacker> header_;
    std::unique_ptr<SectionWriter> sections_[kLevelCount];
};

} // namespace brtm::fem::drv
