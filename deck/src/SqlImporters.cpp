// The importers' line reader.
#include "SqlImporters.h"
#include <deck/LineReaders.h>

namespace plm::drv::abq {

// Supplies the line reading that both importers share, as a plain pass to readDeckLine.
template <class Parser> bool SqlImporterLevel<Parser>::readLine(DeckStream& in, LineBuffer& line) {
    return readDeckLine(in, line);
}

// The body is defined only here, so another parser type needs its own instantiation.
template class SqlImporterLevel<AbaqusSqlParser>;
template class SqlImporterLevel<rtm::BrioRtmSqlParser>;

} // namespace plm::drv::abq
