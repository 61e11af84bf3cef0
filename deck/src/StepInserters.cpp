// STEP rows of analysis steps and their settings.
#include "StepInserters.h"
#include "NumberText.h"
#include <deck/IOption.h>
#include <krSystem/NoCase.h>

namespace plm::drv::rtm {

using abq::readDouble;
using abq::readInt32;
using abq::withLetter;
using sys::equalsNoCase;

namespace {

// Stores analysis steps and the cards below them as rows of one STEP table, told apart by a
// letter. StepInserter writes its rows at once in begin. The inserters derived from
// StepChildInserter bind the parent step's number and the card's parameters in begin, insert in
// data and clear the bindings in end. Bindings outlast an insert, so what begin bound is repeated
// in every row of a table.
constexpr const char* kTextRow = "INSERT INTO STEP VALUES (NULL, @ID, '%c', NULL, @STRING, NULL, NULL)";
constexpr const char* kValueRow = "INSERT INTO STEP VALUES (NULL, @ID, '%c', @VALUE, NULL, NULL, NULL)";
// @ID is the first placeholder of every statement here, which lets StepChildInserter bind it for
// all its subclasses. A new statement has to keep that position.
constexpr int kStep = 1;

// The letter and the NULLs are literals and take no parameter number, so the text is number 2.
// Clearing afterwards leaves the statement ready for the next step.
void writeTextRow(Statement& row, int32_t step, const char* text) {
    row.bindInt(kStep, step);
    row.bindText(2, text);
    row.insertRow();
    row.clearBindings();
}

void writeValueRow(Statement& row, int32_t step, double value) {
    row.bindInt(kStep, step);
    row.bindDouble(2, value);
    row.insertRow();
    row.clearBindings();
}

// Where a card of RESIN's shape puts its values.
struct AmplitudeColumns {
    // Parameter numbers, which differ by statement: RESIN uses 2, 3 and 4, while the inlet gate
    // uses 3, 5 and 6 because its type and set name take 2 and 4.
    int value;
    int dependency;
    int time;
};

// One row of a single value, or one per line of a (time, value) table marked 'T'; every other
// shape writes nothing. A table line of fewer than two items is skipped.
void writeAmplitudeRows(const IOption& option, Statement& row, AmplitudeColumns columns) {
    const size_t lines = option.lineCount();
    // A single value leaves the dependency and time parameters unbound, so both columns are NULL.
    if (lines == 1 && option.itemCount(0) == 1) {
        row.bindDouble(columns.value, readDouble(option.item(0, 0)));
        row.insertRow();
        return;
    }
    // The first line decides whether this is a table; a lone (time, value) pair is not one and
    // writes nothing.
    if (lines < 2 || option.itemCount(0) != 2)
        return;
    // Bound once before the loop, as the binding stays in force for all the rows.
    row.bindText(columns.dependency, "T");
    for (size_t line = 0; line < lines; ++line) {
        if (option.itemCount(line) < 2)
            continue;
        // The items are swapped on the way in: a line "0.5, 200" stores 200 as the value and 0.5
        // as the time it depends on.
        row.bindDouble(columns.value, readDouble(option.item(line, 1)));
        row.bindDouble(columns.time, readDouble(option.item(line, 0)));
        row.insertRow();
    }
}

struct MaskItem {
    const char* item;
    int32_t value;
};
// The single letters are separate bits and the words are sums of them: 25 is 1 + 8 + 16, the same
// as P, F and T. ALL also sets bit 32, which no single letter here does.
constexpr MaskItem kMaskItems[] = {{"P", 1},  {"Q", 2},    {"V", 4},    {"F", 8},
                                   {"T", 16}, {"ALL", 63}, {"DEF", 25}, {"DEFAULT", 25}};

} // namespace

// Combines the items of the first line by OR, so "P, V" gives 5, a repeated item changes nothing
// and an unknown one is ignored. WriterInserter::data calls it only when that line has an item.
int32_t WriterFieldMask(const IOption& option) {
    int32_t mask = 0;
    for (size_t i = 0; i < option.itemCount(0); ++i)
        for (const MaskItem& known : kMaskItems)
            if (sys::equalsNoCase(option.item(0, i), known.item))
                mask |= known.value;
    return mask;
}

StepInserter::StepInserter(ILogger* logger, Database& db)
    : Inserter(logger, db), kind_(prepare(withLetter(kTextRow, 'K'))),
      name_(prepare(withLetter(kTextRow, 'L'))), solver_(prepare(withLetter(kTextRow, 'S'))),
      threshold_(prepare(withLetter(kValueRow, 'H'))) {}

void StepInserter::begin(const IOption& option) {
    const char* number = option.parameter("INNER_ID");
    const int32_t step = readInt32(number ? number : "");
    // Written for every step, whereas the rows below need their parameter to be present.
    writeTextRow(kind_, step, "PELMAR_RTM");
    if (const char* name = option.parameter("NAME"))
        writeTextRow(name_, step, name);
    if (const char* solver = option.parameter("SOLVER"))
        writeTextRow(solver_, step, solver);
    if (const char* threshold = option.parameter("SATURATIONTHRESHOLD"))
        writeValueRow(threshold_, step, readDouble(threshold));
}

// Subclasses pass a pointer into a temporary string that ends with this constructor call, so the
// text must be used up here and the pointer not kept.
StepChildInserter::StepChildInserter(ILogger* logger, Database& db, const char* sql)
    : Inserter(logger, db), insert_(prepare(sql)) {}

// Without a STEP card before it the rows keep STEP NULL, which the table refuses.
void StepChildInserter::begin(const IOption& option) {
    if (const IOption* step = option.parent())
        if (const char* number = step->parameter("INNER_ID"))
            insert_.bindInt(kStep, readInt32(number));
}

void StepChildInserter::end() {
    // Without this a card lacking TYPE= or NSET= would take over the value of the card before it.
    insert_.clearBindings();
}

ResinInserter::ResinInserter(ILogger* logger, Database& db)
    : StepChildInserter(
          logger, db,
          withLetter("INSERT INTO STEP VALUES (NULL, @ID, '%c', @VALUE, NULL, @D_TYPE, @D_VALUE)", 'R')
              .c_str()) {}

void ResinInserter::data(const IOption& option) {
    writeAmplitudeRows(option, insert_, {2, 3, 4});
}

VacuumPressureInserter::VacuumPressureInserter(ILogger* logger, Database& db)
    : StepChildInserter(logger, db, withLetter(kValueRow, 'V').c_str()) {}

void VacuumPressureInserter::data(const IOption& option) {
    if (option.itemCount(0) < 1)
        return;
    // Only the first item of the first line is stored; further items and lines are ignored.
    insert_.bindDouble(2, readDouble(option.item(0, 0)));
    insert_.insertRow();
}

InletGateInserter::InletGateInserter(ILogger* logger, Database& db)
    : StepChildInserter(logger, db,
                        "INSERT INTO STEP VALUES (NULL, @ID, @TYPE, @VALUE, @STRING, @D_TYPE, @D_VALUE)") {}

// A TYPE= of another word leaves OPTION NULL, which the table refuses: the card stores nothing.
void InletGateInserter::begin(const IOption& option) {
    // The base call binds the step number, so an override of begin must keep it.
    StepChildInserter::begin(option);
    const char* type = option.parameter("TYPE");
    if (sys::equalsNoCase(type, "PRESSURE"))
        insert_.bindText(2, "P");
    else if (sys::equalsNoCase(type, "FLOWRATE"))
        insert_.bindText(2, "F");
    if (const char* set = option.parameter("NSET"))
        insert_.bindText(4, set);
}

void InletGateInserter::data(const IOption& option) {
    writeAmplitudeRows(option, insert_, {3, 5, 6});
}

TerminatorInserter::TerminatorInserter(ILogger* logger, Database& db)
    : StepChildInserter(
          logger, db,
          withLetter("INSERT INTO STEP VALUES (NULL, @ID, '%c', @VALUE, @STRING, NULL, NULL)", 'T').c_str()) {
}

void TerminatorInserter::begin(const IOption& option) {
    StepChildInserter::begin(option);
    if (const char* type = option.parameter("TYPE"))
        insert_.bindText(3, type);
}

void TerminatorInserter::data(const IOption& option) {
    if (option.itemCount(0) < 1)
        return;
    // Parameter 2 is the limit from the data line and 3, bound in begin, the word from TYPE=.
    insert_.bindDouble(2, readDouble(option.item(0, 0)));
    insert_.insertRow();
}

WriterInserter::WriterInserter(ILogger* logger, Database& db)
    : StepChildInserter(
          logger, db,
          withLetter("INSERT INTO STEP VALUES (NULL, @ID, '%c', @VALUE, @STRING, @DEP_NAME, @DEP_VALUE)", 'W')
              .c_str()) {}

void WriterInserter::begin(const IOption& option) {
    StepChildInserter::begin(option);
    if (const char* type = option.parameter("TYPE"))
        insert_.bindText(3, type);
    // Only one of the three is stored, with FREQUENCY= ahead of TIMEINTERVAL= and that ahead of
    // FILLINTERVAL=. The parameter's own name goes in beside its number to tell them apart; with
    // none given both columns stay NULL.
    if (const char* frequency = option.parameter("FREQUENCY")) {
        insert_.bindText(4, "FREQUENCY");
        // Read as a whole number, then widened to a double like the intervals that share this
        // parameter.
        insert_.bindDouble(5, readInt32(frequency));
    } else if (const char* interval = option.parameter("TIMEINTERVAL")) {
        insert_.bindText(4, "TIMEINTERVAL");
        insert_.bindDouble(5, readDouble(interval));
    } else if (const char* fill = option.parameter("FILLINTERVAL")) {
        insert_.bindText(4, "FILLINTERVAL");
        insert_.bindDouble(5, readDouble(fill));
    }
}

void WriterInserter::data(const IOption& option) {
    if (option.itemCount(0) < 1)
        return;
    // The mask never exceeds 63, so it is held exactly as a double.
    insert_.bindDouble(2, WriterFieldMask(option));
    insert_.insertRow();
}

} // namespace plm::drv::rtm
