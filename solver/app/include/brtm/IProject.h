// The job of one solver run as the deck import and the filling solvers see it: it owns the mesh, the
// environment and the steps, and gives loggers by name.
#pragma once

#include <cstddef>
#include <iosfwd>

class ILogger;

namespace sys {
class IEnvironment;
}

namespace brtm {

namespace mesh {
class IMesh;
}
namespace fem {
class IStep;
}

class IProject {
public:
    virtual ~IProject() = default;
    // Argument checks and set-up; messages go to out, as no logger exists yet.
    virtual bool init(std::ostream& out) = 0;
    virtual bool loadInputDeck() = 0;
    // Element volumes and preform usage, both always checked.
    virtual bool checkModel() = 0;
    // The step loop.
    virtual bool run() = 0;
    virtual ILogger* getLogger(const char* name) = 0;
    // Null before init.
    virtual sys::IEnvironment* environment() = 0;
    // Null before the import.
    virtual mesh::IMesh* mesh() = 0;
    // Deletes the mesh held so far and keeps the new one.
    virtual void setMesh(mesh::IMesh* mesh) = 0;
    // Appends the step, which the project then owns; always true.
    virtual bool addStep(fem::IStep* step) = 0;
    virtual size_t stepCount() = 0;
    // The i-th step in order of addition; i below stepCount() is the caller's duty.
    virtual fem::IStep* step(size_t i) = 0;
};

} // namespace brtm
