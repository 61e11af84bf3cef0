// The deck reading run: database session, deck, tables, actions and the line loop.
#include <deck/AbaqusSqlParser.h>
#include <deck/Database.h>
#include <deck/DeckStream.h>
#include <deck/IAction.h>
#include <deck/LineBuffer.h>
#include <deck/LineReaders.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

// Runs one reading of a deck into a SQLite file: run opens the database and the deck, refills the
// option table and the actions, and drives the line loop. A card line goes by its keyword to the
// active parser, which calls the actions attached to it; lines and cards without such a parser go
// to passLine. Table and actions are emptied before each reading and again before the database
// closes, since parsers hold plain pointers to actions owned here.
AbaqusSqlParser::AbaqusSqlParser(ILogger* logger, std::string inpPath, std::string sqlPath, std::string cards)
    : logger_(logger), inpPath_(std::move(inpPath)), sqlPath_(std::move(sqlPath)), cards_(std::move(cards)) {}

AbaqusSqlParser::~AbaqusSqlParser() {
    resetTables();
}

bool AbaqusSqlParser::run() {
    Database db;
    if (!openDatabase(db, sqlPath_, logger_)) {
        logger_->logAndDispose(newEventFrm(2, "Cannot open SQL database '%s'. ", sqlPath_.c_str()));
        return false;
    }
    DeckStream in;
    if (!in.open(inpPath_)) {
        logger_->logAndDispose(newEventFrm(2, "Cannot open inp file '%s'. ", inpPath_.c_str()));
        closeDatabase(db);
        return false;
    }
    // Set before the first line is read; readDeck fetches what was kept after each parsed card.
    in.keepSkippedComments(passesCommentsInCards());
    const IncludeChainEntry chainEntry(*includeChain_, inpPath_, logger_);
    if (!chainEntry.entered()) {
        closeDatabase(db);
        return false;
    }
    resetTables();
    buildOptions();
    selectCards();
    createActions(db);
    // A failed reading does not return here: closeDatabase still ends the transaction, so rows
    // stored up to the failure are committed although run returns false.
    bool read = readDeck(in);
    in.close();
    // The actions' statements go before their connection.
    resetTables();
    // The error text can still be read after the close, because closing the connection leaves it
    // in place.
    if (!closeDatabase(db)) {
        logger_->logAndDispose(
            newEventFrm(2, "Cannot write SQL database '%s': %s. ", sqlPath_.c_str(), db.error().c_str()));
        read = false;
    }
    return read;
}

bool AbaqusSqlParser::readDeck(DeckStream& in) {
    LineBuffer line;
    return readDeck(in, line);
}

bool AbaqusSqlParser::readDeck(DeckStream& in, LineBuffer& line) {
    std::string keyword;
    while (readLine(in, line)) {
        if (!isCardLine(line.view())) {
            passLine(in, line);
            continue;
        }
        cardKeyword(line.view(), keyword);
        // A shorter keyword is dropped altogether: it reaches neither a parser nor passLine.
        if (keyword.size() < 2)
            continue;
        if (IOptionParser* parser = table_.findActive(keyword)) {
            parser->parse(line, in);
            // Comments met inside the card follow it, one at a time. They reuse the line buffer,
            // which the parser no longer needs; a comment the buffer does not take is left out.
            for (const DeckStream::SkippedComment& comment : in.takeSkippedComments()) {
                line.clear();
                if (line.append(comment.text.data(), comment.text.size()))
                    passLine(in, line);
            }
        } else {
            passLine(in, line);
        }
    }
    // The rest of the file is lost: the deck was not read to its end.
    if (in.lineRefused()) {
        logger_->logAndDispose(newEventFrm(
            2, "A line of inp file '%s' is longer than %zu bytes. The rest of the file is not read. ",
            inpPath_.c_str(), line.maxLength()));
        return false;
    }
    // The loop ends in the same way at the end of the file and at a failure, so only the stream's
    // flags tell them apart. The first one set gives the message.
    if (in.nulByteFound()) {
        logger_->logAndDispose(newEventFrm(2,
                                           "A line of inp file '%s' holds a NUL byte: it is no text deck. "
                                           "The rest of the file is not read. ",
                                           inpPath_.c_str()));
        return false;
    }
    if (in.readFailed()) {
        logger_->logAndDispose(
            newEventFrm(2, "Cannot read inp file '%s': %s. ", inpPath_.c_str(), in.error().c_str()));
        return false;
    }
    return true;
}

// The table goes first: its parsers hold the raw pointers that attachActions gave them, and
// clearing actions_ destroys what these point to.
void AbaqusSqlParser::resetTables() {
    table_.clear();
    actions_.clear();
}

void AbaqusSqlParser::selectCards() {
    table_.selectCards(cards_);
}

bool AbaqusSqlParser::selectCard(std::string_view keyword) {
    return table_.selectCard(keyword);
}

void AbaqusSqlParser::buildOptions() {
    buildGeneralTable(table_);
}

IAction& AbaqusSqlParser::addAction(std::unique_ptr<IAction> action) {
    actions_.push_back(std::move(action));
    return *actions_.back();
}

// Needs a filled table. An action whose keyword has no parser there stays owned but unattached.
void AbaqusSqlParser::attachActions() {
    for (const auto& action : actions_)
        if (IOptionParser* parser = table_.find(action->keyword()))
            parser->addAction(action.get());
}

} // namespace plm::drv::abq

namespace plm::drv::rtm {

void BrioRtmSqlParser::buildOptions() {
    abq::buildMainDeckTable(table());
}

} // namespace plm::drv::rtm
