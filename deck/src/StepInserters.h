// STEP and its child cards RESIN, VACUUMPRESSURE, INLETGATE, TERMINATOR and WRITER: the rows of the
// STEP table, one per setting of an analysis step, keyed by the step's number (its card's
// "INNER_ID") and an option letter. A child card before the first STEP card writes nothing.
#pragma once

#include "Inserter.h"

#include <cstdint>

namespace plm::drv::rtm {

using abq::Database;
using abq::IOption;
using abq::Statement;

// The result mask of a WRITER data line: the OR of its items' values ("P" 1, "Q" 2, "V" 4, "F" 8,
// "T" 16, "ALL" 63, "DEF"/"DEFAULT" 25), items compared without regard to case.
int32_t WriterFieldMask(const IOption& option);

// K ("PELMAR_RTM"), L (NAME=), S (SOLVER=) and H (SATURATIONTHRESHOLD=) rows.
class StepInserter : public abq::Inserter {
public:
    StepInserter(ILogger* logger, Database& db);

    const char* keyword() const override { return "STEP"; }
    void begin(const IOption& option) override;
    void data(const IOption&) override {}
    void end() override {}

private:
    Statement kind_, name_, solver_, threshold_;
};

// A child card: its statement gets the parent STEP card's number in begin and loses its bindings
// in end.
class StepChildInserter : public abq::Inserter {
public:
    void begin(const IOption& option) override;
    void end() override;

protected:
    StepChildInserter(ILogger* logger, Database& db, const char* sql);

    Statement insert_;
};

// R rows: a single value (viscosity) or a time table of (time, value) lines.
class ResinInserter : public StepChildInserter {
public:
    ResinInserter(ILogger* logger, Database& db);

    const char* keyword() const override { return "RESIN"; }
    void data(const IOption& option) override;
};

// V rows: item 1 of each data line.
class VacuumPressureInserter : public StepChildInserter {
public:
    VacuumPressureInserter(ILogger* logger, Database& db);

    const char* keyword() const override { return "VACUUMPRESSURE"; }
    void data(const IOption& option) override;
};

// P (TYPE=PRESSURE) or F (TYPE=FLOWRATE) rows of the gate's node set (NSET=), shaped as RESIN's.
class InletGateInserter : public StepChildInserter {
public:
    InletGateInserter(ILogger* logger, Database& db);

    const char* keyword() const override { return "INLETGATE"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
};

// T rows: the criterion kind (TYPE=) and item 1 of each data line as its limit.
class TerminatorInserter : public StepChildInserter {
public:
    TerminatorInserter(ILogger* logger, Database& db);

    const char* keyword() const override { return "TERMINATOR"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
};

// W rows: the writer kind (TYPE=), the first of FREQUENCY=, TIMEINTERVAL= and FILLINTERVAL= as the
// trigger, and the result mask of each data line.
class WriterInserter : public StepChildInserter {
public:
    WriterInserter(ILogger* logger, Database& db);

    const char* keyword() const override { return "WRITER"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
};

} // namespace plm::drv::rtm
