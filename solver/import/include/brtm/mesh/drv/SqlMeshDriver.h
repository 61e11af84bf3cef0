// The model database reader: six table readers on one connection build the mesh, which is
// validated and handed to the project; then the analysis steps are read and handed over too. The
// result files of the steps are named after the deck.
#pragma once

#include <brtm/mesh/drv/IMeshDriver.h>

#include <string>

namespace brtm {
class IProject;
}

namespace brtm::mesh::drv {

class SqlMeshDriver final : public IMeshDriver {
public:
    // The project is not owned.
    SqlMeshDriver(IProject* project, std::string deckPath, std::string databasePath);

    const char* format() const override { return "SQL"; }
    const char* inputPath() const override { return databasePath_.c_str(); }
    // Mesh, validation, then steps. A failed mesh leaves the project without a mesh; a failed step
    // import leaves it the new mesh and no steps.
    bool import() override;

    const std::string& deckPath() const { return deckPath_; }

private:
    IProject* project_;
    std::string deckPath_;
    std::string databasePath_;
};

} // namespace brtm::mesh::drv
