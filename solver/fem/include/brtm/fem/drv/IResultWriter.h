// The result writer interface as a step holds its writers: a step owns them and deletes them
// through this interface. The result model (steps, frames, results, fields) and the writers
// themselves belong to the result library.
#pragma once

#include <cstddef>
#include <string>

namespace brtm::fem::drv {

class IResult;
class IResultField;
class IResultFrame;
class IResultStep;

class IResultWriter {
public:
    virtual ~IResultWriter() = default;
    virtual bool shouldWrite(std::size_t iteration, double time, double filled) = 0;
    virtual bool open() = 0;
    // False when the file's stream failed at any point (a full disk): the caller reports it.
    virtual bool close() = 0;
    virtual bool beginStep(const IResultStep* step) = 0;
    virtual bool endStep() = 0;
    virtual bool beginFrame(const IResultFrame* frame, std::size_t index) = 0;
    virtual bool endFrame() = 0;
    virtual bool beginResult(const IResult* result) = 0;
    virtual bool endResult() = 0;
    virtual bool writeField(const IResultField* field) = 0;
    virtual bool endField() = 0;
    virtual int resultMask() const = 0;
    // The file the writer writes, for messages.
    virtual const char* path() const = 0;
    // Why the file could not be opened or written (a full disk, a link in its place), for messages;
    // empty when nothing failed or the writer cannot tell.
    virtual std::string failure() const { return {}; }
    // After open: the file to be continued ended in the middle of a line (a run cut short), and the
    // new results begin on a line of their own.
    virtual bool endedMidLine() const { return false; }
};

} // namespace brtm::fem::drv
