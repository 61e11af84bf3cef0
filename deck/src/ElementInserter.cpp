// ELEMENT cards into the element tables, and the element set an ELEMENT card names.
#include "ElementInserter.h"
#include "ModelContext.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>
#include <deck/SetBlob.h>

#include <initializer_list>

namespace plm::drv::abq {

namespace {

// One target table: how many node numbers a row takes, its statement, and the TYPE= names stored
// there. nodes must equal the number of @N parameters in sql, because data() binds exactly that
// many.
struct ElementTable {
    size_t nodes;
    const char* sql;
    std::initializer_list<const char*> types;
};

const ElementTable kElementTables[ElementInserter::kTables] = {
    {2,
     "INSERT INTO BEAM2 VALUES (NULL, @MODEL, @ID, @N1, @N2, NULL, NULL)",
     {"B31", "B31H", "B31OS", "B31OSH", "B33", "B33H"}},
    {3,
     "INSERT INTO BEAM3 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, NULL, NULL)",
     {"B32", "B32H", "B32OS", "B32OSH"}},
    {3,
     "INSERT INTO TRIA3 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, NULL,  NULL, NULL, NULL)",
     {"S3", "S3R", "S3T", "S3RT", "CP3P"}},
    {6,
     "INSERT INTO TRIA6 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, NULL,  NULL, NULL, NULL)",
     {"STRI65"}},
    {4,
     "INSERT INTO QUAD4 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, NULL, NULL, NULL, NULL)",
     {"S4", "S4R", "S4T", "S4RT", "S4R5", "CP4P"}},
    {8,
     "INSERT INTO QUAD8 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, @N7, @N8, NULL, NULL, NULL, "
     "NULL)",
     {"S8R", "S8R5"}},
    {4,
     "INSERT INTO TETRA4 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, NULL)",
     {"AC3D4", "C3D4", "C3D4E", "C3D4H", "C3D4T", "DC3D4", "DC3D4E", "C3D4P"}},
    {10,
     "INSERT INTO TETRA10 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, @N7, @N8, @N9, @N10,  "
     "NULL)",
     {"AC3D10", "C3D10", "C3D10E", "C3D10H", "C3D10I", "C3D10M", "C3D10MH", "C3D10MHT", "C3D10MPH",
      "C3D10MPT", "C3D10MT", "DC3D10", "DC3D10E"}},
    {6,
     "INSERT INTO WEDGE6 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, NULL)",
     {"AC3D6", "C3D6", "C3D6E", "C3D6H", "C3D6T", "DC3D6", "DC3D6E", "COH3D6"}},
    {15,
     "INSERT INTO WEDGE15 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, @N7, @N8, @N9, @N10, "
     "@N11, "
     "@N12, @N13, @N14, @N15, NULL)",
     {"AC3D15", "DC3D15", "DC3D15E"}},
    {8,
     "INSERT INTO HEXA8 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, @N7, @N8, NULL)",
     {"AC3D8",    "C3D8",    "C3D8E",  "C3D8H",   "C3D8HT", "C3D8I",   "C3D8IH", "C3D8P",
      "C3D8PH",   "C3D8PHT", "C3D8PT", "C3D8R",   "C3D8RH", "C3D8RHT", "C3D8RP", "C3D8RPH",
      "C3D8RPHT", "C3D8T",   "C3D8RT", "C3D8RPT", "DCC3D8", "DCC3D8E", "COH3D8"}},
    {20,
     "INSERT INTO HEXA20 VALUES (NULL, @MODEL, @ID, @N1, @N2, @N3, @N4, @N5, @N6, @N7, @N8, @N9, @N10, @N11, "
     "@N12, @N13, @N14, @N15, @N16, @N17, @N18, @N19, @N20, NULL)",
     {"AC3D20", "C3D20", "C3D20E", "C3D20H", "C3D20HT", "C3D20P", "C3D20PH", "C3D20R", "C3D20RE", "C3D20RH",
      "C3D20RHT", "C3D20RP", "C3D20RPH", "C3D20T", "C3D20RT", "DCC3D20", "DCC3D20E"}},
};

// Parameter numbers in the order the statement texts name them: @MODEL is 1, @ID is 2, @N1 is 3. A
// new text must keep that order, since the same data() serves all tables.
enum Column { kModel = 1, kId, kFirstNode };
constexpr size_t kReservedMembers = 1 << 16;

} // namespace

ElementInserter::ElementInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry) {
    // Each type name is tied to a pointer into inserts_, so the array has to stay in place for as
    // long as the map is used. emplace keeps the first entry: a name listed under two tables would
    // go to the earlier one.
    for (size_t table = 0; table < kTables; ++table) {
        inserts_[table] = prepare(kElementTables[table].sql);
        for (const char* type : kElementTables[table].types)
            elementTypeTable_.emplace(type, RowStep{&inserts_[table], kElementTables[table].nodes});
    }
    members_.reserve(kReservedMembers);
}

// Sets up the state that data() reads for each line. An unknown or absent TYPE= leaves
// rowStep_.insert null, so data() skips the lines of the card, and ELSET= is not looked at either.
void ElementInserter::begin(const IOption& option) {
    modelId_ = currentModelId(registry(), inserts_, option.parent());
    const char* type = option.parameter("TYPE");
    const auto found = type ? elementTypeTable_.find(type) : elementTypeTable_.end();
    if (found == elementTypeTable_.end())
        return;
    rowStep_ = found->second;
    if (const char* set = option.parameter("ELSET")) {
        collecting_ = true;
        setId_ = registry().setId(modelId_, set);
    }
}

// The line must hold the element number and all its nodes; a shorter one is dropped, and items
// beyond them are ignored. C3D4 has 4 nodes and so needs 5 items: the number goes to parameter 2,
// the nodes to 3 through 6.
void ElementInserter::data(const IOption& option) {
    if (!rowStep_.insert || option.itemCount(0) < rowStep_.nodes + 1)
        return;
    Statement& insert = *rowStep_.insert;
    const char* number = option.item(0, 0);
    insert.bindText(kId, number);
    for (size_t node = 0; node < rowStep_.nodes; ++node)
        insert.bindText(kFirstNode + static_cast<int>(node), option.item(0, node + 1));
    insert.insertRow();
    if (collecting_)
        members_.push_back(readInt32(number));
}

void ElementInserter::end() {
    // A card whose lines were all dropped has no members and writes no set row.
    if (collecting_ && !members_.empty())
        writeSetRow(db_, logger_, kElementSetRow, modelId_, setId_, members_);
    // begin() does not clear rowStep_ for an unknown type, so without this reset the next such
    // card would write into the table of the card before it.
    rowStep_ = {nullptr, 0};
    modelId_ = -1;
    setId_ = 0;
    collecting_ = false;
    // The vector keeps its reserved capacity for the next card.
    members_.clear();
    for (Statement& insert : inserts_)
        insert.clearBindings();
}

} // namespace plm::drv::abq
