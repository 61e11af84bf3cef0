// Reading one card: parameters from the card line, then the data lines line by line or as a
// block, with the actions of the keyword called around them.
#include <deck/DeckStream.h>
#include <deck/IAction.h>
#include <deck/IOption.h>
#include <deck/IOptionParser.h>
#include <deck/LineBuffer.h>
#include <deck/LineReaders.h>

namespace plm::drv::abq {

IAction::~IAction() = default;
IOptionParser::~IOptionParser() = default;

OptionParser::OptionParser(std::unique_ptr<IMutableOption> option) : option_(std::move(option)) {}

OptionParser::~OptionParser() = default;

std::unique_ptr<IOptionParser> OptionParser::clone() const {
    auto copy = std::make_unique<OptionParser>(option_->clone());
    copy->actions_ = actions_;
    copy->children_ = children_;
    return copy;
}

const char* OptionParser::name() const {
    return option_->name();
}

void OptionParser::addAction(IAction* action) {
    if (action)
        actions_.push_back(action);
}

IOptionParser& OptionParser::addChild(IMutableOption* child, bool closes) {
    if (child)
        children_.push_back({child, closes});
    return *this;
}

const IOption* OptionParser::parse(LineBuffer& line, DeckStream& in) {
    option_->reset();
    for (const Child& child : children_)
        child.option->setParent(child.closes ? nullptr : option_.get());
    storeParameters(line);
    for (IAction* action : actions_)
        action->begin(*option_);
    if (option_->hasData()) {
        if (option_->isLineByLine())
            readLineByLine(line, in);
        else
            readBlock(line, in);
    }
    for (IAction* action : actions_)
        action->end();
    return option_.get();
}

// NAME=VALUE pieces after the first ","; a name alone gets "YES", a text of "=" signs alone is
// skipped, and pieces after the value are ignored.
void OptionParser::storeParameters(const LineBuffer& line) {
    const std::string_view text = line.view();
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return;
    forEachPiece(text.substr(comma + 1), ',', [this](std::string_view parameter) {
        std::string_view name, value;
        int pieces = 0;
        forEachPiece(parameter, '=', [&](std::string_view piece) {
            if (pieces == 0)
                name = piece;
            else if (pieces == 1)
                value = piece;
            ++pieces;
        });
        if (pieces == 0)
            return;
        option_->setParameter(name, pieces == 1 ? std::string_view("YES") : value);
    });
}

namespace {
// Calls read for each data line of the card, comment lines skipped, up to the next card line or
// the end of the input; read returns false when the input has ended.
template <class Read> void forEachDataLine(DeckStream& in, Read read) {
    while (!in.eof()) {
        const NextLine next = classifyNextLine(in);
        if (next == NextLine::cardOrEnd)
            break;
        if (next == NextLine::data && !read())
            break;
    }
}
} // namespace

void OptionParser::readLineByLine(LineBuffer& line, DeckStream& in) {
    forEachDataLine(in, [&] {
        if (!readLogicalLine(in, line))
            return false;
        size_t index = 0;
        forEachPiece(line.view(), ',', [&](std::string_view item) { option_->setItem(0, index++, item); });
        for (IAction* action : actions_)
            action->data(*option_);
        option_->clearData();
        return true;
    });
}

void OptionParser::readBlock(LineBuffer& line, DeckStream& in) {
    size_t lineNumber = 0;
    forEachDataLine(in, [&] {
        if (!readBlockLine(in, line, isWhiteSpace))
            return false;
        size_t index = 0;
        forEachPiece(line.view(), ',',
                     [&](std::string_view item) { option_->setItem(lineNumber, index++, item); });
        ++lineNumber;
        return true;
    });
    for (IAction* action : actions_)
        action->data(*option_);
}

} // namespace plm::drv::abq
