// Stepping an updater's query.
#include "Lookup.h"
#include "UpdateRun.h"
#include "UpdaterContext.h"

#include <krLogger/krLogger.h>

#include <sqlite3.h>

namespace plm::drv::abq {

Lookup::Lookup(const UpdaterContext& context, const char* sql)
    : context_(context), statement_(context.db, sql) {}

bool Lookup::next() {
    const int rc = statement_.step();
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE && !failureReported_) {
        failureReported_ = true;
        context_.run.markFailed();
        context_.logger->logAndDispose(
            newEventFrm(2, "Reading the model database failed: %s.", sqlite3_errmsg(context_.db.handle())));
    }
    return false;
}

const char* Lookup::text(int column) const {
    const char* value = statement_.columnText(column);
    return value ? value : "";
}

} // namespace plm::drv::abq
