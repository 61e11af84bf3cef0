// PART cards into MODELS.
#include "PartInserter.h"
#include "NameRegistry.h"
#include <deck/IOption.h>

namespace plm::drv::abq {

PartInserter::PartInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry), insert_(prepare("INSERT INTO MODELS VALUES (@ID, @NAME)")) {}

void PartInserter::begin(const IOption& option) {
    const char* name = option.parameter("NAME");
    // A part without NAME= gets neither an id nor a row.
    if (!name)
        return;
    insert_.bindInt(1, registry().modelId(name));
    insert_.bindText(2, name);
    insert_.insertRow();
    // Cleared here because end() does nothing; the id and name must not outlive the card.
    insert_.clearBindings();
}

} // namespace plm::drv::abq
