// Model context of a card from its parent card.
#include "ModelContext.h"
#include "NameRegistry.h"
#include <deck/Database.h>
#include <deck/IOption.h>

#include <cstring>

namespace plm::drv::abq {

namespace {
// Derives a card's models id from its parent option. PART NAME=A and INSTANCE PART=A both look up
// "A" in the registry and so share one id. Any other parent, or a missing parameter, gives -1.
const char* modelName(const IOption& parent) {
    if (std::strcmp(parent.name(), "PART") == 0)
        return parent.parameter("NAME");
    if (std::strcmp(parent.name(), "INSTANCE") == 0)
        return parent.parameter("PART");
    return nullptr;
}
} // namespace

int32_t cardModelId(NameRegistry& registry, const IOption* parent) {
    const char* name = parent ? modelName(*parent) : nullptr;
    return name ? registry.modelId(name) : -1;
}

int32_t currentModelId(NameRegistry& registry, std::span<Statement> statements, const IOption* parent) {
    const int32_t id = cardModelId(registry, parent);
    // Below 1 nothing is bound, not even NULL: parameter 1 keeps the state the caller left it in.
    if (id >= 1)
        for (Statement& statement : statements)
            statement.bindInt(1, id);
    return id;
}

int32_t currentModelId(NameRegistry& registry, Statement& statement, const IOption* parent) {
    return currentModelId(registry, std::span<Statement>(&statement, 1), parent);
}

// Always binds, so a reused statement cannot carry over the model of an earlier row.
void bindModelId(Statement& statement, int position, int32_t modelId) {
    if (modelId >= 1)
        statement.bindInt(position, modelId);
    else
        statement.bindNull(position);
}

} // namespace plm::drv::abq
