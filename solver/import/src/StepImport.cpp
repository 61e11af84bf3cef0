// The step import. The STEP rows of one step number are read in row order into a draft (viscosity
// table, inlet pressure tables, stop criteria, writer requests), which becomes an RtmStep with its
// filling solver once every row and gate has been accepted. A step that cannot be built ends the
// import; the steps after it are not read.
#include "StepImport.h"

#include <brtm/IProject.h>
#include <brtm/fem/AmplitudeTable.h>
#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/fem/cv/LevelSetRtmSolver.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISet.h>
#include <brtm/mesh/MeshLookups.h>
#include <brtm/mesh/drv/SqlMeshDriver.h>
#include <brtm/results/NativeResultWriter.h>
#include <brtm/results/TextResultWriters.h>

#include <deck/Database.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace brtm::mesh::drv {

namespace {

using plm::drv::abq::Statement;
using sys::equalsNoCase;

constexpr const char* kDefaultSolver = "CONTROLVOLUME";

enum class WriterKind { Native, Ascii, HyperMesh };

// A writer as the 'W' rows ask for it; made once all rows of the step are read, so that two rows on
// one file become one writer.
struct WriterRequest {
    // With frequency, timeInterval and fillInterval, 0 means that this control was not asked for.
    // At most one of the three is non-zero in a request.
    WriterKind kind;
    std::string path;
    int32_t mask;
    uint64_t frequency;
    double timeInterval;
    double fillInterval;
};

// One row of the option statement; NULL texts are null, NULL numbers 0.0.
struct StepRow {
    // The texts point into the current row of the statement and end with it, so whatever is kept
    // must be copied into the strings of the draft.
    const char* option;
    double value;
    const char* text;
    const char* dependency;
    double dependencyValue;
};

// The initial values are those of a step whose rows do not mention the option. There is none for
// the viscosity: an empty table makes checkDraft refuse the step.
struct StepDraft {
    int number = 0;
    std::string name;
    std::string solverKind = kDefaultSolver;
    double vacuum = 0.0;
    double threshold = 1.0;
    // Maps time to viscosity. A constant viscosity is a single entry at time 0.0.
    fem::AmplitudeTable viscosity;
    // Set names compared exactly, in byte order.
    std::map<std::string, fem::AmplitudeTable> pressures;
    std::vector<std::unique_ptr<fem::cv::ITerminator>> terminators;
    std::vector<WriterRequest> writers;
    std::vector<std::unique_ptr<fem::IBoundaryCondition>> conditions;
};

class StepImporter {
public:
    // The option statement is prepared once and run again for each step with another number bound,
    // which is why readRows must leave it reset.
    StepImporter(const SqlMeshDriver& driver, IProject& project, sqlite3* db, IMesh& mesh)
        : driver_(driver), project_(project), db_(db), mesh_(mesh), log_(*project.getLogger("SOLVER")),
          options_(db, "SELECT OPTION, VALUE_REAL, VALUE_TEXT, DEPENDENCY, DEPENDENCY_REAL FROM STEP WHERE "
                       "STEP=@ID ORDER BY ID;") {}

    bool run(std::vector<std::unique_ptr<fem::IStep>>& steps);

private:
    std::vector<int> stepNumbers() const;
    void readName(StepDraft& draft);
    bool readRows(StepDraft& draft);
    bool readRow(StepDraft& draft, const StepRow& row);
    bool checkDraft(const StepDraft& draft);
    std::unique_ptr<fem::IStep> buildStep(StepDraft& draft);

    bool checkSolverKind(const std::string& stepName, const char* kind);
    std::unique_ptr<fem::ISolver> createStepSolver(const std::string& kind, fem::cv::RtmStep* step);
    void createResultWriter(StepDraft& draft, const StepRow& row);
    void createTerminator(StepDraft& draft, const char* kind, double value);
    bool addViscosity(StepDraft& draft, double value, const char* dependency, double time);
    bool addInletPressure(StepDraft& draft, const char* set, double value, const char* dependency,
                          double time);
    bool createInletGates(StepDraft& draft);

    const SqlMeshDriver& driver_;
    IProject& project_;
    sqlite3* db_;
    IMesh& mesh_;
    ILogger& log_;
    Statement options_;
    // The user-defined names taken so far in this import, compared without regard to case.
    std::set<std::string, sys::NoCaseLess> usedNames_;
};

// Each step gets a fresh draft, so no option carries over from one step to the next. Finished
// steps are appended as they are built, and the first refusal returns at once. Without any step
// number the loop does not run and the result is false.
bool StepImporter::run(std::vector<std::unique_ptr<fem::IStep>>& steps) {
    for (const int number : stepNumbers()) {
        StepDraft draft;
        draft.number = number;
        readName(draft);
        if (!readRows(draft) || !checkDraft(draft))
            return false;
        // A gate that cannot be made fails the step, also when other gates could be.
        const bool gatesMade = createInletGates(draft);
        if (draft.conditions.empty())
            log_.logAndDispose(newEventFrm(
                2, "An error occurred creating STEP %d. No inlet gate defined in the step.", number));
        if (!gatesMade || draft.conditions.empty())
            return false;
        // A step without writers is accepted with a warning, unlike one without inlet gates.
        if (draft.writers.empty())
            log_.logAndDispose(newEventFrm(
                1, "No writer defined for STEP %d. No solution results will not be saved for this step.",
                number));
        std::unique_ptr<fem::IStep> step = buildStep(draft);
        if (!step)
            return false;
        steps.push_back(std::move(step));
    }
    return !steps.empty();
}

// The numbers are collected completely before any step is read, so this query is closed by the
// time the option statement runs.
std::vector<int> StepImporter::stepNumbers() const {
    std::vector<int> numbers;
    Statement query(db_, "SELECT DISTINCT(STEP) FROM STEP ORDER BY STEP;");
    while (query.step() == SQLITE_ROW)
        numbers.push_back(query.columnInt(0));
    return numbers;
}

void StepImporter::readName(StepDraft& draft) {
    Statement name(db_, "SELECT VALUE_TEXT FROM STEP WHERE STEP=@ID AND OPTION='L';");
    name.bindInt(1, draft.number);
    // The insertion doubles as the test for duplicates: it fails if an earlier step has the name.
    // With step 1 named "Fill" and step 2 named "FILL", the second becomes "STEP-2". A NULL text
    // is tested first, since it cannot be made into a string.
    if (name.step() == SQLITE_ROW)
        if (const char* text = name.columnText(0); text && usedNames_.insert(text).second)
            draft.name = text;
    if (draft.name.empty()) {
        log_.logAndDispose(
            newEventFrm(1,
                        "No user defined or duplicated NAME found for STEP definition number %d. "
                        "Ordinal step number will be used to refer to the step.",
                        draft.number));
        draft.name = "STEP-" + std::to_string(draft.number);
    }
}

// The first refused row ends the reading. The reset below runs in that case too, because the
// statement is shared by all steps and SQLite refuses to bind to one that is still in the middle
// of its rows.
bool StepImporter::readRows(StepDraft& draft) {
    bool ok = true;
    options_.bindInt(1, draft.number);
    while (ok && options_.step() == SQLITE_ROW) {
        const StepRow row{options_.columnText(0), options_.columnDouble(1), options_.columnText(2),
                          options_.columnText(3), options_.columnDouble(4)};
        ok = readRow(draft, row);
    }
    options_.reset();
    options_.clearBindings();
    return ok;
}

// Returns false only for rows that must fail the step, namely bad viscosities and bad inlet
// pressures. Problems with solvers, stop criteria, writers and flow rates give a warning and the
// import goes on. Letters not handled here, such as 'L' for the name that readName fetches, pass
// silently. For 'V' and 'H' the last row wins.
bool StepImporter::readRow(StepDraft& draft, const StepRow& row) {
    const auto is = [&row](const char* letter) { return sys::equalsNoCase(row.option, letter); };
    if (is("S")) {
        // An unknown kind leaves the draft as it is, so the solver of an earlier accepted row, or
        // else the default, stays in force.
        if (checkSolverKind(draft.name, row.text))
            draft.solverKind = row.text;
    } else if (is("R")) {
        return addViscosity(draft, row.value, row.dependency, row.dependencyValue);
    } else if (is("V")) {
        draft.vacuum = row.value;
    } else if (is("H")) {
        draft.threshold = row.value;
    } else if (is("T")) {
        createTerminator(draft, row.text, row.value);
    } else if (is("W")) {
        createResultWriter(draft, row);
    } else if (is("P")) {
        if (!row.text) {
            log_.logAndDispose(
                newEventFrm(2, "Cannot create inlet gate within STEP '%s'. The gate names no node set.",
                            draft.name.c_str()));
            return false;
        }
        return addInletPressure(draft, row.text, row.value, row.dependency, row.dependencyValue);
    } else if (is("F")) {
        log_.logAndDispose(
            newEventFrm(1,
                        "Flow rate inlet gates are not supported. The FLOWRATE gate of set '%s' "
                        "within STEP '%s' is ignored.",
                        row.text ? row.text : "", draft.name.c_str()));
    }
    return true;
}

// What the rows alone cannot refuse: a step needs a viscosity, and a threshold that a fill factor
// can reach.
bool StepImporter::checkDraft(const StepDraft& draft) {
    if (draft.viscosity.empty()) {
        log_.logAndDispose(newEventFrm(
            2, "An error occurred creating STEP '%s'. No resin viscosity has been defined for the step.",
            draft.name.c_str()));
        return false;
    }
    // Written as a negated range so that a NaN, for which every comparison is false, is refused as
    // well. 0 is refused and 1 is accepted.
    if (!(draft.threshold > 0.0 && draft.threshold <= 1.0)) {
        log_.logAndDispose(newEventFrm(
            2, "An error occurred creating STEP '%s'. The saturation threshold %g is out of the range (0,1].",
            draft.name.c_str(), draft.threshold));
        return false;
    }
    return true;
}

// Moves the stop criteria and the gates out of the draft, which must not be used for another step
// afterwards. The viscosity table and the writer requests are only read.
std::unique_ptr<fem::IStep> StepImporter::buildStep(StepDraft& draft) {
    auto step = std::make_unique<fem::cv::RtmStep>(&log_, draft.number, draft.name.c_str(), &mesh_,
                                                   draft.viscosity, draft.vacuum, draft.threshold);
    for (const WriterRequest& w : draft.writers) {
        std::unique_ptr<fem::drv::IResultWriter> writer;
        switch (w.kind) {
        case WriterKind::Native:
            writer = std::make_unique<fem::drv::NativeResultWriter>(w.path, w.mask, w.frequency,
                                                                    w.timeInterval, w.fillInterval);
            break;
        case WriterKind::Ascii:
            writer = std::make_unique<fem::drv::AsciiResWriter>(w.path, w.mask, w.frequency, w.timeInterval,
                                                                w.fillInterval);
            break;
        case WriterKind::HyperMesh:
            writer = std::make_unique<fem::drv::HmAsciiResWriter>(w.path, w.mask, w.frequency, w.timeInterval,
                                                                  w.fillInterval);
            break;
        }
        step->addWriter(std::move(writer));
    }
    for (auto& terminator : draft.terminators)
        step->addTerminator(std::move(terminator));
    for (auto& condition : draft.conditions)
        step->addBoundaryCondition(std::move(condition));
    // The solver gets a plain pointer to the step that will own it, so the step has to exist
    // first.
    step->setSolver(createStepSolver(draft.solverKind, step.get()));
    return step;
}

bool StepImporter::checkSolverKind(const std::string& stepName, const char* kind) {
    if (sys::equalsNoCase(kind, "CONTROLVOLUME") || sys::equalsNoCase(kind, "LEVELSET"))
        return true;
    log_.logAndDispose(
        newEventFrm(1,
                    "Solver '%s' is unknown or not supported within STEP '%s'. Default '%s' solver "
                    "will be used instead.",
                    kind ? kind : "", stepName.c_str(), kDefaultSolver));
    return false;
}

// Everything other than LEVELSET gives the control volume solver. The draft holds only the default
// or a kind that checkSolverKind has accepted, so no unknown name arrives here.
std::unique_ptr<fem::ISolver> StepImporter::createStepSolver(const std::string& kind,
                                                             fem::cv::RtmStep* step) {
    if (sys::equalsNoCase(kind, "LEVELSET"))
        return std::make_unique<fem::cv::LevelSetRtmSolver>(&project_, step);
    return std::make_unique<fem::cv::ControlVolumeRtmSolver>(&project_, step);
}

// Turns a 'W' row into a request whose file name is the deck path plus a suffix for the kind: for
// a deck path "part" these are "part.rtm", "part.res.txt" and "part.res.hm". A row without a kind
// means NATIVE. An unknown kind is dropped with a warning.
void StepImporter::createResultWriter(StepDraft& draft, const StepRow& row) {
    WriterRequest request{WriterKind::Native, driver_.deckPath(), 0, 1, 0.0, 0.0};
    if (!row.text || sys::equalsNoCase(row.text, "NATIVE")) {
        request.path += ".rtm";
    } else if (sys::equalsNoCase(row.text, "ASCII")) {
        request = {WriterKind::Ascii, driver_.deckPath() + ".res.txt", 0, 1, 0.0, 0.0};
    } else if (sys::equalsNoCase(row.text, "HYPERMESH")) {
        request = {WriterKind::HyperMesh, driver_.deckPath() + ".res.hm", 0, 1, 0.0, 0.0};
    } else {
        log_.logAndDispose(newEventFrm(1, "Writer '%s' of STEP '%s' is unknown and has been ignored.",
                                       row.text, draft.name.c_str()));
        return;
    }
    // The importer stores masks of 0 to 63; anything a 32-bit mask cannot hold selects nothing.
    request.mask = row.value >= INT32_MIN && row.value <= INT32_MAX ? static_cast<int32_t>(row.value) : 0;
    if (row.dependency) {
        // A named control replaces the default frequency of 1, so that is cleared first.
        // TIMEINTERVAL with 0.5 gives frequency 0 and time interval 0.5. A name that is none of
        // the three leaves all controls at 0.
        request.frequency = 0;
        if (sys::equalsNoCase(row.dependency, "FREQUENCY")) {
            // A negative or unreadable count switches the periodic frames off rather than wrapping round.
            constexpr double kLargest = 9007199254740992.0; // 2^53, exact in both types
            const double n = row.dependencyValue;
            // The negated test also catches NaN. It only warns; the value is brought into range
            // below.
            if (!(n >= 0.0 && n <= kLargest))
                log_.logAndDispose(
                    newEventFrm(1,
                                "Output FREQUENCY %g of writer '%s' within STEP '%s' is out of "
                                "range. Frames are written only when the step stops.",
                                n, row.text ? row.text : "NATIVE", draft.name.c_str()));
            // Clamping comes before the cast, because converting a double that the integer type
            // cannot hold is undefined. 2.7 becomes 2, while 0.4, -3 and NaN become 0, and 1e20
            // becomes 2^53.
            request.frequency = n >= 1.0 ? static_cast<uint64_t>(std::min(n, kLargest)) : 0;
        } else if (sys::equalsNoCase(row.dependency, "TIMEINTERVAL")) {
            request.timeInterval = row.dependencyValue;
        } else if (sys::equalsNoCase(row.dependency, "FILLINTERVAL")) {
            request.fillInterval = row.dependencyValue;
        }
    }
    // Each kind has its own suffix, so equal paths within a step also mean equal kinds, and one
    // writer can serve both requests.
    for (WriterRequest& earlier : draft.writers)
        if (earlier.path == request.path) {
            log_.logAndDispose(
                newEventFrm(1,
                            "Two or more writers within STEP '%s' write to '%s'. They are merged "
                            "into one, with the results of all and the output control of the "
                            "first.",
                            draft.name.c_str(), request.path.c_str()));
            // Only the masks are joined: a first request with mask 1 and frequency 10 and a second
            // with mask 4 and frequency 2 give mask 5 and frequency 10.
            earlier.mask |= request.mask;
            return;
        }
    draft.writers.push_back(std::move(request));
}

// A criterion that cannot be used is dropped with a warning and never fails the step. Several
// accepted ones may stand side by side, and buildStep passes them all on in row order.
void StepImporter::createTerminator(StepDraft& draft, const char* kind, double value) {
    const auto refuse = [&](const char* why) {
        log_.logAndDispose(newEventFrm(1, "Stop criterion '%s' (%g) within STEP '%s' has been ignored: %s.",
                                       kind ? kind : "", value, draft.name.c_str(), why));
    };
    if (sys::equalsNoCase(kind, "MaxIteration")) {
        // The negated comparison refuses NaN together with negative counts, before the cast below.
        if (!(value >= 0.0))
            return refuse("the iteration count must not be negative");
        // Beyond the largest count the loop can reach, the criterion never fires either way.
        constexpr double kLargest = 18446744073709549568.0; // the largest double below 2^64
        // Values from the limit upwards are replaced without a cast, since 2^64 and above do not
        // fit the integer type. Smaller ones lose their fraction: 100.7 becomes 100.
        const uint64_t limit = value >= kLargest ? UINT64_MAX : static_cast<uint64_t>(value);
        draft.terminators.push_back(std::make_unique<fem::cv::MaxIteration>(limit));
    } else if (sys::equalsNoCase(kind, "NodeFilled")) {
        // The range test must come before the cast to int, which is undefined for values outside
        // it. NaN fails both comparisons and is refused too.
        if (!(value >= INT_MIN && value <= INT_MAX))
            return refuse("the node id is out of range");
        // The row gives a node id, but the criterion works with the index of the node in the mesh.
        // A negative index means that the id was not found.
        const int node = findNodeIndex(mesh_, static_cast<int>(value));
        if (node < 0)
            return refuse("the node is not part of the model");
        draft.terminators.push_back(std::make_unique<fem::cv::NodeSaturated>(node));
    } else if (sys::equalsNoCase(kind, "ElapsedTime")) {
        draft.terminators.push_back(std::make_unique<fem::cv::ElapsedTime>(value));
    } else {
        refuse("the kind is unknown");
    }
}

// Adds one point to the viscosity table. Unlike a bad stop criterion, a bad or repeated value
// fails the whole step.
bool StepImporter::addViscosity(StepDraft& draft, double value, const char* dependency, double time) {
    // The first test refuses zero, negative values and NaN. Positive infinity passes it and needs
    // the second one.
    if (!(value > 0.0) || std::isinf(value)) {
        log_.logAndDispose(
            newEventFrm(2,
                        "An error occurred creating STEP '%s'. One or more provided resin viscosity "
                        "values are not properly defined or out of range (viscosity>0).",
                        draft.name.c_str()));
        return false;
    }
    // A row without a dependency is stored at time 0.0, whatever its time column says. A second
    // constant therefore collides with the first, as does a constant with a table value at time 0,
    // and the emplace below refuses both.
    const double key = dependency ? time : 0.0;
    if (!draft.viscosity.emplace(key, value).second) {
        log_.logAndDispose(
            newEventFrm(2,
                        "Wrong viscosity definition STEP '%s'. Either more viscosity values have "
                        "been provided at the same time instant or a constant viscosity has "
                        "multiple value definition. Please check viscosity entry data",
                        draft.name.c_str()));
        return false;
    }
    return true;
}

// Adds one pressure to the table of the named set. The only dependency accepted is "T", in either
// case; another one fails the step, as does a repeated time.
bool StepImporter::addInletPressure(StepDraft& draft, const char* set, double value, const char* dependency,
                                    double time) {
    if (dependency && !sys::equalsNoCase(dependency, "T")) {
        log_.logAndDispose(newEventFrm(2, "Unable to process inlet pressure for set '%s' within STEP '%s'",
                                       set, draft.name.c_str()));
        return false;
    }
    if (dependency) {
        // The index operator makes the table on the first value for a set, and emplace does not
        // overwrite. Values at times 0 and 10 give two entries; a second value at time 10 is
        // refused.
        if (!draft.pressures[set].emplace(time, value).second) {
            log_.logAndDispose(
                newEventFrm(2,
                            "Set '%s' has a time dependent pressure history within STEP '%s' but "
                            "two or more values have been provided for the same time instant. "
                            "Please check history data.",
                            set, draft.name.c_str()));
            return false;
        }
        return true;
    }
    // Whether the table is new tells whether the set has had a pressure before. A repeated
    // constant is allowed here, unlike a repeated time: constants of 2 and then 3 give a warning
    // and one entry, 3 at time 0.0.
    const auto [table, made] = draft.pressures.try_emplace(set);
    if (!made)
        log_.logAndDispose(
            newEventFrm(1,
                        "Set '%s' has been used to set two or more inlet pressures within STEP "
                        "'%s'.Last provided value will superseed previous ones.",
                        set, draft.name.c_str()));
    table->second[0.0] = value;
    return true;
}

// Makes one boundary condition for each set with a pressure, in byte order of the set names. It
// stops at the first set that is missing or has no nodes. Gates made before that stay in the
// draft, so the caller has to look at the result and not only at whether there are any.
bool StepImporter::createInletGates(StepDraft& draft) {
    const char* stepName = draft.name.c_str();
    for (const auto& [setName, table] : draft.pressures) {
        const ISet* set = mesh_.findSet(setName.c_str());
        if (!set) {
            log_.logAndDispose(
                newEventFrm(2, "Cannot create inlet gate within STEP '%s'. Node set '%s' is not defined.",
                            stepName, setName.c_str()));
            return false;
        }
        if (set->nodeCount() == 0) {
            log_.logAndDispose(newEventFrm(
                2, "Cannot create inlet gate within STEP '%s'. Node set '%s' does not contain any node.",
                stepName, setName.c_str()));
            return false;
        }
        if (table.empty()) {
            log_.logAndDispose(newEventFrm(
                2, "Cannot create inlet gate within STEP '%s' for set '%s'. No pressure values provided.",
                stepName, setName.c_str()));
            return false;
        }
        // The conditions address nodes by their index in the mesh, not by their id, so the members
        // of the set are translated here.
        std::vector<int> indices;
        indices.reserve(set->nodeCount());
        for (std::size_t i = 0; i < set->nodeCount(); ++i)
            indices.push_back(set->node(i)->index());
        fem::DegreesOfFreedom nodes(std::move(indices));
        // One entry means a constant pressure, whatever its time: a table holding only 5 at time
        // 20 acts with 5 as a uniform condition. Two or more entries keep the whole table and its
        // times.
        if (table.size() == 1)
            draft.conditions.push_back(
                std::make_unique<fem::UniformBoundaryCondition>(std::move(nodes), table.begin()->second));
        else
            draft.conditions.push_back(
                std::make_unique<fem::VariableBoundaryCondition>(table, std::move(nodes)));
    }
    return true;
}

} // namespace

// The importer exists for this one call, so its prepared statement and its list of used names end
// with it. The finished steps belong to the caller's list.
bool importSteps(const SqlMeshDriver& driver, IProject& project, sqlite3* db, IMesh& mesh,
                 std::vector<std::unique_ptr<fem::IStep>>& steps) {
    return StepImporter(driver, project, db, mesh).run(steps);
}

} // namespace brtm::mesh::drv
