// A query of the model database that an updater runs for a card or a line: prepared once, bound,
// stepped row by row, reset. A statement that cannot be prepared (a database without the model
// tables) finds nothing; a read that fails is reported once and fails the update.
#pragma once

#include <deck/Database.h>

namespace plm::drv::abq {

struct UpdaterContext;

class Lookup {
public:
    Lookup(const UpdaterContext& context, const char* sql);

    Statement& statement() { return statement_; }
    // True for the next row.
    bool next();
    void reset() { statement_.reset(); }
    void clearBindings() { statement_.clearBindings(); }

    // NULL and text that holds no number read as 0.
    double number(int column) const { return statement_.columnDouble(column); }
    bool isNull(int column) const { return statement_.columnIsNull(column); }
    // Empty for NULL.
    const char* text(int column) const;

private:
    const UpdaterContext& context_;
    Statement statement_;
    bool failureReported_ = false;
};

} // namespace plm::drv::abq
