// BEAMSECTION and BEAMGENERALSECTION cards with the dimensions of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/IOption.h>

#include <krLogger/krLogger.h>

#include <initializer_list>

namespace plm::drv::abq {

namespace {
constexpr int kName = 1;
constexpr int kModel = 2;

void appendNumbers(std::string& line, std::initializer_list<double> values) {
    for (const double value : values) {
        if (!line.empty())
            line += ", ";
        appendNumber(line, value);
    }
}

// Height of the centroid of an I profile above its bottom: bottom flange b1 x t1, top flange
// b2 x t2, web of thickness t3 between them, overall height h.
double iProfileCentroid(double b1, double b2, double h, double t1, double t2, double t3) {
    const double web = h - t1 - t2;
    const double bottom = t1 * b1;
    const double top = t2 * b2;
    const double middle = web * t3;
    return ((h - t2 / 2) * top + (t1 / 2) * bottom + (t1 + web / 2) * middle) / (top + bottom + middle);
}
} // namespace

void BeamSectionUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
    bindModelId(option, context_.models, beam_.statement(), kModel);
}

void BeamSectionUpdater::data(const IOption& option) {
    const char* elset = option.parameter("ELSET");
    if (!elset) {
        writeDataLines(out(), option, 0);
        return;
    }
    beam_.statement().bindText(kName, elset);
    std::string line;
    if (beam_.next() && firstLine(option, line)) {
        out().line(line);
        writeDataLines(out(), option, 1);
    } else {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Beam Section %s in the database. Original Beam Section will be preserved.",
            elset));
        writeDataLines(out(), option, 0);
    }
    beam_.reset();
}

void BeamSectionUpdater::end() {
    beam_.clearBindings();
}

BeamUpdater::BeamUpdater(const UpdaterContext& context)
    : BeamSectionUpdater(context,
                         "SELECT B.TYPE, B.DIM1, B.DIM2, B.DIM3, B.DIM4, B.DIM5, B.DIM6 FROM BEAM_SECTION "
                         "B JOIN NAMES N ON N.USER_ID = B.USER_ID WHERE N.NAME = @NAME AND B.MODEL IS "
                         "@MODEL AND N.TYPE = 'S'") {}

bool BeamUpdater::firstLine(const IOption&, std::string& line) const {
    const auto dim = [this](int n) { return beam_.number(n); };
    // Dimensions the profile leaves out are NULL.
    const auto optionalDims = [&](int first, int last) {
        for (int n = first; n <= last; ++n)
            if (!beam_.isNull(n))
                appendNumbers(line, {dim(n)});
    };
    switch (beam_.text(0)[0]) {
    case 'B': // RECT gives two values, BOX six
        appendNumbers(line, {dim(1), dim(2)});
        optionalDims(3, 6);
        return true;
    case 'P': // CIRC one value, PIPE two
        appendNumbers(line, {dim(1)});
        optionalDims(2, 2);
        return true;
    case 'L':
        appendNumbers(line, {dim(1), dim(2), dim(3), dim(4)});
        return true;
    case 'I':
        appendNumbers(line, {iProfileCentroid(dim(1), dim(2), dim(3), dim(4), dim(5), dim(6)), dim(3), dim(1),
                             dim(2), dim(4), dim(5), dim(6)});
        return true;
    default:
        return false;
    }
}

BeamGeneralUpdater::BeamGeneralUpdater(const UpdaterContext& context)
    : BeamSectionUpdater(context,
                         "SELECT B.DIM1, B.DIM2, B.DIM3, B.DIM4, B.DIM5 FROM BEAM_SECTION B JOIN NAMES N "
                         "ON N.USER_ID = B.USER_ID WHERE N.NAME = @NAME AND B.MODEL IS @MODEL AND N.TYPE "
                         "= 'S'") {}

bool BeamGeneralUpdater::firstLine(const IOption& option, std::string& line) const {
    // The deck's order A, I11, I12, I22, J; the table holds I22 before I12.
    appendNumbers(line,
                  {beam_.number(0), beam_.number(1), beam_.number(3), beam_.number(2), beam_.number(4)});
    if (option.lineCount() > 0 && option.itemCount(0) > 5) {
        line += ", ";
        line += joinItems(option, 0, 5);
    }
    return true;
}

} // namespace plm::drv::abq
