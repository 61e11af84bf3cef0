// The model database import: the six table readers as concurrent tasks on one connection, in the
// order their id maps allow, then validation; the mesh goes to the project, then the steps.
#include "ModelDatabase.h"
#include "ModelReaders.h"
#include "StepImport.h"

#include <brtm/IProject.h>
#include <brtm/fem/IStep.h>
#include <brtm/mesh/MeshLookups.h>
#include <brtm/mesh/drv/SqlMeshDriver.h>
#include <deck/Database.h>

#include <krLogger/krLogger.h>

#include <exception>
#include <functional>
#include <future>

namespace brtm::mesh::drv {

namespace {

// A reader on a thread of its own. Whatever a reader throws ends it as a failed reader.
std::future<bool> startReader(ILogger& log, std::function<bool()> reader) {
    // The explicit launch policy makes the reader start at once on its own thread; a deferred one
    // would run only when its result is asked for. The log is captured by reference and must
    // outlive the thread.
    return std::async(std::launch::async, [&log, reader = std::move(reader)] {
        try {
            return reader();
        } catch (const std::exception& e) {
            log.logAndDispose(newEventFrm(2, "A reader of the input database failed (%s).", e.what()));
            return false;
        }
    });
}

} // namespace

// Returns null after a message if a reader or the validation fails. The maps and set lists live
// only for this call and link the readers: each map is filled by one reader and then used by those
// started after it has finished.
std::unique_ptr<Mesh> importMesh(ILogger& log, sqlite3* db) {
    auto mesh = std::make_unique<Mesh>();
    Mesh& m = *mesh;
    NodeMap nodes;
    SystemMap systems;
    SectionMap sections;
    ElementMap elements;
    SetList nodeSets, elementSets;
    const auto failed = [&log](const char* message) {
        log.logAndDispose(newEventStr(2, message));
        return nullptr;
    };
    try {
        // Declared after what the readers use: leaving early waits for every reader started.
        std::future<bool> a, b, c, d, e, f;
        // Nodes and systems need no map of another reader, so these two can run side by side.
        a = startReader(log, [&] { return readNodes(log, db, m, nodes); });
        b = startReader(log, [&] { return readSystems(log, db, m, systems); });
        // Sections look up systems, so the system map must be complete before their reader starts.
        if (!b.get())
            return failed("Failed to import systems from the input database.");
        c = startReader(log, [&] { return readSections(log, db, m, sections, systems); });
        // Elements and node sets both look up nodes. Waiting here means that neither sees a node
        // map that is still being filled.
        if (!a.get())
            return failed("Failed to import nodes from the input database.");
        d = startReader(log, [&] { return readElements(log, db, m, elements, nodes); });
        e = startReader(log, [&] { return readNodeSets(log, db, nodeSets, nodes); });
        // Element sets need the finished element map and the finished section map, hence both
        // waits before the last reader starts. The node sets may still be running then, as they
        // fill a list of their own.
        if (!d.get())
            return failed("Failed to import elements from the input database.");
        if (!c.get())
            return failed("Failed to import sections from the input database.");
        f = startReader(log, [&] { return readElementSets(log, db, elementSets, elements, sections); });
        // This result is fetched on its own line, so that it is collected even when the element
        // sets have failed and the condition below stops early.
        const bool nodeSetsRead = e.get();
        if (!f.get() || !nodeSetsRead)
            return failed("Failed to import nodes and element sets from the input database.");
    } catch (const std::exception& e) {
        log.logAndDispose(
            newEventFrm(2, "The readers of the input database could not be run (%s).", e.what()));
        return nullptr;
    }
    // By now every reader has finished, so the mesh and both lists are used by this thread alone.
    addSets(m, std::move(nodeSets), std::move(elementSets));
    if (!validateModel(log, db, sections, elements, nodes))
        return failed("Some issues have been found with the imported mesh.");
    compactNodeElementLists(m);
    return mesh;
}

SqlMeshDriver::SqlMeshDriver(IProject* project, std::string deckPath, std::string databasePath)
    : project_(project), deckPath_(std::move(deckPath)), databasePath_(std::move(databasePath)) {}

// The mesh is handed to the project before the steps are read, so it stays there when the step
// import fails. The steps are handed over only when all of them have been built; after a failure
// the ones already built are destroyed with the local list.
bool SqlMeshDriver::import() {
    ILogger* log = project_->getLogger("SOLVER");
    plm::drv::abq::Database db;
    if (!pathExists(databasePath_))
        log->logAndDispose(newEventFrm(2, "Cannot find input database '%s'.", databasePath_.c_str()));
    if (!pathExists(databasePath_) || !db.openShared(databasePath_)) {
        log->logAndDispose(newEventFrm(2, "Cannot open the input database '%s'.", databasePath_.c_str()));
        return false;
    }
    std::unique_ptr<Mesh> mesh = importMesh(*log, db.handle());
    if (!mesh) {
        log->logAndDispose(newEventStr(2, "Failed to import mesh."));
        return false;
    }
    // The reference is taken before release() empties the pointer, because the step import still
    // needs the mesh.
    Mesh& model = *mesh;
    project_->setMesh(mesh.release());
    std::vector<std::unique_ptr<fem::IStep>> steps;
    if (!importSteps(*this, *project_, db.handle(), model, steps)) {
        log->logAndDispose(newEventStr(2, "Failed to import solution step."));
        return false;
    }
    for (auto& step : steps)
        project_->addStep(step.release());
    return true;
}

} // namespace brtm::mesh::drv
