// The deck import and the step loop of a run.
#include "Project.h"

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
    solver->logAndDispose(newEventStr(2, "This build of fillSolver cannot import decks yet."));
    solver->logAndDispose(
        newEventFrm(2, "One or more errors occured while importing the input deck '%s'.", deckPath_.c_str()));
    return false;
}

} // namespace brtm
