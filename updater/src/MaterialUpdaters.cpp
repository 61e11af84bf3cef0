// ELASTIC and DENSITY cards with the material values of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/IOption.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
constexpr int kName = 1;
constexpr int kSecondName = 2;

// Line 1 with the row's columns in place of its first items (each item's own text where the row
// holds what it reads as), then its further items as read.
std::string firstLine(const Lookup& row, int columns, const IOption& option, Stored how) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            line += ", ";
        row.appendValue(line, column, option.item(0, static_cast<size_t>(column)), how);
    }
    appendItemsFrom(line, option, 0, static_cast<size_t>(columns));
    return line;
}

// The material an ELASTIC or DENSITY card belongs to, or null when it has none.
const char* materialName(const IOption& option) {
    const IOption* parent = option.parent();
    return parent ? parent->parameter("NAME") : nullptr;
}
} // namespace

ElasticUpdater::ElasticUpdater(const UpdaterContext& context)
    : CardUpdater(context),
      isotropic_(context_, "SELECT I.E, I.POISSON FROM ISOTROPIC I JOIN NAMES N ON N.USER_ID = I.USER_ID "
                           "WHERE N.NAME = @NAME AND N.TYPE = 'M'"),
      lamina_(context_,
              "SELECT O.E1, O.E2, O.POISSON, O.G12, O.G13, O.G23 FROM ORTHOTROPIC O JOIN NAMES N ON "
              "N.USER_ID = O.USER_ID WHERE N.NAME = @NAME AND N.TYPE = 'M'") {}

void ElasticUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
}

void ElasticUpdater::data(const IOption& option) {
    CardLines lines(out(), context_.in);
    const char* material = materialName(option);
    const char* type = option.parameter("TYPE");
    // Outside a named material, and for the kinds the importer does not store, the card stays.
    if (!material || (type && !sys::equalsNoCase(type, "LAMINA") && !sys::equalsNoCase(type, "ISOTROPIC"))) {
        lines.linesAsRead(option, 0);
        lines.end();
        return;
    }
    const bool lamina = type && sys::equalsNoCase(type, "LAMINA");
    Lookup& row = lamina ? lamina_ : isotropic_;
    row.statement().bindText(kName, material);
    // The importer keeps the constants of line 1: the rest of the card (temperatures, further
    // lines) stays as read.
    if (row.next()) {
        lines.line(firstLine(row, lamina ? 6 : 2, option, Stored::asText));
        lines.linesAsRead(option, 1);
    } else {
        logger().logAndDispose(newEventFrm(1,
                                           "Cannot find Material %s in the database. Original Material "
                                           "Elastic properties will be preserved.",
                                           material));
        lines.linesAsRead(option, 0);
    }
    row.reset();
    lines.end();
}

DensityUpdater::DensityUpdater(const UpdaterContext& context)
    : CardUpdater(context),
      density_(context_,
               "SELECT DENSITY FROM ISOTROPIC I JOIN NAMES N ON N.USER_ID = I.USER_ID WHERE N.NAME = "
               "@NAME1 AND N.TYPE = 'M' UNION SELECT DENSITY FROM ORTHOTROPIC O JOIN NAMES N ON "
               "N.USER_ID = O.USER_ID WHERE N.NAME = @NAME2 AND N.TYPE = 'M'") {}

void DensityUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
}

void DensityUpdater::data(const IOption& option) {
    CardLines lines(out(), context_.in);
    const char* material = materialName(option);
    if (!material) {
        lines.linesAsRead(option, 0);
        lines.end();
        return;
    }
    density_.statement().bindText(kName, material);
    density_.statement().bindText(kSecondName, material);
    // The elastic rows leave DENSITY NULL: such a row holds no density, and the card keeps its own.
    bool found = false;
    while (!found && density_.next())
        found = !density_.isNull(0);
    if (found) {
        lines.line(firstLine(density_, 1, option, Stored::asDecimal));
        lines.linesAsRead(option, 1);
    } else {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Material %s in the database. Original Material Density will be preserved.",
            material));
        lines.linesAsRead(option, 0);
    }
    density_.reset();
    lines.end();
}

} // namespace plm::drv::abq
