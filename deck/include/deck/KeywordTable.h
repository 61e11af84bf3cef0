// The keyword table of one deck level: every keyword with its option parser (the all-keywords
// table, which owns them) and the subset that the card filter selects (the active table). Keywords
// are found by hash lookup without building a text per line.
#pragma once

#include <deck/IOptionParser.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plm::drv::abq {

class KeywordTable {
public:
    // Adds a keyword whose cards fill the option; the option's name is the keyword.
    IOptionParser& add(std::unique_ptr<IMutableOption> option);
    template <class Kind> IOptionParser& add(const char* keyword) {
        return add(std::make_unique<Kind>(keyword));
    }
    // Points the option of each child keyword at the parent keyword's card (closes: at no card).
    void linkChildren(std::string_view parent, std::initializer_list<const char*> children, bool closes);

    IOptionParser* find(std::string_view keyword) const;
    IOptionParser* findActive(std::string_view keyword) const;

    // The card filter: upper-cases the text; empty or "ALL" selects every keyword, anything else
    // the known keywords among its comma-separated pieces (blanks are part of a piece).
    void selectCards(std::string& cards);
    bool selectCard(std::string_view keyword);
    void deselectCard(std::string_view keyword);
    std::vector<std::string> activeKeywords() const;

    // Deletes every parser (and its option); both tables become empty.
    void clear();

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <class Value> using Map = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;

    Map<std::unique_ptr<IOptionParser>> all_;
    Map<IOptionParser*> active_;
};

// The keyword table of the main deck (RTM cards, mesh and sets) and of included decks (mesh,
// sets, sections, materials, parts and instances), in the order they are built.
void buildMainDeckTable(KeywordTable& table);
void buildGeneralTable(KeywordTable& table);

} // namespace plm::drv::abq
