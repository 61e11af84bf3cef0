// The deck import of a run: the deck importer and the model database reader, through the import
// driver, which has removed the temporary database by the time this returns.
#include "Project.h"

#include <brtm/mesh/drv/RtmMeshDriver.h>

#include <fcntl.h>
#include <unistd.h>

namespace brtm {

bool Project::loadInputDeck() {
    ILogger* solver = getLogger("SOLVER");
    const int fd = ::open(deckPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        solver->logAndDispose(newEventFrm(2, "Unable to load input deck '%s'.", deckPath_.c_str()));
        return false;
    }
    ::close(fd);
    const bool imported = mesh::drv::RtmMeshDriver(this, deckPath_).import();
    if (!imported)
        solver->logAndDispose(newEventFrm(
            2, "One or more errors occured while importing the input deck '%s'.", deckPath_.c_str()));
    return imported;
}

} // namespace brtm
