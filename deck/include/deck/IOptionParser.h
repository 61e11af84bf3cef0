// Reads one card of one keyword: the card line's parameters and then its data lines, calling the
// actions bound to the keyword. OptionParser is the one implementation.
#pragma once

#include <memory>
#include <vector>

namespace plm::drv::abq {

class DeckStream;
class IAction;
class IMutableOption;
class IOption;
class LineBuffer;

class IOptionParser {
public:
    virtual ~IOptionParser();
    virtual std::unique_ptr<IOptionParser> clone() const = 0;
    virtual const char* name() const = 0;
    // On entry the line holds the card line; the stream stands at the next line. Returns the
    // option of the card, valid until the next card of this keyword.
    virtual const IOption* parse(LineBuffer& line, DeckStream& in) = 0;
    // Not owned.
    virtual void addAction(IAction* action) = 0;
    // The child's parent becomes this parser's option for each card (or null when closes is set).
    virtual IOptionParser& addChild(IMutableOption* child, bool closes) = 0;
    // The option that every card of the keyword fills.
    virtual IMutableOption& option() = 0;
};

class OptionParser : public IOptionParser {
public:
    explicit OptionParser(std::unique_ptr<IMutableOption> option);
    ~OptionParser() override;

    std::unique_ptr<IOptionParser> clone() const override;
    const char* name() const override;
    const IOption* parse(LineBuffer& line, DeckStream& in) override;
    void addAction(IAction* action) override;
    IOptionParser& addChild(IMutableOption* child, bool closes) override;
    IMutableOption& option() override { return *option_; }

private:
    struct Child {
        IMutableOption* option;
        bool closes;
    };

    void storeParameters(const LineBuffer& line);
    void readLineByLine(LineBuffer& line, DeckStream& in);
    void readBlock(LineBuffer& line, DeckStream& in);

    std::unique_ptr<IMutableOption> option_;
    std::vector<IAction*> actions_;
    std::vector<Child> children_;
};

} // namespace plm::drv::abq
