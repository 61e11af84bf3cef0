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

// The values of the row's columns joined by ", ".
std::string rowNumbers(const Lookup& row, int columns) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            line += ", ";
        appendNumber(line, row.number(column));
    }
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
    const char* material = materialName(option);
    const char* type = option.parameter("TYPE");
    // Outside a named material, and for the kinds the importer does not store, the card stays.
    if (!material || (type && !sys::equalsNoCase(type, "LAMINA") && !sys::equalsNoCase(type, "ISOTROPIC"))) {
        writeDataLines(out(), option, 0);
        return;
    }
    const bool lamina = type && sys::equalsNoCase(type, "LAMINA");
    Lookup& row = lamina ? lamina_ : isotropic_;
    row.statement().bindText(kName, material);
    if (row.next()) {
        out().line(rowNumbers(row, lamina ? 6 : 2));
    } else {
        logger().logAndDispose(newEventFrm(1,
                                           "Cannot find Material %s in the database. Original Material "
                                           "Elastic properties will be preserved.",
                                           material));
        writeDataLines(out(), option, 0);
    }
    row.reset();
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
    const char* material = materialName(option);
    if (!material) {
        writeDataLines(out(), option, 0);
        return;
    }
    density_.statement().bindText(kName, material);
    density_.statement().bindText(kSecondName, material);
    // The elastic rows leave DENSITY NULL: such a row holds no density, and the card keeps its own.
    bool found = false;
    while (!found && density_.next())
        found = !density_.isNull(0);
    if (found) {
        out().line(formatNumber(density_.number(0)));
    } else {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Material %s in the database. Original Material Density will be preserved.",
            material));
        writeDataLines(out(), option, 0);
    }
    density_.reset();
}

} // namespace plm::drv::abq
