// The model a card belongs to: the PART around it, or the PART that the INSTANCE around it names.
// Its models id goes into the MODEL column of the card's rows; -1 (MODEL NULL) outside any part.
#pragma once

#include <cstdint>
#include <span>

namespace plm::drv::abq {

class IOption;
class NameRegistry;
class Statement;

// The models id of the card whose parent option is given (null: no parent, -1), bound to parameter 1
// (@MODEL) of every statement when it is 1 or more. A part name not seen before gets a new id.
int32_t currentModelId(NameRegistry& registry, std::span<Statement> statements, const IOption* parent);
int32_t currentModelId(NameRegistry& registry, Statement& statement, const IOption* parent);

// The same without binding.
int32_t cardModelId(NameRegistry& registry, const IOption* parent);

// Binds a models id, or NULL when it is below 1.
void bindModelId(Statement& statement, int position, int32_t modelId);

} // namespace plm::drv::abq
