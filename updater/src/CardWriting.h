// What the card updaters share to write a card: the card line with its parameters, data lines as
// they were read, the comment lines of the card in their places, numbers from the database, and
// the model of the card bound to a lookup.
#pragma once

#include <deck/DeckStream.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plm::drv::abq {

class DeckOutput;
class IOption;
class Statement;
class UpdateRun;
struct ModelTable;

// "*" and the card name, then ", name=value" for every parameter in byte order of the names as
// the deck wrote them. A parameter named as replacedName (without regard to case) gets the
// replacement value.
std::string cardLine(std::string_view cardName, const IOption& option, const char* replacedName = nullptr,
                     const std::optional<std::string>& replacement = std::nullopt);

// The items of a data line from firstItem on, as read, joined by ", ".
std::string joinItems(const IOption& option, size_t line, size_t firstItem = 0);
// ", " and the items of the line from firstItem on, when it has any.
void appendItemsFrom(std::string& text, const IOption& option, size_t line, size_t firstItem);

// The data lines of a card as its updater writes them, with the comment lines that the card
// reader stepped over put back where they stood: before the data line they came before, those
// after the last data line at the end.
class CardLines {
public:
    // Takes the comment lines read since the last ones were taken.
    CardLines(DeckOutput& out, DeckStream& in);
    // The next data line.
    void line(std::string_view text);
    // Every data line from firstLine on (counted from 0), as read.
    void linesAsRead(const IOption& option, size_t firstLine);
    // The comment lines that are left.
    void end();

private:
    void commentsBefore(size_t dataLine);

    DeckOutput& out_;
    std::vector<DeckStream::SkippedComment> comments_;
    size_t nextComment_ = 0;
    size_t written_ = 0;
};

// The card line and every data line as read, with the card's comment lines.
void writeAsRead(DeckOutput& out, DeckStream& in, std::string_view cardName, const IOption& option);

// A number as a standard stream writes a double: six significant digits, trailing zeros dropped.
std::string formatNumber(double value);
void appendNumber(std::string& text, double value);

// Binds the model of the card to the statement's MODEL parameter, which is compared with IS: the
// id of the enclosing PART (by NAME=) or INSTANCE (by PART=); NULL for a card outside any model,
// whose rows the importer stores without a model; an id that matches no row when the model is not
// known (a part the database lacks, or a deck read without its PART and INSTANCE cards).
void bindModelId(const IOption& option, const ModelTable& models, Statement& statement, int position);
// The model bindModelId binds: none for NULL.
std::optional<int32_t> cardModelId(const IOption& option, const ModelTable& models);

// The place of the card's row among the rows of the table under the name in the card's model: how
// many cards of the update gave such rows before it. The importer stores one row (or composite) per
// card, in deck order, so the n-th card of a name and model that gave a row gets the n-th row; a
// card that gave one (ownRow) is counted, one the importer stored nothing for is looked up at the
// place it finds and takes none. The count spans every deck of the update: cards outside any part
// share their names.
size_t rowPlace(UpdateRun& run, const char* table, const IOption& option, const ModelTable& models,
                const char* name, bool ownRow);

} // namespace plm::drv::abq
