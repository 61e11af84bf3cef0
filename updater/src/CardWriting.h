// What the card updaters share to write a card: the card line with its parameters, data lines as
// they were read, numbers from the database, and the model of the card bound to a lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plm::drv::abq {

class DeckOutput;
class IOption;
class Statement;
struct ModelTable;

// "*" and the card name, then ", name=value" for every parameter in byte order of the names as
// the deck wrote them. A parameter named exactly as replacedName gets the replacement value.
std::string cardLine(std::string_view cardName, const IOption& option, const char* replacedName = nullptr,
                     const std::optional<std::string>& replacement = std::nullopt);

// The items of a data line from firstItem on, as read, joined by ", ".
std::string joinItems(const IOption& option, size_t line, size_t firstItem = 0);

// Every data line from firstLine on (counted from 0), each a line of its own.
void writeDataLines(DeckOutput& out, const IOption& option, size_t firstLine);

// The card line and every data line as read.
void writeAsRead(DeckOutput& out, std::string_view cardName, const IOption& option);

// A number as a standard stream writes a double: six significant digits, trailing zeros dropped.
std::string formatNumber(double value);
void appendNumber(std::string& text, double value);

// Binds the model of the card to the statement's MODEL parameter, which is compared with IS: the
// id of the enclosing PART (by NAME=) or INSTANCE (by PART=); NULL for a card outside any model,
// whose rows the importer stores without a model; an id that matches no row when the model is not
// known (a part the database lacks, or a deck read without its PART and INSTANCE cards).
void bindModelId(const IOption& option, const ModelTable& models, Statement& statement, int position);

} // namespace plm::drv::abq
