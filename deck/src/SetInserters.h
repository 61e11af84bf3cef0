// NSET and ELSET cards: one NSET (ELSET) row per card that names its set, the members as a set blob,
// either the card's items or, with GENERATE, the values that its (first, last, step) triples run
// through. A card with INSTANCE= or without its set name is skipped.
#pragma once

#include "Inserter.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plm::drv::abq {

// What GENERATE makes of a card's items.
enum class Generation { ok, notTriples, noEnd, tooMany };

struct GeneratedMembers {
    Generation result = Generation::ok;
    // The offending triple's first item (noEnd), or the member count (tooMany).
    size_t triple = 0;
    int64_t count = 0;
};

// Appends the members of each triple: first, first + step, ... while not above last (none when
// first > last). Refused, with nothing appended: an item count that is not a multiple of 3, a step
// of 0 or less on a triple whose first does not pass its last, or more than maxMembers in all.
GeneratedMembers generateMembers(std::span<const int32_t> items, int64_t maxMembers,
                                 std::vector<int32_t>& members);

class NSetInserter : public Inserter {
public:
    NSetInserter(ILogger* logger, Database& db, NameRegistry* registry) : Inserter(logger, db, registry) {}

    const char* keyword() const override { return "NSET"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

protected:
    // The set name parameter and the row statement of the card's kind.
    void beginSet(const IOption& option, const char* nameParameter, const char* sql);

private:
    void refuseGenerated(const GeneratedMembers& generated, std::span<const int32_t> items);

    bool active_ = false;
    bool generate_ = false;
    std::string name_;
    std::span<const int32_t> members_;
    std::vector<int32_t> generated_;
    Statement insert_;
};

class ElSetInserter : public NSetInserter {
public:
    using NSetInserter::NSetInserter;

    const char* keyword() const override { return "ELSET"; }
    void begin(const IOption& option) override;
};

} // namespace plm::drv::abq
