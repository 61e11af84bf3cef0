// NODE lines with the coordinates of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"
#include "UpdateRun.h"

#include <deck/Database.h>
#include <deck/IOption.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
constexpr int kId = 1;
constexpr int kModel = 2;
constexpr int kCoordinates = 3;
} // namespace

NodeUpdater::NodeUpdater(const UpdaterContext& context) : CardUpdater(context) {}

void NodeUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
    // Made at the first NODE card: a deck without one costs no lookup. The index behind it is the
    // update's, made once for every deck.
    if (!node_)
        node_.emplace(context_, context_.run.database().nodeLookupSql());
    bindModelId(option, context_.models, node_->statement(), kModel);
}

void NodeUpdater::data(const IOption& option) {
    CardLines lines(out(), context_.in);
    const size_t count = option.itemCount(0);
    if (count == 0) {
        lines.line("");
        lines.end();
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
            node_->appendValue(text, column, option.item(0, 1 + column), Stored::asText);
        }
        keptFrom = 1 + kCoordinates;
    } else {
        logger().logAndDispose(
            newEventFrm(1, "Cannot find Node %s in the database. Original Node will be preserved.", number));
    }
    node_->reset();
    appendItemsFrom(text, option, 0, keptFrom);
    lines.line(text);
    lines.end();
}

void NodeUpdater::end() {
    if (node_)
        node_->clearBindings();
}

} // namespace plm::drv::abq
