// What the import tests share: a job whose loggers record, and a model database written by hand
// with the importer's schema, holding a small shell plate that imports cleanly.
#pragma once

#include <brtm/fem/IStep.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/drv/SqlMeshDriver.h>

#include <deck/Database.h>
#include <deck/Schema.h>
#include <deck/SetBlob.h>

#include <krLogger/ILogEvent.h>
#include <krLogger/ILogger.h>
#include <krParser/ICommand.h>
#include <krParser/IEnvironment.h>
#include <krParser/krParser.h>
#include <testkit/RecordingLogger.h>
#include <testkit/StandInProject.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace importtest {

using testkit::RecordingLogger;

using testkit::TestProject;

// The environment the program builds: installPath, projectDir and scratchDir at root level.
inline sys::IEnvironment* makeEnvironment(const std::string& installPath, const std::string& scratchDir) {
    const std::unique_ptr<ICommand> command(newCommand("ENVIRONMENT_SET", nullptr));
    command->addProperty(newStringProperty("installPath", installPath.c_str()));
    command->addProperty(newStringProperty("projectDir", scratchDir.c_str()));
    command->addProperty(newStringProperty("scratchDir", scratchDir.c_str()));
    sys::IEnvironment* environment = newEnvironmentFromCmd(nullptr);
    environment->apply(command.get());
    return environment;
}

// A model database with the 34 tables, filled by SQL text and set rows.
class ModelDatabaseFile {
public:
    explicit ModelDatabaseFile(std::string path) : path_(std::move(path)) {
        EXPECT_TRUE(plm::drv::abq::openWithoutTransaction(db_, path_));
        plm::drv::abq::createSchema(db_);
    }
    const std::string& path() const { return path_; }
    void sql(const std::string& text) { EXPECT_TRUE(db_.exec(text.c_str())) << text << ": " << db_.error(); }
    // An NSET or ELSET row of the sets id with the members as its blob.
    void set(const char* table, int setId, const std::vector<int32_t>& members) {
        const std::string text = std::string("INSERT INTO ") + table + " VALUES (NULL, NULL, @ID, @MEMBERS)";
        plm::drv::abq::Statement row(db_, text.c_str());
        row.bindInt(1, setId);
        const std::string blob = plm::drv::abq::setBlob(members);
        row.bindBlob(2, blob.data(), blob.size());
        EXPECT_TRUE(row.insertRow());
    }
    void name(char type, int id, const std::string& name) {
        sql("INSERT INTO NAMES VALUES (NULL, NULL, " + std::to_string(id) + ", '" + type + "', '" + name +
            "')");
    }
    void close() { db_.close(); }

private:
    std::string path_;
    plm::drv::abq::Database db_;
};

// Six nodes, two quads 11 and 12 in the element set PLATE with its shell preform (section 1), the
// node set GATE (nodes 1 and 4), and one step: viscosity 0.1, 2 bar at GATE, a native writer.
inline void writePlate(ModelDatabaseFile& db) {
    db.sql("INSERT INTO NODES VALUES (NULL, NULL, 1, 0, 0, 0, NULL), (NULL, NULL, 2, 1, 0, 0, NULL),"
           "(NULL, NULL, 3, 2, 0, 0, NULL), (NULL, NULL, 4, 0, 1, 0, NULL), (NULL, NULL, 5, 1, 1, 0, NULL),"
           "(NULL, NULL, 6, 2, 1, 0, NULL)");
    db.sql("INSERT INTO QUAD4 VALUES (NULL, NULL, 11, 1, 2, 5, 4, NULL, NULL, NULL, NULL),"
           "(NULL, NULL, 12, 2, 3, 6, 5, NULL, NULL, NULL, NULL)");
    db.set("NSET", 1, {1, 4});
    db.set("ELSET", 2, {11, 12});
    db.name('P', 1, "GATE");
    db.name('P', 2, "PLATE");
    db.name('S', 1, "PLATE");
    db.sql("INSERT INTO POROUS VALUES (NULL, NULL, 1, 'P', 0.004, 0.5, 1e-10, 1e-10, 0, NULL, NULL, NULL, "
           "NULL)");
    db.sql("INSERT INTO STEP VALUES (NULL, 1, 'K', NULL, 'PELMAR_RTM', NULL, NULL),"
           "(NULL, 1, 'L', NULL, 'Fill', NULL, NULL), (NULL, 1, 'R', 0.1, NULL, NULL, NULL),"
           "(NULL, 1, 'P', 200000, 'GATE', NULL, NULL), (NULL, 1, 'W', 25, 'NATIVE', NULL, NULL)");
}

// The plate database changed by the SQL texts, imported into a project of its own.
struct PlateCase {
    testkit::TempDir dir;
    TestProject project;
    bool imported = false;
};

inline std::unique_ptr<PlateCase> importPlate(const std::vector<std::string>& sql) {
    auto c = std::make_unique<PlateCase>();
    ModelDatabaseFile db(c->dir.file("model.bdk.db"));
    writePlate(db);
    for (const std::string& text : sql)
        db.sql(text);
    db.close();
    brtm::mesh::drv::SqlMeshDriver driver(&c->project, c->dir.file("model.bdk"), db.path());
    c->imported = driver.import();
    return c;
}

// A fresh directory with a model database; import() runs the reader on it for the deck model.bdk.
class ImportFixture : public testing::Test {
protected:
    ImportFixture() : db(dir.file("model.bdk.db")) {}

    bool import() {
        db.close();
        brtm::mesh::drv::SqlMeshDriver driver(&project, dir.file("model.bdk"), db.path());
        return driver.import();
    }
    RecordingLogger& log() { return project.solver(); }
    brtm::mesh::IMesh& mesh() { return *project.mesh(); }

    testkit::TempDir dir;
    ModelDatabaseFile db;
    TestProject project;
};

} // namespace importtest
