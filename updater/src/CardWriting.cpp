// Card and data line texts of the updated deck.
#include "CardWriting.h"
#include "DeckOutput.h"
#include "UpdaterContext.h"

#include <deck/Database.h>
#include <deck/IOption.h>

#include <cstdio>
#include <map>

namespace plm::drv::abq {

namespace {
// Model ids are drawn from 1 on; the importer's "no model" (-1) is stored as NULL, never as -1.
constexpr int32_t kNoSuchModel = -1;
} // namespace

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
        text += replacedName && replacement && name == replacedName ? *replacement : value;
    }
    return text;
}

std::string joinItems(const IOption& option, size_t line, size_t firstItem) {
    std::string text;
    const size_t count = option.itemCount(line);
    for (size_t index = firstItem; index < count; ++index) {
        if (index > firstItem)
            text += ", ";
        if (const char* item = option.item(line, index))
            text += item;
    }
    return text;
}

void writeDataLines(DeckOutput& out, const IOption& option, size_t firstLine) {
    for (size_t line = firstLine; line < option.lineCount(); ++line)
        out.line(joinItems(option, line));
}

void writeAsRead(DeckOutput& out, std::string_view cardName, const IOption& option) {
    out.line(cardLine(cardName, option));
    writeDataLines(out, option, 0);
}

std::string formatNumber(double value) {
    // "%g" is what a stream's default double output gives: precision 6, the shorter notation.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void appendNumber(std::string& text, double value) {
    text += formatNumber(value);
}

void bindModelId(const IOption& option, const ModelTable& models, Statement& statement, int position) {
    const IOption* parent = option.parent();
    if (!parent) {
        if (models.contextTracked)
            statement.bindNull(position);
        else
            statement.bindInt(position, kNoSuchModel);
        return;
    }
    const std::string_view kind = parent->name();
    const char* partName = kind == "PART"       ? parent->parameter("NAME")
                           : kind == "INSTANCE" ? parent->parameter("PART")
                                                : nullptr;
    const auto found = partName ? models.ids.find(partName) : models.ids.end();
    statement.bindInt(position, found != models.ids.end() ? found->second : kNoSuchModel);
}

} // namespace plm::drv::abq
