// The ASCII and HyperMesh ASCII result files. Each operation writes exactly its pieces of the
// layout; tables are flushed when a field is complete, so a run that breaks off leaves whole tables.
#include <brtm/results/FixedWidth.h>
#include <brtm/results/ResultFields.h>
#include <brtm/results/TextResultWriters.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace brtm::fem::drv {

// Appends results as text in two layouts over a shared open and close. The begin calls write
// headings and writeField() writes the table, so the text comes out in the order of the calls. The
// plain ASCII writer keeps the step id from beginStep() and the time from beginFrame() because
// beginResult() prints both, so those calls must come first. The HyperMesh writer keeps no such
// values and reduces each node or element to a single number.
bool TextResultWriter::open() {
    if (file().is_open())
        return false;
    // Cleared on each opening, so that the flag tells about this opening and not an earlier one.
    endedMidLine_ = false;
    // Text files are written with LF line ends on every platform.
    if (!file().openForAppend(path()))
        return false;
    // A run killed while writing leaves half a line: the new results must not continue it.
    char last = '\n';
    if (file().lastByte(last) && last != '\n') {
        file() << '\n';
        endedMidLine_ = true;
    }
    return file().good();
}

bool TextResultWriter::close() {
    if (!file().is_open())
        return false;
    // The stream state is taken before closing, so a write that failed earlier still makes the
    // result false; the close itself runs in either case.
    const bool good = !file().fail();
    return file().close() && good;
}

AsciiResWriter::~AsciiResWriter() {
    close();
}

bool AsciiResWriter::beginStep(const IResultStep* step) {
    stepId_ = step->id();
    std::ostream& out = file();
    // The heading leaves its last line open. The pieces that follow begin with the line end, and
    // endStep() supplies the final one.
    out << "**\n** RESULTS OF STEP ";
    if (step->name())
        out << "'" << step->name() << "'\n**";
    else
        out << " ID " << step->id() << "\n**";
    return true;
}

bool AsciiResWriter::endStep() {
    file() << "\n";
    file().flush();
    return true;
}

bool AsciiResWriter::beginFrame(const IResultFrame* frame, std::size_t) {
    countFrame();
    frameTime_ = frame->time();
    file() << "\n** INJECTION TIME = " << frameTime_ << "\n**";
    return true;
}

bool AsciiResWriter::beginResult(const IResult* result) {
    std::string compact;
    // Blanks are dropped from the name because it opens a comma-separated line: "Pore Pressure" in
    // step 1 at time 0.25 gives "PorePressure, ,1, 0.25". The cast matters, as isspace is
    // undefined for negative char values.
    for (const char* c = result->name(); c && *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            compact += *c;
    file() << "\n**\n** RESULT TABLE: " << (result->name() ? result->name() : "") << "\n"
           << compact << ", ," << stepId_ << ", " << frameTime_;
    return true;
}

bool AsciiResWriter::writeField(const IResultField* field) {
    std::ostream& out = file();
    out << "\n**\n** FIELD " << (field->name() ? field->name() : "");
    std::size_t entries = 0;
    // The location alone picks the count here; an unknown one is refused before a table is
    // started.
    switch (field->location()) {
    case kAtNodes:
        entries = field->nodalCount();
        break;
    case kAtElements:
    case kAtElementCentroids:
        entries = field->elementCount();
        break;
    default:
        out.flush();
        return false;
    }
    // Element tables are headed NODE as well.
    out << "\nNODE";
    const std::size_t components = field->componentCount();
    for (std::size_t k = 0; k < components; ++k)
        out << ", " << field->componentName(k);
    for (std::size_t i = 0; i < entries; ++i) {
        std::int32_t id = 0;
        // The row is collected first because the id, which leads the line, is known only after
        // entry() has been called.
        std::string row;
        for (std::size_t k = 0; k < components; ++k) {
            row += ", ";
            row += fixedWidthText(field->entry(i, k, &id));
        }
        out << "\n" << id << row;
    }
    out.flush();
    return true;
}

HmAsciiResWriter::~HmAsciiResWriter() {
    close();
}

bool HmAsciiResWriter::beginFrame(const IResultFrame* frame, std::size_t index) {
    countFrame();
    // The time is written over the subcase number from its ninth character on: a number of more
    // than eight digits keeps its first eight.
    std::string subcase(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%-8zu", index + 1)), '\0');
    // The size plus one lets snprintf put its terminating null on the string's own terminator.
    std::snprintf(subcase.data(), subcase.size() + 1, "%-8zu", index + 1);
    subcase.resize(8);
    // The first call only measures, so the text is never cut, whatever the length of the time.
    const int length = std::snprintf(nullptr, 0, "Injection time = %g", frame->time());
    std::string time(static_cast<std::size_t>(length), '\0');
    std::snprintf(time.data(), time.size() + 1, "Injection time = %g", frame->time());
    file() << "SUBCASE " << subcase << time << "\n";
    file().flush();
    return true;
}

bool HmAsciiResWriter::beginResult(const IResult* result) {
    file() << "RESULTS         " << (result->name() ? result->name() : "") << "\n";
    file().flush();
    return true;
}

namespace {

// Takes the length of up to three components, with missing ones as zero: (3, 4) gives 5. The id
// comes from the read of the first component.
double magnitude(const IResultField& field, std::size_t i, std::int32_t* id) {
    const double u = field.entry(i, 0, id);
    const double v = field.componentCount() > 1 ? field.value(i, 1) : 0.0;
    const double w = field.componentCount() > 2 ? field.value(i, 2) : 0.0;
    return std::sqrt(u * u + v * v + w * w);
}

void writeHmLine(std::ostream& out, const char* keyword, std::int32_t id, double value) {
    // The longest int32 text has 11 characters, so 16 bytes hold it with its null. An id of more
    // than eight characters is not cut but moves the value to the right.
    char number[16];
    std::snprintf(number, sizeof number, "%-8d", id);
    out << keyword << number << fixedWidthText(value) << "\n";
}

} // namespace

bool HmAsciiResWriter::writeField(const IResultField* field) {
    std::ostream& out = file();
    const int kind = field->dataKind();
    const int location = field->location();
    std::int32_t id = 0;
    if (kind == kScalarData && location == kAtNodes) {
        for (std::size_t i = 0; i < field->nodalCount(); ++i) {
            // Scalars keep their sign, while the vector branches below write a magnitude that is
            // never negative.
            const double value = field->entry(i, 0, &id);
            writeHmLine(out, "NSTRESS ", id, value);
        }
    } else if (kind == kVectorData && location == kAtNodes) {
        for (std::size_t i = 0; i < field->nodalCount(); ++i) {
            const double value = magnitude(*field, i, &id);
            writeHmLine(out, "NSTRESS ", id, value);
        }
    } else if (kind == kVectorData && location == kAtElementCentroids) {
        for (std::size_t i = 0; i < field->elementCount(); ++i) {
            const double value = magnitude(*field, i, &id);
            writeHmLine(out, "ESTRESS ", id, value);
        }
    } else {
        // Other pairs of kind and location, such as scalars at elements, write nothing and are
        // reported to the caller.
        return false;
    }
    out.flush();
    return true;
}

} // namespace brtm::fem::drv
