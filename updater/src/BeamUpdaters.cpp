// BEAMSECTION and BEAMGENERALSECTION cards with the dimensions of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/IOption.h>
#include <deck/SectionCards.h>

#include <krLogger/krLogger.h>

#include <initializer_list>

namespace plm::drv::abq {

namespace {
constexpr int kName = 1;
constexpr int kModel = 2;

// Height of the centroid of an I profile above its bottom: bottom flange b1 x t1, top flange
// b2 x t2, web of thickness t3 between them, overall height h.
double iProfileCentroid(double b1, double b2, double h, double t1, double t2, double t3) {
    const double web = h - t1 - t2;
    const double bottom = t1 * b1;
    const double top = t2 * b2;
    const double middle = web * t3;
    return ((h - t2 / 2) * top + (t1 / 2) * bottom + (t1 + web / 2) * middle) / (top + bottom + middle);
}

// The first data line of a beam card, value by value: each the item's own text where the row holds
// what it reads as, the row's value otherwise; the items after the values as read.
class FirstLine {
public:
    FirstLine(const Lookup& row, const IOption& option) : row_(row), option_(option) {}

    // The next value, from the column; true when the item's text was kept.
    bool value(int column) {
        separate();
        return row_.appendValue(line_, column, option_.item(0, items_++), Stored::asText);
    }
    void values(std::initializer_list<int> columns) {
        for (const int column : columns)
            value(column);
    }
    // The next value as written, or the number.
    void text(const char* item, double number) {
        separate();
        if (item)
            line_ += item;
        else
            appendNumber(line_, number);
        ++items_;
    }
    // Whether the next items, read again, give the columns' values.
    bool holds(std::initializer_list<int> columns, size_t firstItem) const {
        size_t item = firstItem;
        for (const int column : columns)
            if (!row_.holds(column, option_.item(0, item++), Stored::asText))
                return false;
        return true;
    }
    std::string finish() {
        appendItemsFrom(line_, option_, 0, items_);
        return std::move(line_);
    }

private:
    void separate() {
        if (items_ > 0)
            line_ += ", ";
    }

    const Lookup& row_;
    const IOption& option_;
    std::string line_;
    size_t items_ = 0;
};
} // namespace

void BeamSectionUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
    bindModelId(option, context_.models, beam_.statement(), kModel);
}

void BeamSectionUpdater::data(const IOption& option) {
    CardLines lines(out(), context_.in);
    const char* elset = option.parameter("ELSET");
    if (!elset) {
        lines.linesAsRead(option, 0);
        lines.end();
        return;
    }
    beam_.statement().bindText(kName, elset);
    std::string line;
    if (beam_.nextAfter(
            rowPlace(context_.run, "BEAM_SECTION", option, context_.models, elset, storesRow(option))) &&
        firstLine(option, line)) {
        lines.line(line);
        lines.linesAsRead(option, 1);
    } else {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Beam Section %s in the database. Original Beam Section will be preserved.",
            elset));
        lines.linesAsRead(option, 0);
    }
    beam_.reset();
    lines.end();
}

void BeamSectionUpdater::end() {
    beam_.clearBindings();
}

BeamUpdater::BeamUpdater(const UpdaterContext& context)
    : BeamSectionUpdater(context,
                         "SELECT B.TYPE, B.DIM1, B.DIM2, B.DIM3, B.DIM4, B.DIM5, B.DIM6 FROM BEAM_SECTION "
                         "B JOIN NAMES N ON N.USER_ID = B.USER_ID WHERE N.NAME = @NAME AND B.MODEL IS "
                         "@MODEL AND N.TYPE = 'S' ORDER BY B.ID") {}

bool BeamUpdater::storesRow(const IOption& option) const {
    const size_t items = beamProfileItems(option.parameter("SECTION"));
    return option.parameter("MATERIAL") && items > 0 && option.itemCount(0) == items;
}

bool BeamUpdater::firstLine(const IOption& option, std::string& line) const {
    FirstLine first(beam_, option);
    // Dimensions the profile leaves out are NULL.
    const auto optionalDims = [&](int from, int to) {
        for (int column = from; column <= to; ++column)
            if (!beam_.isNull(column))
                first.value(column);
    };
    switch (beam_.text(0)[0]) {
    case 'B': // RECT gives two values, BOX six
        first.values({1, 2});
        optionalDims(3, 6);
        break;
    case 'P': // CIRC one value, PIPE two
        first.value(1);
        optionalDims(2, 2);
        break;
    case 'L':
        first.values({1, 2, 3, 4});
        break;
    case 'I': {
        // The database keeps no centroid: the card's own stays while the profile is the card's.
        const auto dim = [this](int n) { return beam_.number(n); };
        const bool sameProfile = first.holds({3, 1, 2, 4, 5, 6}, 1);
        first.text(sameProfile ? option.item(0, 0) : nullptr,
                   iProfileCentroid(dim(1), dim(2), dim(3), dim(4), dim(5), dim(6)));
        first.values({3, 1, 2, 4, 5, 6});
        break;
    }
    default:
        return false;
    }
    line = first.finish();
    return true;
}

BeamGeneralUpdater::BeamGeneralUpdater(const UpdaterContext& context)
    : BeamSectionUpdater(context,
                         "SELECT B.DIM1, B.DIM2, B.DIM3, B.DIM4, B.DIM5 FROM BEAM_SECTION B JOIN NAMES N "
                         "ON N.USER_ID = B.USER_ID WHERE N.NAME = @NAME AND B.MODEL IS @MODEL AND N.TYPE "
                         "= 'S' ORDER BY B.ID") {}

// Without SECTION= the importer reads the elastic constants from line 3, and stores nothing
// without it.
bool BeamGeneralUpdater::storesRow(const IOption& option) const {
    return option.itemCount(0) >= 5 && (option.parameter("SECTION") || option.lineCount() == 3);
}

bool BeamGeneralUpdater::firstLine(const IOption& option, std::string& line) const {
    // The deck's order A, I11, I12, I22, J; the table holds I22 before I12.
    FirstLine first(beam_, option);
    first.values({0, 1, 3, 2, 4});
    line = first.finish();
    return true;
}

} // namespace plm::drv::abq
