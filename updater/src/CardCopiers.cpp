// Cards written again as read: PART, INSTANCE, MATERIAL, ENDPART, ENDINSTANCE.
#include "CardUpdaters.h"
#include "CardWriting.h"
#include "DeckOutput.h"

namespace plm::drv::abq {

void CardCopier::begin(const IOption& option) {
    out().line(cardLine(keyword_, option));
}

void CardCopier::data(const IOption& option) {
    if (!withData_)
        return;
    CardLines lines(out(), context_.in);
    lines.linesAsRead(option, 0);
    lines.end();
}

} // namespace plm::drv::abq
