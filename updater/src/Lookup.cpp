// Stepping an updater's query.
#include "Lookup.h"
#include "CardWriting.h"
#include "UpdateRun.h"
#include "UpdaterContext.h"

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace plm::drv::abq {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number as SQLite reads one into a column of REAL affinity: a sign, digits with an
// optional point, an optional exponent; nothing else (no hexadecimal, no "inf" or "nan").
bool isNumericText(std::string_view text) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}
} // namespace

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

bool Lookup::nextAfter(size_t skipped) {
    for (size_t row = 0; row < skipped; ++row)
        if (!next())
            return false;
    return next();
}

const char* Lookup::text(int column) const {
    const char* value = statement_.columnText(column);
    return value ? value : "";
}

} // namespace plm::drv::abq

namespace plm::drv::abq {

bool Lookup::holds(int column, const char* item, Stored how) const {
    if (!item)
        return isNull(column);
    switch (statement_.columnType(column)) {
    case SQLITE_NULL:
        // A NaN is bound as NULL.
        return how == Stored::asDecimal && std::isnan(std::strtod(item, nullptr));
    case SQLITE_TEXT:
        return how == Stored::asText && std::strcmp(text(column), item) == 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double value = number(column);
        if (how == Stored::asDecimal)
            return std::strtod(item, nullptr) == value;
        if (!isNumericText(item))
            return false;
        if (std::strtod(item, nullptr) == value)
            return true;
        // SQLite's own reading of the text decides, should it round a long text otherwise.
        double stored = 0.0;
        return context_.run.database().storedAsReal(item, stored) && stored == value;
    }
    default:
        return false;
    }
}

bool Lookup::appendValue(std::string& line, int column, const char* item, Stored how) const {
    if (holds(column, item, how)) {
        line += item;
        return true;
    }
    appendNumber(line, number(column));
    return false;
}

} // namespace plm::drv::abq
