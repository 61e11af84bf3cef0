// Keyword tables: the parsers of one deck level, their parent links and the card filter.
#include "OptionKinds.h"
#include <deck/IOption.h>
#include <deck/KeywordTable.h>
#include <krSystem/NoCase.h>

#include <boost/tokenizer.hpp>

namespace plm::drv::abq {

// Sets up the option parsers of a deck level and narrows them to the cards a caller wants. A build
// function adds the parsers first and links them second, because linking looks keywords up and
// passes over missing ones. Selection comes last: all_ owns the parsers, while active_ holds plain
// pointers to them. Adding a keyword again destroys its earlier parser, so that must not happen
// once the keyword is selected or linked.
IOptionParser& KeywordTable::add(std::unique_ptr<IMutableOption> option) {
    std::string keyword = option->name();
    auto parser = std::make_unique<OptionParser>(std::move(option));
    IOptionParser& added = *parser;
    all_.insert_or_assign(std::move(keyword), std::move(parser));
    return added;
}

void KeywordTable::linkChildren(std::string_view parent, std::initializer_list<const char*> children,
                                bool closes) {
    IOptionParser* parentParser = find(parent);
    if (!parentParser)
        return;
    // The parent gets the address of the child's own option, which belongs to a parser in all_;
    // the link is good only as long as that parser lives.
    for (const char* child : children)
        if (IOptionParser* childParser = find(child))
            parentParser->addChild(&childParser->option(), closes);
}

IOptionParser* KeywordTable::find(std::string_view keyword) const {
    const auto found = all_.find(keyword);
    return found == all_.end() ? nullptr : found->second.get();
}

IOptionParser* KeywordTable::findActive(std::string_view keyword) const {
    const auto found = active_.find(keyword);
    return found == active_.end() ? nullptr : found->second;
}

void KeywordTable::selectCards(std::string& cards) {
    // Upper-casing makes "all" match "ALL" below and "node" match the keys the build functions
    // add. It works in place, so the caller's string changes too.
    for (char& c : cards)
        c = sys::upperAscii(c);
    active_.clear();
    if (cards.empty() || cards == "ALL") {
        for (const auto& [keyword, parser] : all_)
            active_.emplace(keyword, parser.get());
        return;
    }
    const boost::char_separator<char> commas(",");
    // The separator drops empty tokens but keeps blanks: "NODE,,ELEMENT" selects two cards, while
    // "NODE, ELEMENT" looks up " ELEMENT" with its blank. Unknown keywords are passed over, so a
    // list of nothing but unknown ones leaves no card active.
    for (const std::string& keyword : boost::tokenizer<boost::char_separator<char>>(cards, commas))
        selectCard(keyword);
}

bool KeywordTable::selectCard(std::string_view keyword) {
    IOptionParser* parser = find(keyword);
    if (!parser)
        return false;
    active_.emplace(std::string(keyword), parser);
    return true;
}

void KeywordTable::deselectCard(std::string_view keyword) {
    // Erasing through the iterator lets the string_view serve for the lookup without building a
    // std::string key.
    if (const auto found = active_.find(keyword); found != active_.end())
        active_.erase(found);
}

std::vector<std::string> KeywordTable::activeKeywords() const {
    std::vector<std::string> keywords;
    for (const auto& entry : active_)
        keywords.push_back(entry.first);
    return keywords;
}

void KeywordTable::clear() {
    // The selection goes first because its pointers lead into all_.
    active_.clear();
    all_.clear();
}

namespace {
// Shared by the part and instance links, so that the opening and the ending cards cover the same
// children. A keyword listed here takes effect only if the table has added it before linking.
constexpr std::initializer_list<const char*> kModelCards = {
    "NODE", "ELEMENT", "BEAMGENERALSECTION", "BEAMSECTION", "SHELLSECTION", "SOLIDSECTION", "ORIENTATION",
    "NSET", "ELSET"};
} // namespace

void buildMainDeckTable(KeywordTable& table) {
    table.add<OneLineOption>("NODE");
    table.add<OneLineOption>("ELEMENT");
    table.add<MultipleLinesOption>("ORIENTATION");
    table.add<SetOption>("NSET");
    table.add<SetOption>("ELSET");
    table.add<OneLineOption>("SHELLPREFORM");
    table.add<OneLineOption>("SOLIDPREFORM");
    table.add<rtm::IncrementalNoLineOption>("STEP");
    table.add<MultipleLinesOption>("RESIN");
    table.add<OneLineOption>("VACUUMPRESSURE");
    table.add<MultipleLinesOption>("INLETGATE");
    table.add<OneLineOption>("TERMINATOR");
    table.add<OneLineOption>("WRITER");
    table.add<NoLineOption>("INCLUDE");
    table.linkChildren("STEP", {"RESIN", "VACUUMPRESSURE", "INLETGATE", "TERMINATOR", "WRITER"}, false);
}

void buildGeneralTable(KeywordTable& table) {
    table.add<OneLineOption>("NODE");
    table.add<OneLineOption>("ELEMENT");
    table.add<MultipleLinesOption>("BEAMGENERALSECTION");
    table.add<MultipleLinesOption>("BEAMSECTION");
    table.add<MultipleLinesOption>("SHELLSECTION");
    table.add<MultipleLinesOption>("SOLIDSECTION");
    table.add<MultipleLinesOption>("ORIENTATION");
    table.add<SetOption>("NSET");
    table.add<SetOption>("ELSET");
    table.add<NoLineOption>("MATERIAL");
    table.add<MultipleLinesOption>("ELASTIC");
    table.add<MultipleLinesOption>("DENSITY");
    table.add<NoLineOption>("PART");
    table.add<NoLineOption>("ENDPART");
    table.add<MultipleLinesOption>("INSTANCE");
    table.add<NoLineOption>("ENDINSTANCE");
    table.add<NoLineOption>("INCLUDE");
    // The inserters of DENSITY and ELASTIC take the material's name from the parent option, and
    // this link makes MATERIAL that parent.
    table.linkChildren("MATERIAL", {"DENSITY", "ELASTIC"}, false);
    table.linkChildren("PART", kModelCards, false);
    table.linkChildren("ENDPART", kModelCards, true);
    table.linkChildren("INSTANCE", kModelCards, false);
    table.linkChildren("ENDINSTANCE", kModelCards, true);
}

} // namespace plm::drv::abq
