// SHELLPREFORM and SOLIDPREFORM lines from their POROUS rows.
#include "PreformUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

#include <deck/IOption.h>

#include <krLogger/krLogger.h>

namespace plm::drv::rtm {

namespace {
constexpr int kName = 1;
}

PreformUpdater::PreformUpdater(const abq::UpdaterContext& context, const char* keyword, const char* cardName,
                               const char* sql, size_t values)
    : CardUpdater(context), keyword_(keyword), cardName_(cardName), values_(values), porous_(context_, sql) {}

void PreformUpdater::startRows(const char* elset) {
    started_ = true;
    porous_.statement().bindText(kName, elset);
    for (size_t taken = rowsTaken_[elset]; taken > 0 && porous_.next(); --taken) {
    }
}

void PreformUpdater::begin(const abq::IOption& option) {
    cardLine_ = abq::cardLine(cardName_, option);
    lineWritten_ = false;
}

void PreformUpdater::data(const abq::IOption& option) {
    // Every line is written under a card line of its own, as the importer reads each line alone;
    // an empty line follows the card line it comes after. A comment line before the first data
    // line stays below the card line, one before a later data line above that line's card line.
    abq::CardLines lines(out(), context_.in);
    const size_t count = option.itemCount(0);
    const bool ownCardLine = count > 0 || !lineWritten_;
    if (ownCardLine && !lineWritten_)
        out().line(cardLine_);
    else if (ownCardLine)
        lines.line(cardLine_);
    lineWritten_ = true;
    lines.line(dataLine(option, count));
    lines.end();
}

std::string PreformUpdater::dataLine(const abq::IOption& option, size_t count) {
    const char* elset = option.parameter("ELSET");
    // Only lines of the full item count have a row; other lines stay as they are.
    if (count == 0 || !elset || count != values_)
        return abq::joinItems(option, 0);
    if (!started_)
        startRows(elset);
    if (!porous_.next()) {
        logger().logAndDispose(newEventFrm(
            1, "Cannot find Preform %s in the database. Original Preform will be preserved.", elset));
        return abq::joinItems(option, 0);
    }
    ++rowsTaken_[elset];
    std::string line;
    for (int column = 0; column < static_cast<int>(values_); ++column) {
        if (column > 0)
            line += ", ";
        porous_.appendValue(line, column, option.item(0, static_cast<size_t>(column)),
                            abq::Stored::asDecimal);
    }
    return line;
}

void PreformUpdater::end() {
    // A card without data lines is kept too.
    if (!lineWritten_)
        out().line(cardLine_);
    porous_.reset();
    porous_.clearBindings();
    started_ = false;
}

ShellPreformUpdater::ShellPreformUpdater(const abq::UpdaterContext& context)
    : PreformUpdater(
          context, "SHELLPREFORM", "SHELL PREFORM",
          "SELECT P.THICKNESS, P.VF, P.KXX, P.KYY, P.KXY FROM POROUS P JOIN NAMES N ON N.USER_ID = "
          "P.USER_ID WHERE N.NAME = @NAME AND N.TYPE = 'S' AND P.KIND = 'P' ORDER BY P.ID",
          5) {}

SolidPreformUpdater::SolidPreformUpdater(const abq::UpdaterContext& context)
    : PreformUpdater(
          context, "SOLIDPREFORM", "SOLID PREFORM",
          "SELECT P.VF, P.KXX, P.KYY, P.KXY, P.KZZ, P.KXZ, P.KYZ FROM POROUS P JOIN NAMES N ON "
          "N.USER_ID = P.USER_ID WHERE N.NAME = @NAME AND N.TYPE = 'S' AND P.KIND = 'S' ORDER BY P.ID",
          7) {}

} // namespace plm::drv::rtm
