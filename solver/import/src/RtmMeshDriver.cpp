// The deck import driver: where the importer and the temporary database are, the importer run and
// the database read, and the removal of the database.
#include <brtm/IProject.h>
#include <brtm/PathHelpers.h>
#include <brtm/mesh/drv/RemoteSqlProcess.h>
#include <brtm/mesh/drv/RtmMeshDriver.h>
#include <brtm/mesh/drv/SqlMeshDriver.h>
#include <deck/InterruptCleanup.h>

#include <krLogger/krLogger.h>
#include <krParser/IEnvironment.h>
#include <krParser/IProperty.h>
#include <krSystem/Threads.h>

namespace brtm::mesh::drv {

namespace {

// The text of a string variable at the root of the job environment; empty when there is none.
std::string environmentText(IProject* project, const char* name) {
    sys::IEnvironment* environment = project->environment();
    IProperty* variable = environment ? environment->getValue(name, nullptr, nullptr) : nullptr;
    const void* value = variable && variable->getType() == DATA_KIND_STRING ? variable->value(0) : nullptr;
    return value ? static_cast<const char*>(value) : "";
}

// The directory and the name joined as they stand: the directory is one the program found
// (the current directory, the install root) and the name a Linux file name, so there is nothing to
// clean, and cleaning would turn a blank or a backslash of either into another path.
std::string joinAsGiven(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string databasePathFor(IProject* project, const std::string& deckPath) {
    const std::string name = fileNamePart(deckPath) + "." + std::to_string(krGetCurrentThreadId()) + ".bd~";
    return joinAsGiven(environmentText(project, "scratchDir"), name);
}

} // namespace

RtmMeshDriver::RtmMeshDriver(IProject* project, std::string deckPath)
    : project_(project),
      importerPath_(joinAsGiven(environmentText(project, "installPath"), "libs/linux64/deckImporter")),
      deckPath_(std::move(deckPath)), databasePath_(databasePathFor(project, deckPath_)) {
    database_ = std::make_unique<SqlMeshDriver>(project_, deckPath_, databasePath_);
}

RtmMeshDriver::~RtmMeshDriver() {
    databaseFile_.reset();
    database_.reset();
}

bool RtmMeshDriver::import() {
    ILogger* log = project_->getLogger("SOLVER");
    bool imported = false;
    {
        RemoteSqlImporter process(log, importerPath_, deckPath_, databasePath_);
        imported = process.run();
        databaseFile_ = process.takeDatabaseFile();
    }
    if (!imported) {
        log->logAndDispose(
            newEventFrm(2, "An error occurred importing the %s input deck %s.", format(), deckPath_.c_str()));
        return false;
    }
    return database_->import();
}

} // namespace brtm::mesh::drv
