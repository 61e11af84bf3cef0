// Node and element set cards, and the GENERATE expansion of their items.
#include "SetInserters.h"
#include "ModelContext.h"
#include "NameRegistry.h"
#include <deck/IOption.h>
#include <deck/SetBlob.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace plm::drv::abq {

namespace {
// Stores a set card as one row. beginSet prepares the statement and binds the ids, data chooses
// the members, either the card's own ids or the expansion held in generated_, and end packs them
// into a blob and inserts the row. active_ carries the decision between these calls: a skipped
// card never sets it and a refused GENERATE clears it, so end then only cleans up.
enum Column { kModel = 1, kId, kMembers };

// Members that one blob of the database can hold: the encoding's int32 count, and the connection's
// length limit for the 5 + 4 * count bytes.
int64_t maxSetMembers(const Database& db) {
    int64_t most = std::numeric_limits<int32_t>::max();
    // Passing -1 reads the limit without changing it. A limit of 1000 bytes would allow (1000 - 5)
    // / 4 = 248 members.
    if (db.handle())
        most = std::min<int64_t>(most, (sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1) - 5) / 4);
    return most;
}
} // namespace

GeneratedMembers generateMembers(std::span<const int32_t> items, int64_t maxMembers,
                                 std::vector<int32_t>& members) {
    if (items.size() % 3 != 0)
        return {Generation::notTriples};
    // The first pass only checks and counts, so a refusal leaves the output untouched and the
    // memory is reserved once.
    int64_t count = 0;
    for (size_t triple = 0; triple < items.size(); triple += 3) {
        // Held in 64 bits because last - first can exceed an int32, as can value + step in the
        // second pass.
        const int64_t first = items[triple], last = items[triple + 1], step = items[triple + 2];
        // Tested before the step, so an empty triple is accepted even with a step of 0.
        if (first > last)
            continue;
        if (step <= 0)
            return {Generation::noEnd, triple};
        // The triple 1, 10, 3 gives 9 / 3 + 1 = 4 members: 1, 4, 7 and 10.
        count += (last - first) / step + 1;
        if (count > maxMembers)
            return {Generation::tooMany, triple, count};
    }
    members.reserve(members.size() + static_cast<size_t>(count));
    for (size_t triple = 0; triple < items.size(); triple += 3) {
        const int64_t first = items[triple], last = items[triple + 1], step = items[triple + 2];
        // With a last of 2147483647 an int32 counter would overflow before it could pass the end.
        for (int64_t value = first; value <= last; value += step)
            members.push_back(static_cast<int32_t>(value));
    }
    return {Generation::ok, 0, count};
}

void NSetInserter::begin(const IOption& option) {
    beginSet(option, "NSET", kNodeSetRow);
}

void ElSetInserter::begin(const IOption& option) {
    beginSet(option, "ELSET", kElementSetRow);
}

void NSetInserter::beginSet(const IOption& option, const char* nameParameter, const char* sql) {
    active_ = false;
    generate_ = false;
    const char* name = option.parameter(nameParameter);
    if (option.parameter("INSTANCE") || !name)
        return;
    // Prepared anew for a card that is stored, and finalized again in end.
    insert_ = prepare(sql);
    const int32_t modelId = currentModelId(registry(), insert_, option.parent());
    insert_.bindInt(kId, registry().setId(modelId, name));
    name_ = name;
    active_ = true;
    generate_ = option.parameter("GENERATE") != nullptr;
}

void NSetInserter::data(const IOption& option) {
    if (!active_)
        return;
    if (!generate_) {
        // members_ is only a view, so the ids behind it must stay alive until end has packed them.
        members_ = option.ids();
        return;
    }
    const GeneratedMembers generated = generateMembers(option.ids(), maxSetMembers(db_), generated_);
    if (generated.result != Generation::ok) {
        refuseGenerated(generated, option.ids());
        // Keeps end from writing a row for the refused set.
        active_ = generate_ = false;
        return;
    }
    // Set after the expansion, because growing generated_ can move its storage.
    members_ = generated_;
}

// An item count that is not a multiple of 3 is refused without a message.
void NSetInserter::refuseGenerated(const GeneratedMembers& generated, std::span<const int32_t> items) {
    if (generated.result == Generation::noEnd)
        logger_->logAndDispose(newEventFrm(
            2, "Set '%s' is not imported: the GENERATE step of %d, %d, %d is not positive.", name_.c_str(),
            items[generated.triple], items[generated.triple + 1], items[generated.triple + 2]));
    else if (generated.result == Generation::tooMany)
        logger_->logAndDispose(newEventFrm(
            2, "Set '%s' is not imported: GENERATE makes more members than a set can hold (%lld).",
            name_.c_str(), static_cast<long long>(maxSetMembers(db_))));
}

void NSetInserter::end() {
    if (active_) {
        const std::string blob = setBlob(members_);
        insert_.bindBlob(kMembers, blob.data(), blob.size());
        insert_.insertRow();
    }
    insert_.finalize();
    active_ = generate_ = false;
    // Dropped before generated_ is emptied, since the view may point into it.
    members_ = {};
    generated_.clear();
    generated_.shrink_to_fit();
    name_.clear();
}

} // namespace plm::drv::abq
