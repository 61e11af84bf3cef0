// NODE cards into NODES, and the node set a NODE card names.
#include "NodeInserter.h"
#include "ModelContext.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>
#include <deck/SetBlob.h>

namespace plm::drv::abq {

namespace {
// These numbers are the positions of the named parameters in the INSERT below, counted from 1, so
// both must change together.
enum Column { kModel = 1, kId, kX, kY, kZ, kSystem };
constexpr size_t kReservedMembers = 1 << 16;
} // namespace

NodeInserter::NodeInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry),
      insert_(prepare("INSERT INTO NODES VALUES (NULL, @MODEL, @ID, @X, @Y, @Z, @SYSTEM)")) {
    members_.reserve(kReservedMembers);
}

void NodeInserter::begin(const IOption& option) {
    modelId_ = currentModelId(registry(), insert_, option.parent());
    insert_.bindText(kSystem, option.parameter("SYSTEM"));
    if (const char* set = option.parameter("NSET")) {
        collecting_ = true;
        setId_ = registry().setId(modelId_, set);
    }
}

void NodeInserter::data(const IOption& option) {
    // A shorter line yields neither a row nor a set member, so the set names just the nodes that
    // were offered to NODES.
    if (option.itemCount(0) < 4)
        return;
    const char* number = option.item(0, 0);
    insert_.bindText(kId, number);
    insert_.bindText(kX, option.item(0, 1));
    insert_.bindText(kY, option.item(0, 2));
    insert_.bindText(kZ, option.item(0, 3));
    insert_.insertRow();
    // The set takes the clamped integer while the row got the text: "4294967296" joins the set as
    // 2147483647.
    if (collecting_)
        members_.push_back(readInt32(number));
}

void NodeInserter::end() {
    // Writes the set before the resets below wipe the ids it needs; clear() keeps the vector's
    // storage for the next card.
    if (collecting_ && !members_.empty())
        writeSetRow(db_, logger_, kNodeSetRow, modelId_, setId_, members_);
    modelId_ = -1;
    setId_ = 0;
    collecting_ = false;
    members_.clear();
    insert_.clearBindings();
}

} // namespace plm::drv::abq
