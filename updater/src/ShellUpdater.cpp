// SHELLSECTION cards with the thickness, offset and plies of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/IOption.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
constexpr int kName = 1;
constexpr int kModel = 2;

// The importer stores a section's offset in length units; the card gives it as a fraction of the
// thickness.
std::optional<std::string> offsetFraction(double offset, double thickness) {
    if (thickness == 0.0)
        return std::nullopt;
    return formatNumber(offset / thickness);
}
} // namespace

ShellUpdater::ShellUpdater(const UpdaterContext& context)
    : CardUpdater(context),
      shell_(context_, "SELECT S.THICKNESS, S.OFFSET FROM SHELL S JOIN NAMES N ON N.USER_ID = S.USER_ID "
                       "WHERE N.NAME = @NAME AND S.MODEL IS @MODEL AND N.TYPE = 'S'"),
      // The plies in their stacking order.
      composite_(context_,
                 "SELECT C.OFFSET, N2.NAME, L.THICKNESS, L.ORIENTATION FROM COMPOSITE C JOIN NAMES N ON "
                 "N.USER_ID = C.USER_ID JOIN LAMINATE L ON C.ID = L.ID JOIN NAMES N2 ON L.MATERIAL = "
                 "N2.USER_ID WHERE N.NAME = @NAME AND C.MODEL IS @MODEL AND N.TYPE = 'S' AND N2.TYPE = 'M' "
                 "ORDER BY C.ID, L.PLY") {}

void ShellUpdater::begin(const IOption& option) {
    bindModelId(option, context_.models, shell_.statement(), kModel);
    bindModelId(option, context_.models, composite_.statement(), kModel);
}

void ShellUpdater::data(const IOption& option) {
    const char* elset = option.parameter("ELSET");
    // A card the importer stores nothing for is kept as it stands.
    if (!elset)
        writeAsRead(out(), keyword(), option);
    else if (option.parameter("MATERIAL"))
        writeShell(option, elset);
    else if (option.parameter("COMPOSITE"))
        writeComposite(option, elset);
    else
        writeAsRead(out(), keyword(), option);
}

void ShellUpdater::writeShell(const IOption& option, const char* elset) {
    shell_.statement().bindText(kName, elset);
    if (shell_.next()) {
        const double thickness = shell_.number(0);
        out().line(cardLine("SHELL SECTION", option, "OFFSET", offsetFraction(shell_.number(1), thickness)));
        std::string first = formatNumber(thickness);
        if (option.lineCount() > 0 && option.itemCount(0) > 1) {
            first += ", ";
            first += joinItems(option, 0, 1);
        }
        out().line(first);
        writeDataLines(out(), option, 1);
    } else {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Shell section %s in the database. Original Shell section will be preserved.",
            elset));
        writeAsRead(out(), keyword(), option);
    }
    shell_.reset();
}

void ShellUpdater::writeComposite(const IOption& option, const char* elset) {
    composite_.statement().bindText(kName, elset);
    // Every ply keeps the integration points of the card's first ply line.
    const char* points = option.lineCount() > 0 && option.itemCount(0) > 1 ? option.item(0, 1) : "";
    std::string plies;
    double total = 0.0;
    double offset = 0.0;
    bool found = false;
    while (composite_.next()) {
        found = true;
        offset = composite_.number(0);
        const double thickness = composite_.number(2);
        total += thickness;
        appendNumber(plies, thickness);
        plies += ", ";
        plies += points;
        plies += ", ";
        plies += composite_.text(1);
        plies += ", ";
        appendNumber(plies, composite_.number(3));
        plies += "\r\n";
    }
    composite_.reset();
    if (!found) {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Shell section %s in the database. Original Shell section will be preserved.",
            elset));
        writeAsRead(out(), keyword(), option);
        return;
    }
    out().line(cardLine("SHELL SECTION", option, "OFFSET", offsetFraction(offset, total)));
    out().write(plies);
}

void ShellUpdater::end() {
    shell_.clearBindings();
    composite_.clearBindings();
}

} // namespace plm::drv::abq
