// Fuzz target of the card parser: any bytes read as a deck with either keyword table, with an
// action on every keyword that reads everything the option offers.
#include <deck/AbaqusSqlParser.h>
#include <deck/DeckStream.h>
#include <deck/IAction.h>
#include <deck/IOption.h>
#include <deck/LineBuffer.h>
#include <deck/LineReaders.h>

#include <krLogger/krLogger.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

using namespace plm::drv::abq;

// Calls the accessors of an option and adds what they return to sum_, so that the values read are
// really used.
class ReadEverything : public IAction {
public:
    explicit ReadEverything(std::string keyword) : keyword_(std::move(keyword)) {}
    const char* keyword() const override { return keyword_.c_str(); }
    void begin(const IOption& option) override { touch(option); }
    void data(const IOption& option) override {
        touch(option);
        // Both loops run one past the end, so the accessors are also asked for a line and an item
        // that do not exist; a null item is skipped.
        for (size_t line = 0; line <= option.lineCount(); ++line)
            for (size_t i = 0; i <= option.itemCount(line); ++i)
                if (const char* item = option.item(line, i))
                    sum_ += static_cast<unsigned char>(item[0]);
        for (int32_t id : option.ids())
            sum_ += static_cast<size_t>(id);
    }
    void end() override {}

private:
    void touch(const IOption& option) {
        std::map<std::string, std::string> parameters;
        option.copyParameters(parameters);
        for (const auto& entry : parameters)
            sum_ += option.parameter(entry.first) ? 1 : 0;
        // Walks up the enclosing options until there is no parent left.
        for (const IOption* parent = option.parent(); parent; parent = parent->parent())
            sum_ += parent->parameter("INNER_ID") ? 1 : 0;
    }

    std::string keyword_;
    // Unsigned, so overflow and negative ids simply wrap around.
    size_t sum_ = 0;
};

class FuzzParser : public AbaqusSqlParser {
public:
    FuzzParser(bool mainDeck, std::string cards)
        : AbaqusSqlParser(getLogger("FUZZ"), "fuzz.bdk", "fuzz.db", std::move(cards)), mainDeck_(mainDeck) {}

    void read(std::string text) {
        // The options must be in the table before cards are selected and actions attached, and all
        // of that comes before the first line is read.
        resetTables();
        buildOptions();
        selectCards();
        for (const char* keyword :
             {"NODE", "ELEMENT", "ORIENTATION", "NSET", "ELSET", "STEP", "RESIN", "INLETGATE", "WRITER",
              "INCLUDE", "PART", "ENDPART", "INSTANCE", "MATERIAL", "ELASTIC"})
            addAction(std::make_unique<ReadEverything>(keyword));
        attachActions();
        DeckStream in;
        in.openText(std::move(text));
        // A small line limit so that refused lines are reached too.
        LineBuffer line(16, 4096);
        readDeck(in, line);
    }

protected:
    void buildOptions() override {
        if (mainDeck_)
            buildMainDeckTable(table());
        else
            buildGeneralTable(table());
    }
    // The actions are added in read() and need no database, so nothing is created here.
    void createActions(Database&) override {}
    void passLine(DeckStream&, const LineBuffer&) override {}
    bool readLine(DeckStream& in, LineBuffer& line) override { return readDeckLine(in, line); }

private:
    bool mainDeck_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no choice to read, and size - 1 below would wrap.
    if (size == 0)
        return 0;
    // The first byte picks the table and the card filter.
    const uint8_t choice = data[0];
    // Bit 1 picks the filter and bit 0 the table: 3 reads the main deck table with the short card
    // list, 0 the general table with ALL. The other bits have no effect.
    const char* cards = (choice & 2) ? "node,nset,ELSET,step,RESIN" : "ALL";
    FuzzParser parser((choice & 1) != 0, cards);
    // The choice byte is not part of the deck; an input of one byte is an empty deck.
    parser.read(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
