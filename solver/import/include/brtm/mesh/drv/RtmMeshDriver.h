// The deck import: the deck importer turns the BDK deck into a temporary model database below the
// scratch directory, the model database reader reads it, and the database is removed when the
// driver goes, on every path out.
#pragma once

#include <brtm/mesh/drv/IMeshDriver.h>

#include <memory>
#include <string>

namespace brtm {
class IProject;
}

namespace plm::drv::abq {
class TemporaryFile;
}

namespace brtm::mesh::drv {

class SqlMeshDriver;

class RtmMeshDriver final : public IMeshDriver {
public:
    // The importer below the environment's installPath, the database "<deck file>.<thread id>.bd~"
    // below its scratchDir. The project is not owned.
    RtmMeshDriver(IProject* project, std::string deckPath);
    // Removes the temporary database this run made, then the database driver.
    ~RtmMeshDriver() override;

    const char* format() const override { return "BDK"; }
    const char* inputPath() const override { return deckPath_.c_str(); }
    bool import() override;

    const std::string& importerPath() const { return importerPath_; }
    const std::string& databasePath() const { return databasePath_; }

private:
    IProject* project_;
    std::string importerPath_;
    std::unique_ptr<SqlMeshDriver> database_;
    std::string deckPath_;
    std::string databasePath_;
    std::unique_ptr<plm::drv::abq::TemporaryFile> databaseFile_;
};

} // namespace brtm::mesh::drv
