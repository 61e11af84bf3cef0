// NODE lines with the coordinates of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/Database.h>
#include <deck/IOption.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
constexpr int kId = 1;
constexpr int kModel = 2;
constexpr int kCoordinates = 3;

// NODES has no index: a lookup in it scans the table, once per node line. The lookups go to an
// indexed copy of its keys and coordinates in the connection's temporary schema instead, which
// leaves the model database as it is. The copy keeps the columns' affinities, so a node number
// matches as it would in NODES, and the table's order, so the first of two equal rows is found.
constexpr const char* kIndexedCopy =
    "CREATE TEMP TABLE IF NOT EXISTS NODE_LOOKUP AS SELECT USER_ID, MODEL, X, Y, Z FROM NODES ORDER BY ID;"
    "CREATE INDEX IF NOT EXISTS temp.NODE_LOOKUP_KEY ON NODE_LOOKUP (USER_ID, MODEL);";
constexpr const char* kLookupInCopy =
    "SELECT X, Y, Z FROM temp.NODE_LOOKUP WHERE USER_ID = @ID AND MODEL IS @MODEL";
constexpr const char* kLookup = "SELECT X, Y, Z FROM NODES WHERE USER_ID = @ID AND MODEL IS @MODEL";
} // namespace

NodeUpdater::NodeUpdater(const UpdaterContext& context) : CardUpdater(context) {}

void NodeUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
    // Made at the first NODE card: a deck without one costs no copy.
    if (!node_)
        node_.emplace(context_, context_.db.exec(kIndexedCopy) ? kLookupInCopy : kLookup);
    bindModelId(option, context_.models, node_->statement(), kModel);
}

void NodeUpdater::data(const IOption& option) {
    const size_t count = option.itemCount(0);
    if (count == 0) {
        out().line("");
        return;
    }
    const char* number = option.item(0, 0);
    std::string text = number;
    // Items after the coordinates are kept as read; without a row, the coordinates too.
    size_t keptFrom = 1;
    node_->statement().bindText(kId, number);
    if (node_->next()) {
        for (int column = 0; column < kCoordinates; ++column) {
            text += ", ";
            appendNumber(text, node_->number(column));
        }
        keptFrom = 1 + kCoordinates;
    } else {
        logger().logAndDispose(
            newEventFrm(1, "Cannot find Node %s in the database. Original Node will be preserved.", number));
    }
    node_->reset();
    if (count > keptFrom) {
        text += ", ";
        text += joinItems(option, 0, keptFrom);
    }
    out().line(text);
}

void NodeUpdater::end() {
    if (node_)
        node_->clearBindings();
}

} // namespace plm::drv::abq
