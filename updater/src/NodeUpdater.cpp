// NODE lines with the coordinates of the model database.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/IOption.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
constexpr int kId = 1;
constexpr int kModel = 2;
constexpr int kCoordinates = 3;
} // namespace

NodeUpdater::NodeUpdater(const UpdaterContext& context)
    : CardUpdater(context),
      node_(context_, "SELECT X, Y, Z FROM NODES WHERE USER_ID = @ID AND MODEL IS @MODEL") {}

void NodeUpdater::begin(const IOption& option) {
    out().line(cardLine(keyword(), option));
    bindModelId(option, context_.models, node_.statement(), kModel);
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
    node_.statement().bindText(kId, number);
    if (node_.next()) {
        for (int column = 0; column < kCoordinates; ++column) {
            text += ", ";
            appendNumber(text, node_.number(column));
        }
        keptFrom = 1 + kCoordinates;
    } else {
        logger().logAndDispose(
            newEventFrm(1, "Cannot find Node %s in the database. Original Node will be preserved.", number));
    }
    node_.reset();
    if (count > keptFrom) {
        text += ", ";
        text += joinItems(option, 0, keptFrom);
    }
    out().line(text);
}

void NodeUpdater::end() {
    node_.clearBindings();
}

} // namespace plm::drv::abq
