// Preform cards into POROUS.
#include "PreformInserters.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>

namespace plm::drv::rtm {

namespace {
constexpr int kUid = 1;
// Every preform card is a main-deck card, outside any part.
constexpr int32_t kNoModel = -1;
} // namespace

PreformInserter::PreformInserter(ILogger* logger, Database& db, NameRegistry* registry, const char* sql,
                                 size_t items)
    : Inserter(logger, db, registry), insert_(prepare(sql)), items_(items) {}

// Without ELSET= nothing is bound and no row can be written (USER_ID is NOT NULL).
void PreformInserter::begin(const IOption& option) {
    const char* set = option.parameter("ELSET");
    active_ = set != nullptr;
    if (!active_)
        return;
    insert_.bindInt(kUid, registry().sectionId(kNoModel, set));
    // @SYSTEM follows the items: position 7 for a shell (1 + 5 + 1), 9 for a solid. Without
    // ORIENTATION= it stays unbound.
    if (const char* orientation = option.parameter("ORIENTATION"))
        insert_.bindInt(static_cast<int>(kUid + items_ + 1), registry().systemId(kNoModel, orientation));
}

void PreformInserter::data(const IOption& option) {
    // The count must match exactly; a line with fewer or more items is skipped and the card goes
    // on.
    if (!active_ || option.itemCount(0) != items_)
        return;
    // Items take positions 2 onwards; @UID and @SYSTEM keep what begin() bound, so the data lines
    // of a card share them.
    for (size_t i = 0; i < items_; ++i)
        insert_.bindDouble(static_cast<int>(kUid + 1 + i), abq::readDouble(option.item(0, i)));
    insert_.insertRow();
}

void PreformInserter::end() {
    active_ = false;
    // Without this, a later card lacking ORIENTATION= could inherit this card's system.
    insert_.clearBindings();
}

// The 5 must equal the number of parameters between @UID and @SYSTEM, as it fixes both the
// accepted item count and the position of @SYSTEM.
ShellPreformInserter::ShellPreformInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : PreformInserter(logger, db, registry,
                      "INSERT INTO POROUS VALUES (NULL, NULL, @UID, 'P', @THICKNESS, @VF, @KXX, @KYY, @KXY,  "
                      "NULL, NULL, NULL, @SYSTEM)",
                      5) {}

// KZZ, KXZ and KYZ, NULL for a shell, are bound here, while the thickness is NULL.
SolidPreformInserter::SolidPreformInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : PreformInserter(logger, db, registry,
                      "INSERT INTO POROUS VALUES (NULL, NULL, @UID, 'S', NULL, @VF, @KXX, @KYY, @KXY,  @KZZ, "
                      "@KXZ, @KYZ, @SYSTEM)",
                      7) {}

} // namespace plm::drv::rtm
