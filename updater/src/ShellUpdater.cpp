// SHELLSECTION cards with the thickness, offset and plies of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"
#include "UpdateRun.h"

#include <deck/IOption.h>
#include <deck/SectionCards.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
constexpr int kName = 1;
constexpr int kModel = 2;
constexpr int kCompositeId = 1;
// Items of a ply line that the importer stores: thickness, (integration points,) material, angle.
constexpr size_t kPlyItems = 4;

// The OFFSET= value to write: the card's own when the importer would store the offset the database
// holds (a factor times the thickness, NULL for a factor of 0), else the stored offset as a fraction
// of the thickness; the card's own too when the thickness is 0.
std::optional<std::string> offsetValue(const IOption& option, const Lookup& row, int offsetColumn,
                                       double thickness) {
    const char* offset = option.parameter("OFFSET");
    const double factor = shellOffsetFactor(offset);
    const bool same = factor == 0.0
                          ? row.isNull(offsetColumn)
                          : !row.isNull(offsetColumn) && row.number(offsetColumn) == factor * thickness;
    if (same || thickness == 0.0)
        return std::nullopt;
    return formatNumber(row.number(offsetColumn) / thickness);
}

// The data of a shell section from which the importer stores a SHELL row: one line, with the
// thickness.
bool holdsShellRow(const IOption& option) {
    return option.lineCount() == 1 && option.itemCount(0) >= 1;
}
} // namespace

ShellUpdater::ShellUpdater(const UpdaterContext& context)
    : CardUpdater(context),
      shell_(context_, "SELECT S.THICKNESS, S.OFFSET FROM SHELL S JOIN NAMES N ON N.USER_ID = S.USER_ID "
                       "WHERE N.NAME = @NAME AND S.MODEL IS @MODEL AND N.TYPE = 'S' ORDER BY S.ID"),
      // The composites of a name in the order the importer wrote them, one per card.
      composite_(context_, "SELECT C.ID, C.OFFSET FROM COMPOSITE C JOIN NAMES N ON N.USER_ID = C.USER_ID "
                           "WHERE N.NAME = @NAME AND C.MODEL IS @MODEL AND N.TYPE = 'S' ORDER BY C.ID"),
      // The plies of a composite in their stacking order.
      plies_(context_, "SELECT N2.NAME, L.THICKNESS, L.ORIENTATION FROM LAMINATE L JOIN NAMES N2 ON "
                       "L.MATERIAL = N2.USER_ID WHERE L.ID = @ID AND N2.TYPE = 'M' ORDER BY L.PLY"),
      // The thickness the importer took the offset from.
      thickness_(context_, "SELECT SUM(THICKNESS) FROM LAMINATE WHERE ID = @ID GROUP BY ID") {}

void ShellUpdater::begin(const IOption& option) {
    bindModelId(option, context_.models, shell_.statement(), kModel);
    bindModelId(option, context_.models, composite_.statement(), kModel);
}

void ShellUpdater::data(const IOption& option) {
    const char* elset = option.parameter("ELSET");
    const bool shell = elset && option.parameter("MATERIAL");
    const bool composite = elset && !shell && option.parameter("COMPOSITE");
    // Without ELSET=, or with neither MATERIAL= nor the ply lines of a composite, the card is kept
    // as it stands; MATERIAL= wins over COMPOSITE.
    if (shell)
        writeShell(option, elset);
    else if (composite && shellPlyLines(option) > 0)
        writeComposite(option, elset);
    else
        writeAsRead(out(), context_.in, keyword(), option);
}

void ShellUpdater::writeShell(const IOption& option, const char* elset) {
    shell_.statement().bindText(kName, elset);
    if (shell_.nextAfter(
            rowPlace(context_.run, "SHELL", option, context_.models, elset, holdsShellRow(option)))) {
        const double thickness = shell_.number(0);
        out().line(cardLine("SHELL SECTION", option, "OFFSET", offsetValue(option, shell_, 1, thickness)));
        CardLines lines(out(), context_.in);
        std::string first;
        shell_.appendValue(first, 0, option.lineCount() > 0 ? option.item(0, 0) : nullptr, Stored::asDecimal);
        appendItemsFrom(first, option, 0, 1);
        lines.line(first);
        lines.linesAsRead(option, 1);
        lines.end();
    } else {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Shell section %s in the database. Original Shell section will be preserved.",
            elset));
        writeAsRead(out(), context_.in, keyword(), option);
    }
    shell_.reset();
}

bool ShellUpdater::nextComposite(const IOption& option, const char* elset, int64_t& id) {
    composite_.statement().bindText(kName, elset);
    const bool found =
        composite_.nextAfter(rowPlace(context_.run, "COMPOSITE", option, context_.models, elset, true));
    if (found)
        id = composite_.statement().columnInt64(0);
    return found;
}

void ShellUpdater::writeComposite(const IOption& option, const char* elset) {
    int64_t compositeId = 0;
    if (!nextComposite(option, elset, compositeId)) {
        composite_.reset();
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Shell section %s in the database. Original Shell section will be preserved.",
            elset));
        writeAsRead(out(), context_.in, keyword(), option);
        return;
    }
    // Every ply keeps the items of its own line that the importer does not store; a ply the card
    // lacks takes the integration points of the first ply line.
    const size_t plyLines = shellPlyLines(option);
    const char* firstPoints = option.itemCount(0) > 1 ? option.item(0, 1) : "";
    plies_.statement().bindInt64(kCompositeId, compositeId);
    std::vector<std::string> plies;
    double total = 0.0;
    while (plies_.next()) {
        const size_t line = plies.size();
        const bool read = line < plyLines;
        std::string ply;
        total += plies_.number(1);
        plies_.appendValue(ply, 1, read ? option.item(line, 0) : nullptr, Stored::asText);
        ply += ", ";
        ply += read ? option.item(line, 1) : firstPoints;
        ply += ", ";
        ply += plies_.text(0);
        ply += ", ";
        plies_.appendValue(ply, 2, read ? option.item(line, 3) : nullptr, Stored::asText);
        if (read)
            appendItemsFrom(ply, option, line, kPlyItems);
        plies.push_back(std::move(ply));
    }
    plies_.reset();
    plies_.clearBindings();

    thickness_.statement().bindInt64(kCompositeId, compositeId);
    const double stackThickness = thickness_.next() ? thickness_.number(0) : 0.0;
    thickness_.reset();
    thickness_.clearBindings();
    // The importer's offset is the factor times the whole stack; the card's fraction is written
    // against the plies found, as their sum is what the card's plies add up to.
    std::optional<std::string> offset = offsetValue(option, composite_, 1, stackThickness);
    if (offset && total != 0.0)
        offset = formatNumber(composite_.number(1) / total);
    composite_.reset();

    out().line(cardLine("SHELL SECTION", option, "OFFSET", offset));
    CardLines lines(out(), context_.in);
    for (const std::string& ply : plies)
        lines.line(ply);
    // Lines after the plies were no plies to the importer: they stay.
    lines.linesAsRead(option, plyLines);
    lines.end();
}

void ShellUpdater::end() {
    shell_.clearBindings();
    composite_.clearBindings();
}

} // namespace plm::drv::abq
