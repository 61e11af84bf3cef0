// A query of the model database that an updater runs for a card or a line: prepared once, bound,
// stepped row by row, reset. A statement that cannot be prepared (a database without the model
// tables) finds nothing; a read that fails is reported once and fails the update. A value of a row
// is written as the deck's own text when that text, imported again, gives the same value, and as
// a number otherwise.
#pragma once

#include <deck/Database.h>

#include <string>

namespace plm::drv::abq {

struct UpdaterContext;

// How the importer turned an item's text into the value it stored.
enum class Stored {
    // Bound as text into a column of REAL affinity: a numeric text becomes SQLite's number for it,
    // any other text stays text.
    asText,
    // Read as a decimal number (the longest prefix of the text that forms one) and bound as a double.
    asDecimal,
};

class Lookup {
public:
    Lookup(const UpdaterContext& context, const char* sql);

    Statement& statement() { return statement_; }
    // True for the next row.
    bool next();
    // True for the row after the next skipped ones.
    bool nextAfter(size_t skipped);
    void reset() { statement_.reset(); }
    void clearBindings() { statement_.clearBindings(); }

    // NULL and text that holds no number read as 0.
    double number(int column) const { return statement_.columnDouble(column); }
    bool isNull(int column) const { return statement_.columnIsNull(column); }
    // Empty for NULL.
    const char* text(int column) const;

    // True when the item's text (null: the item is missing), imported again, stores the column's value.
    bool holds(int column, const char* item, Stored how) const;
    // Appends the item's text when the column holds it, otherwise the column's value as a number;
    // true when the item's text was kept.
    bool appendValue(std::string& line, int column, const char* item, Stored how) const;

private:
    const UpdaterContext& context_;
    Statement statement_;
    bool failureReported_ = false;
};

} // namespace plm::drv::abq
