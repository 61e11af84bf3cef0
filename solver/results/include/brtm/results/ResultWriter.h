// What the three result writers share: the file path and stream, the result mask, and the output
// control that decides at which iterations a frame is written (every n-th iteration, every time
// interval, every fill interval; forced frames count like the others).
#pragma once

#include <brtm/fem/drv/IResultWriter.h>
#include <brtm/results/ResultFile.h>

#include <cstdint>
#include <string>

namespace brtm::fem::drv {

class ResultWriter : public IResultWriter {
public:
    // frequency 0 and intervals of 0 or less switch their test off.
    ResultWriter(std::string path, std::int32_t resultMask, std::uint64_t frequency, double timeInterval,
                 double fillInterval);
    ResultWriter(const ResultWriter&) = delete;
    ResultWriter& operator=(const ResultWriter&) = delete;

    bool shouldWrite(std::size_t iteration, double time, double filled) override;
    int resultMask() const override { return resultMask_; }
    const char* path() const override { return path_.c_str(); }
    std::string failure() const override { return refusal_.empty() ? file_.failure() : refusal_; }

    std::uint64_t framesWritten() const { return framesWritten_; }
    // Read by the native writer only; empty unless set.
    void setHeaderTexts(std::string first, std::string second);

protected:
    void countFrame() { ++framesWritten_; }
    ResultFile& file() { return file_; }
    // Why open refused a file it could open (not one of ours); cleared by an empty text.
    void setRefusal(std::string reason) { refusal_ = std::move(reason); }
    const std::string& firstHeaderText() const { return firstHeaderText_; }
    const std::string& secondHeaderText() const { return secondHeaderText_; }

private:
    std::string path_;
    std::string firstHeaderText_;
    std::string secondHeaderText_;
    std::int32_t resultMask_;
    std::uint64_t frequency_;
    double timeInterval_;
    double fillInterval_;
    std::uint64_t framesWritten_ = 0;
    std::string refusal_;
    ResultFile file_;
};

} // namespace brtm::fem::drv
