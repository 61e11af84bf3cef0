// The step import: one filling step per distinct step number of the STEP table, with its solver,
// viscosity, vacuum, saturation threshold, inlet gates, stop criteria and result writers.
#pragma once

#include <memory>
#include <vector>

struct sqlite3;

namespace brtm {
class IProject;
}
namespace brtm::fem {
class IStep;
}
namespace brtm::mesh {
class IMesh;
}

namespace brtm::mesh::drv {

class SqlMeshDriver;

// False, after the messages, when a step cannot be built or the database holds no step; the steps
// before a failing one stay in the list, later ones are not read.
bool importSteps(const SqlMeshDriver& driver, IProject& project, sqlite3* db, IMesh& mesh,
                 std::vector<std::unique_ptr<fem::IStep>>& steps);

} // namespace brtm::mesh::drv
