// Card and data line texts of the updated deck.
#include "CardWriting.h"
#include "DeckOutput.h"
#include "UpdateRun.h"
#include "UpdaterContext.h"

#include <deck/Database.h>
#include <deck/IOption.h>
#include <krSystem/NoCase.h>

#include <cstdio>
#include <map>

namespace plm::drv::abq {

namespace {
// Model ids are drawn from 1 on; the importer's "no model" (-1) is stored as NULL, never as -1.
constexpr int32_t kNoSuchModel = -1;
} // namespace

// The std::map sorts the parameters, so their order on the card is not kept. A replacement changes
// only a parameter the card already has; it never adds one. A parameter with an empty value still
// gets its equals sign.
std::string cardLine(std::string_view cardName, const IOption& option, const char* replacedName,
                     const std::optional<std::string>& replacement) {
    std::map<std::string, std::string> parameters;
    option.copyParameters(parameters);
    std::string text = "*";
    text += cardName;
    for (const auto& [name, value] : parameters) {
        text += ", ";
        text += name;
        text += '=';
        text += replacedName && replacement && sys::equalsNoCase(name, replacedName) ? *replacement : value;
    }
    return text;
}

std::string joinItems(const IOption& option, size_t line, size_t firstItem) {
    std::string text;
    const size_t count = option.itemCount(line);
    for (size_t index = firstItem; index < count; ++index) {
        if (index > firstItem)
            text += ", ";
        // A null item adds no text but keeps its separator, so the items after it stay in
        // position: "1", null, "3" gives "1, , 3".
        if (const char* item = option.item(line, index))
            text += item;
    }
    return text;
}

void appendItemsFrom(std::string& text, const IOption& option, size_t line, size_t firstItem) {
    // Without this check a line with nothing left would end in a stray separator.
    if (option.itemCount(line) <= firstItem)
        return;
    text += ", ";
    text += joinItems(option, line, firstItem);
}

CardLines::CardLines(DeckOutput& out, DeckStream& in) : out_(out), comments_(in.takeSkippedComments()) {}

// Writes the pending comments that stood before the data line with this index, counted from 0. One
// with dataLinesBefore 1 waits until written_ is 1 and so lands between the first and second data
// lines. nextComment_ only moves forward, so no comment is written twice.
void CardLines::commentsBefore(size_t dataLine) {
    for (; nextComment_ < comments_.size() && comments_[nextComment_].dataLinesBefore <= dataLine;
         ++nextComment_)
        out_.line(comments_[nextComment_].text);
}

void CardLines::line(std::string_view text) {
    commentsBefore(written_);
    out_.line(text);
    ++written_;
}

void CardLines::linesAsRead(const IOption& option, size_t firstLine) {
    for (size_t index = firstLine; index < option.lineCount(); ++index)
        line(joinItems(option, index));
}

// Has to be called after the last data line: there is no destructor to write the comments that are
// left, and they would be lost from the deck.
void CardLines::end() {
    for (; nextComment_ < comments_.size(); ++nextComment_)
        out_.line(comments_[nextComment_].text);
}

void writeAsRead(DeckOutput& out, DeckStream& in, std::string_view cardName, const IOption& option) {
    out.line(cardLine(cardName, option));
    CardLines lines(out, in);
    lines.linesAsRead(option, 0);
    lines.end();
}

std::string formatNumber(double value) {
    // "%g" is what a stream's default double output gives: precision 6, the shorter notation.
    char text[32];
    // Six digits can round the value: 1234567 becomes "1.23457e+06". The longest results, such as
    // "-1.23457e-308", fit the buffer easily.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void appendNumber(std::string& text, double value) {
    text += formatNumber(value);
}

std::optional<int32_t> cardModelId(const IOption& option, const ModelTable& models) {
    const IOption* parent = option.parent();
    // With no enclosing card, the answer depends on whether the context was tracked: if so, the
    // card really is outside any model; if not, its model is unknown and must match no row.
    if (!parent)
        return models.contextTracked ? std::nullopt : std::optional<int32_t>(kNoSuchModel);
    const std::string_view kind = parent->name();
    const char* partName = kind == "PART"       ? parent->parameter("NAME")
                           : kind == "INSTANCE" ? parent->parameter("PART")
                                                : nullptr;
    // A parent of another kind, or one without the parameter, leaves partName null and ends up as
    // kNoSuchModel, like a part missing from the table.
    const auto found = partName ? models.ids.find(partName) : models.ids.end();
    return found != models.ids.end() ? found->second : kNoSuchModel;
}

void bindModelId(const IOption& option, const ModelTable& models, Statement& statement, int position) {
    if (const std::optional<int32_t> model = cardModelId(option, models))
        statement.bindInt(position, *model);
    else
        statement.bindNull(position);
}

// Call this once per card: with ownRow set, each call advances the count and would shift later
// cards of the same key to the wrong row.
size_t rowPlace(UpdateRun& run, const char* table, const IOption& option, const ModelTable& models,
                const char* name, bool ownRow) {
    const std::optional<int32_t> model = cardModelId(option, models);
    // A BEAM_SECTION card named WEB in model 3 gets the key "BEAM_SECTION 3 WEB". The "-" for no
    // model differs from every number, including the -1 of an unknown model, so those cards are
    // counted apart.
    const std::string key = std::string(table) + " " + (model ? std::to_string(*model) : "-") + " " + name;
    return ownRow ? run.nextOccurrence(key) : run.occurrences(key);
}

} // namespace plm::drv::abq
