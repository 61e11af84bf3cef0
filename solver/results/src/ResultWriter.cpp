// The output control shared by every result writer.
#include <brtm/results/ResultWriter.h>

namespace brtm::fem::drv {

// Decides when a frame is due by frequency, time or fill, where one met criterion is enough, and
// keeps the settings and header texts for the concrete writers.
ResultWriter::ResultWriter(std::string path, std::int32_t resultMask, std::uint64_t frequency,
                           double timeInterval, double fillInterval)
    : path_(std::move(path)), resultMask_(resultMask), frequency_(frequency), timeInterval_(timeInterval),
      fillInterval_(fillInterval) {}

bool ResultWriter::shouldWrite(std::size_t iteration, double time, double filled) {
    if (frequency_ != 0 && iteration % frequency_ == 0)
        return true;
    // The count sets the next threshold: after 3 frames an interval of 0.5 is due from 1.5 on, and
    // before the first frame from 0.
    const double written = static_cast<double>(framesWritten_);
    if (timeInterval_ > 0.0 && time >= written * timeInterval_)
        return true;
    return fillInterval_ > 0.0 && filled >= written * fillInterval_;
}

void ResultWriter::setHeaderTexts(std::string first, std::string second) {
    firstHeaderText_ = std::move(first);
    secondHeaderText_ = std::move(second);
}

} // namespace brtm::fem::drv
