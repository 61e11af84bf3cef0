// The importer's sequence: schema, import, names.
#include "DeckImport.h"
#include "NameRegistry.h"
#include "SqlImporters.h"
#include <deck/Database.h>
#include <deck/Schema.h>

#include <krLogger/krLogger.h>

#include <sys/stat.h>

namespace plm::drv::abq {

namespace {
// The tables are made on a connection of their own; a file that holds them already keeps them.
void prepareDatabase(const std::string& sqlPath) {
    Database db;
    if (openWithoutTransaction(db, sqlPath))
        createSchema(db);
}

bool storeNames(ILogger* logger, const NameRegistry& registry, const std::string& sqlPath) {
    Database db;
    if (openWithoutTransaction(db, sqlPath) && writeNames(registry, db, logger) &&
        writeDensities(registry, db, logger))
        return true;
    logger->logAndDispose(newEventFrm(2, "Cannot write the names to SQL database '%s'. ", sqlPath.c_str()));
    return false;
}
} // namespace

int importDeck(ILogger* logger, const std::string& inpPath, const std::string& sqlPath,
               const std::string& cards, const InserterLists& inserters) {
    // The database is this program's output: a link in its place would take the model elsewhere.
    struct stat info {};
    if (::lstat(sqlPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        logger->logAndDispose(newEventFrm(
            2, "Cannot open SQL database '%s': it is a symbolic link, which is never written through. ",
            sqlPath.c_str()));
        logger->logAndDispose(
            newEventFrm(2, "An error occurred while parsing the input file '%s'. Exiting.", inpPath.c_str()));
        return -1;
    }
    prepareDatabase(sqlPath);
    NameRegistry registry;
    rtm::BrioRtmSqlImporter importer(logger, inpPath, sqlPath, cards);
    importer.setNameRegistry(&registry);
    importer.setInserters(inserters);
    if (!importer.run()) {
        logger->logAndDispose(
            newEventFrm(2, "An error occurred while parsing the input file '%s'. Exiting.", inpPath.c_str()));
        return -1;
    }
    return storeNames(logger, registry, sqlPath) ? 0 : -1;
}

} // namespace plm::drv::abq
