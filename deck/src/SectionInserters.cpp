// Solid and shell section cards into SOLID, SHELL, COMPOSITE and LAMINATE.
#include "SectionInserters.h"
#include "ModelContext.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>
#include <deck/SectionCards.h>
#include <krSystem/NoCase.h>

#include <krSystem/ILongAtom.h>

#include <sqlite3.h>

namespace plm::drv::abq {

// Writes section cards as rows through statements that are prepared once and reused for every
// card. A card must pass through begin, data and end in that order: begin binds the ids and
// decides what the card stores, data inserts the rows that depend on its lines, and end clears the
// bindings and state so that nothing leaks into the next card. The composite case differs, as its
// COMPOSITE row waits until end, when the plies it sums up are in LAMINATE.
SolidSectionInserter::SolidSectionInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry),
      insert_(prepare("INSERT INTO SOLID VALUES (NULL, @MODEL, @ID, @MATERIAL, @SYSTEM)")) {}

// Without MATERIAL= (a composite solid section) nothing is written; ORIENTATION= and OFFSET= of a
// solid section are not kept.
void SolidSectionInserter::begin(const IOption& option) {
    solidRow_ = false;
    const int32_t modelId = currentModelId(registry(), insert_, option.parent());
    const char* set = option.parameter("ELSET");
    if (!set)
        return;
    const int32_t sectionId = registry().sectionId(modelId, set);
    if (const char* material = option.parameter("MATERIAL")) {
        // Parameters 2 and 3 are @ID and @MATERIAL; @SYSTEM is never bound here, so SYSTEM stays
        // NULL.
        insert_.bindInt(2, sectionId);
        insert_.bindInt(3, registry().materialId(material));
        solidRow_ = true;
    }
}

void SolidSectionInserter::data(const IOption&) {
    if (solidRow_)
        insert_.insertRow();
}

void SolidSectionInserter::end() {
    solidRow_ = false;
    // SQLite keeps bound values after a statement has run, so without this a later card would
    // inherit them.
    insert_.clearBindings();
}

namespace {
// The values are SQLite's parameter numbers, which count from 1 in the order of the placeholders;
// they must follow the statements prepared in the ShellSectionInserter constructor.
enum ShellColumn { kShellModel = 1, kShellId, kShellThickness, kShellMaterial, kShellOffset, kShellSystem };
enum CompositeColumn {
    kCompositeId = 1,
    kCompositeModel,
    kCompositeUid,
    kCompositeType,
    kCompositeOffset,
    kCompositeSystem
};
enum LaminateColumn { kLaminateId = 1, kPly, kPlyMaterial, kPlyThickness, kPlyOrientation };
constexpr size_t kPlyItems = 4;
} // namespace

// Gives the offset as a fraction of the thickness: SPOS on a thickness of 2 makes an offset of 1.
// A missing OFFSET= gives 0, which the callers treat as no offset to store.
double shellOffsetFactor(const char* offset) {
    if (!offset)
        return 0.0;
    if (sys::equalsNoCase(offset, "SPOS"))
        return 0.5;
    if (sys::equalsNoCase(offset, "SNEG"))
        return -0.5;
    return readDouble(offset);
}

// A line of fewer than four items ends the plies; those before it are kept.
size_t shellPlyLines(const IOption& option) {
    // Lines of 4, 4, 3 and 4 items give 2, as the count stops at the third line and never reaches
    // the fourth.
    size_t lines = 0;
    while (lines < option.lineCount() && option.itemCount(lines) >= kPlyItems)
        ++lines;
    return lines;
}

ShellSectionInserter::ShellSectionInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry),
      shell_(
          prepare("INSERT INTO SHELL VALUES (NULL, @MODEL, @ID, @THICKNESS, @MATERIAL, @OFFSET, @SYSTEM)")),
      composite_(prepare("INSERT INTO COMPOSITE VALUES (@ID, @MODEL, @UID, @TYPE, @OFFSET, @SYSTEM)")),
      laminate_(prepare("INSERT INTO LAMINATE VALUES (@ID, @PLY, @MATERIAL, @THICKNESS, @ORIENTATION)")),
      thicknessSum_(prepare("SELECT SUM(THICKNESS) FROM LAMINATE WHERE ID=?1 GROUP BY ID")) {}

// Chooses what data will do through step_. MATERIAL= is tested first, so a card that has both
// MATERIAL= and COMPOSITE is stored as a plain shell.
void ShellSectionInserter::begin(const IOption& option) {
    step_ = DataStep::none;
    modelId_ = currentModelId(registry(), shell_, option.parent());
    if (modelId_ >= 1)
        composite_.bindInt(kCompositeModel, modelId_);
    // Leaving here keeps step_ at none and compositePending_ false, so data and end write nothing
    // for a card without a set.
    const char* set = option.parameter("ELSET");
    if (!set)
        return;
    offsetFactor_ = shellOffsetFactor(option.parameter("OFFSET"));
    const int32_t sectionId = registry().sectionId(modelId_, set);
    if (const char* orientation = option.parameter("ORIENTATION")) {
        const int32_t systemId = registry().systemId(modelId_, orientation);
        // Bound to both statements because the kind of card is not decided yet; end clears the one
        // that goes unused.
        shell_.bindInt(kShellSystem, systemId);
        composite_.bindInt(kCompositeSystem, systemId);
    }
    if (const char* material = option.parameter("MATERIAL")) {
        shell_.bindInt(kShellId, sectionId);
        shell_.bindInt(kShellMaterial, registry().materialId(material));
        step_ = DataStep::shellRow;
    } else if (option.parameter("COMPOSITE")) {
        // A fresh id links the COMPOSITE row with its LAMINATE rows, while the section id of the
        // set goes into the UID column.
        compositeId_ = krNextUniqueID();
        composite_.bindInt(kCompositeId, compositeId_);
        composite_.bindInt(kCompositeUid, sectionId);
        composite_.bindText(kCompositeType, option.parameter("SYMMETRIC") ? "S" : "F");
        laminate_.bindInt(kLaminateId, compositeId_);
        step_ = DataStep::plies;
        compositePending_ = true;
    }
}

void ShellSectionInserter::data(const IOption& option) {
    if (step_ == DataStep::shellRow)
        insertShell(option);
    else if (step_ == DataStep::plies)
        insertPlies(option);
}

void ShellSectionInserter::insertShell(const IOption& option) {
    // Exactly one data line is accepted; a card with none or several gets no SHELL row.
    if (option.lineCount() != 1 || option.itemCount(0) < 1)
        return;
    const double thickness = readDouble(option.item(0, 0));
    shell_.bindDouble(kShellThickness, thickness);
    // With SNEG and a thickness of 2 this stores -1; a factor of 0 leaves the parameter unbound,
    // hence NULL.
    if (offsetFactor_ != 0.0)
        shell_.bindDouble(kShellOffset, offsetFactor_ * thickness);
    shell_.insertRow();
}

// Line i is ply i: thickness, integration points (not kept), material, orientation angle.
void ShellSectionInserter::insertPlies(const IOption& option) {
    const size_t plies = shellPlyLines(option);
    // Without a usable ply, end must not write a COMPOSITE row that has no laminate.
    if (plies == 0) {
        compositePending_ = false;
        return;
    }
    for (size_t line = 0; line < plies; ++line) {
        laminate_.bindInt(kPly, static_cast<int32_t>(line + 1));
        laminate_.bindInt(kPlyMaterial, registry().materialId(option.item(line, 2)));
        laminate_.bindText(kPlyThickness, option.item(line, 0));
        laminate_.bindText(kPlyOrientation, option.item(line, 3));
        laminate_.insertRow();
    }
}

// Must run after the plies are inserted, because the offset is taken from their total thickness:
// plies of 0.2, 0.3 and 0.5 with SNEG give -0.5.
void ShellSectionInserter::insertComposite() {
    if (offsetFactor_ != 0.0) {
        thicknessSum_.bindInt(1, compositeId_);
        // NaN binds as NULL.
        if (thicknessSum_.step() == SQLITE_ROW)
            composite_.bindDouble(kCompositeOffset, thicknessSum_.columnDouble(0) * offsetFactor_);
        // Ends the read, so that the statement can be bound and stepped again for the next
        // composite.
        thicknessSum_.reset();
        thicknessSum_.clearBindings();
    }
    composite_.insertRow();
}

void ShellSectionInserter::end() {
    // Comes before the clearing below, since the row still needs the bindings made in begin,
    // compositeId_ and offsetFactor_.
    if (compositePending_)
        insertComposite();
    shell_.clearBindings();
    composite_.clearBindings();
    laminate_.clearBindings();
    compositePending_ = false;
    step_ = DataStep::none;
    modelId_ = -1;
    offsetFactor_ = 0.0;
}

} // namespace plm::drv::abq
