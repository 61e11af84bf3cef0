// The model database reader on databases written by hand: what it builds from the rows, the
// refusals of the readers and of the validation with their messages, and the set rules.
#include "ImportTestSupport.h"

#include <brtm/mesh/IElement.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISection.h>
#include <brtm/mesh/ISet.h>
#include <brtm/mesh/ISystem.h>

#include <gtest/gtest.h>

namespace {

using namespace importtest;

class ModelReader : public ImportFixture {
protected:
    // Joins the level 2 messages, one to a line, for the output of a failed assertion. The cast is
    // needed because log() is not a const method.
    std::string errors() const {
        std::string all;
        for (const auto& text : const_cast<ModelReader*>(this)->log().texts(2))
            all += text + "\n";
        return all;
    }
};

// Follows the plain plate from its rows to the finished project. The tests after it change this
// plate, so a failure here points at the common base and not at their own change.
TEST_F(ModelReader, BuildsTheMeshSetsSectionAndStepOfThePlate) {
    writePlate(db);
    ASSERT_TRUE(import()) << errors();
    EXPECT_TRUE(log().texts(2).empty());
    ASSERT_EQ(mesh().nodeCount(), 6u);
    ASSERT_EQ(mesh().elementCount(), 2u);
    ASSERT_EQ(mesh().sectionCount(), 1u);
    // The plate's node ids 1 to 6 are in row order, so each id is its index plus one.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(mesh().node(i)->id(), int(i) + 1);
        EXPECT_EQ(mesh().node(i)->index(), int(i));
    }
    // Index 1 is node 2, a corner of both quads: 11 is 1, 2, 5, 4 and 12 is 2, 3, 6, 5.
    EXPECT_EQ(mesh().node(1)->elementCount(), 2u);
    // Index 4 is node 5, which lies at (1, 1, 0).
    EXPECT_EQ(mesh().node(4)->x(), 1.0);
    const brtm::mesh::IElement& second = *mesh().element(1);
    EXPECT_EQ(second.id(), 12);
    EXPECT_EQ(second.kind(), brtm::mesh::kQuad4);
    // Corners count from 0, so corner 2 of element 12 is the third of 2, 3, 6, 5.
    EXPECT_EQ(second.node(2)->id(), 6);
    EXPECT_EQ(second.section(), mesh().section(0));
    EXPECT_EQ(mesh().section(0)->kind(), brtm::mesh::kShellSection);
    EXPECT_EQ(mesh().section(0)->thickness(), 0.004);
    // The plate's SYSTEM is NULL. That is accepted because KXX equals KYY and KXY is 0, so the
    // preform needs no orientation.
    EXPECT_EQ(mesh().section(0)->system(), nullptr);
    // The set is stored as GATE, so this also checks that the lookup ignores case.
    const brtm::mesh::ISet* gate = mesh().findSet("gate");
    ASSERT_TRUE(gate);
    ASSERT_EQ(gate->nodeCount(), 2u);
    EXPECT_EQ(gate->node(1)->id(), 4);
    ASSERT_TRUE(mesh().findSet("PLATE"));
    EXPECT_EQ(mesh().findSet("PLATE")->elementCount(), 2u);
    ASSERT_EQ(project.stepCount(), 1u);
    EXPECT_STREQ(project.step(0)->name(), "Fill");
}

// The triangle is inserted after the quads and has the highest id, yet it gets index 0, because
// indices follow the order in which the element tables are read.
TEST_F(ModelReader, NumbersTrianglesBeforeQuadrilaterals) {
    writePlate(db);
    db.sql("INSERT INTO TRIA3 VALUES (NULL, NULL, 30, 1, 5, 4, NULL, NULL, NULL, NULL)");
    // A second row for set 2, merged with the plate's own. It puts the triangle in PLATE and so
    // gives it the preform section, without which validation would refuse element 30.
    db.set("ELSET", 2, {30});
    ASSERT_TRUE(import()) << errors();
    ASSERT_EQ(mesh().elementCount(), 3u);
    EXPECT_EQ(mesh().element(0)->id(), 30);
    EXPECT_EQ(mesh().element(0)->kind(), brtm::mesh::kTria3);
    EXPECT_EQ(mesh().element(1)->id(), 11);
    EXPECT_EQ(mesh().element(2)->index(), 2);
    EXPECT_EQ(mesh().findSet("PLATE")->elementCount(), 3u);
}

// Neither missing table stops the mesh. Without SYSTEMS there are no orientations to read, and
// without NSET there is no GATE, so the import fails only when the step looks for its inlet.
TEST_F(ModelReader, ReadsADatabaseWithoutSystemsOrNodeSetsAsOneWithout) {
    writePlate(db);
    db.sql("DROP TABLE SYSTEMS");
    db.sql("DROP TABLE NSET");
    EXPECT_FALSE(import());
    // Asserted before mesh() is used, since that helper dereferences the pointer.
    ASSERT_TRUE(project.mesh()) << "the mesh was read; the step found no gate";
    EXPECT_EQ(mesh().findSet("GATE"), nullptr);
    EXPECT_TRUE(
        log().contains(2, "Cannot create inlet gate within STEP 'Fill'. Node set 'GATE' is not defined."));
    EXPECT_TRUE(log().contains(2, "Failed to import solution step."));
}

// One fault: the SQL that puts it into a fresh plate and the messages it must cause.
struct Refusal {
    const char* what;
    std::vector<std::string> sql;
    std::vector<std::string> errors; // the level 2 messages, in order
};

// The messages run from the specific cause to the general failure. KXY = 2e-10 beside KXX = KYY =
// 1e-10 gives the eigenvalues 3e-10 and -1e-10. The points of the system along the shell normal
// give n = x cross z = -y and a first axis -y cross x = z, which is the normal of the flat plate.
// Faults that both quads share are expected for element 11 alone.
const Refusal kRefusals[] = {
    {"no nodes",
     {"DELETE FROM NODES"},
     {"No nodes defined in the input database.", "Failed to import nodes from the input database.",
      "Failed to import mesh."}},
    {"no elements",
     {"DELETE FROM QUAD4"},
     {"No element defined in the input database.\n", "Failed to import elements from the input database.",
      "Failed to import mesh."}},
    {"no preform",
     {"DELETE FROM POROUS"},
     {"No preform sections defined in the input database.",
      "Failed to import sections from the input database.", "Failed to import mesh."}},
    {"unknown orientation",
     {"UPDATE POROUS SET SYSTEM = 5"},
     {"An error occurred while parsing Preform Section 1. User defined orientation system is unknown.",
      "Failed to import sections from the input database.", "Failed to import mesh."}},
    {"collinear orientation points",
     {"INSERT INTO SYSTEMS VALUES (NULL, NULL, 5, 'R', 0, 0, 0, 1, 1, 1, 2, 2, 2, NULL)"},
     {"Coordinate system 5 is not defined: its three points lie on one line.",
      "Failed to import systems from the input database.", "Failed to import mesh."}},
    {"element on a node that is not defined",
     {"UPDATE QUAD4 SET N3 = 99 WHERE USER_ID = 12"},
     {"Element 12 refers to node 99, which is not defined in the input database.",
      "Failed to import elements from the input database.", "Failed to import mesh."}},
    {"solid preform on shells",
     {"UPDATE POROUS SET KIND = 'S'"},
     {"Failed to assign SOLID PREFORM to 2 elements of set 'PLATE'. Elements and section kinds are not "
      "compatible. ",
      "Failed to import nodes and element sets from the input database.", "Failed to import mesh."}},
    {"negative permeability eigenvalue",
     {"UPDATE POROUS SET KXY = 2e-10"},
     {"Permeability tensor of SHELL preform 'PLATE' is not positive defined. Please check provided "
      "permeability "
      "values.",
      "Some issues have been found with the imported mesh.", "Failed to import mesh."}},
    {"volume fraction above 1",
     {"UPDATE POROUS SET VF = 1.5"},
     {"Volume fraction of preform 'PLATE' is out of the range [0,1].",
      "Some issues have been found with the imported mesh.", "Failed to import mesh."}},
    {"anisotropic preform without orientation",
     {"UPDATE POROUS SET KYY = 2e-10"},
     {"Preform 'PLATE' is not isotropic and has no material coordinate system assigned.",
      "Some issues have been found with the imported mesh.", "Failed to import mesh."}},
    {"shell of no thickness",
     {"UPDATE POROUS SET THICKNESS = 0"},
     {"Element 11 has an invalid section. Shell thickness must be positive.",
      "Some issues have been found with the imported mesh.", "Failed to import mesh."}},
    {"no element set table",
     {"DROP TABLE ELSET"},
     {"Element 11 has no section assigned.", "Some issues have been found with the imported mesh.",
      "Failed to import mesh."}},
    {"element set without a preform of its name",
     {"DELETE FROM NAMES WHERE TYPE = 'S'"},
     {"Element 11 has no section assigned.", "Some issues have been found with the imported mesh.",
      "Failed to import mesh."}},
    {"material x axis along the shell normal",
     {"INSERT INTO SYSTEMS VALUES (NULL, NULL, 5, 'R', 0, 0, 0, 1, 0, 0, 0, 0, 1, NULL)",
      "UPDATE POROUS SET SYSTEM = 5"},
     {"Element 11 has an invalid material coordinate system assigned. X axis is perpendicular to the shell "
      "plane.",
      "Some issues have been found with the imported mesh.", "Failed to import mesh."}},
    {"detached node",
     {"INSERT INTO NODES VALUES (NULL, NULL, 7, 5, 5, 0, NULL)"},
     {"Node 7 is detached.", "Some issues have been found with the imported mesh.",
      "Failed to import mesh."}},
};

// Each case has its own directory, database and project, so no message or mesh carries over to the
// next.
TEST(ModelReaderRefusals, RefuseFaultyModelsWithTheirMessages) {
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.what);
        const auto run = importPlate(c.sql);
        EXPECT_FALSE(run->imported);
        // The whole list is compared, so an extra message or a changed order fails as well.
        EXPECT_EQ(run->project.solver().texts(2), c.errors);
        // A refused model must leave nothing behind in the project, neither a partial mesh nor a
        // step.
        EXPECT_EQ(run->project.mesh(), nullptr);
        EXPECT_EQ(run->project.stepCount(), 0u);
    }
}

// Both products are 7.31025e-21, so the exact eigenvalues are 0 and the trace, 3.1065e-10. The
// validation has to tolerate the tiny negative value while still refusing a truly negative one, as
// in the refusal cases.
TEST_F(ModelReader, AcceptsASemiDefiniteTensorOnTheGlobalSystem) {
    writePlate(db);
    // KXX KYY = KXY^2: the eigenvalue 0 comes out as -6e-27 from rounding.
    db.sql("UPDATE POROUS SET KXX = 2.8500000000000005e-10, KXY = 8.5500000000000015e-11, KYY = 2.565e-11, "
           "SYSTEM = 9");
    // System 9 has no SYSTEMS row, so only this name leads to the global system. The mixed case
    // checks that the comparison ignores case.
    db.name('C', 9, "Global");
    ASSERT_TRUE(import()) << errors();
    EXPECT_EQ(mesh().section(0)->system(), mesh().globalSystem());
}

// The counterpart of the refused axis along the shell normal: here C lies on y, so the first axis
// stays in the plane of the plate.
TEST_F(ModelReader, AcceptsAMaterialAxisInTheShellPlane) {
    writePlate(db);
    db.sql("INSERT INTO SYSTEMS VALUES (NULL, NULL, 5, 'R', 0, 0, 0, 1, 0, 0, 0, 1, 0, NULL)");
    // KYY now differs from KXX, which makes the orientation necessary. The lower case kind must
    // still give a shell section.
    db.sql("UPDATE POROUS SET SYSTEM = 5, KYY = 3e-10, KIND = 'p'");
    ASSERT_TRUE(import()) << errors();
    double a[3], b[3];
    mesh().section(0)->system()->axisA(a);
    mesh().section(0)->system()->axisB(b);
    EXPECT_EQ(mesh().section(0)->kind(), brtm::mesh::kShellSection);
    // n = (B - A) x (C - A) = z; first axis n x (B - A) = y, second axis n.
    EXPECT_DOUBLE_EQ(a[1], 1.0);
    EXPECT_DOUBLE_EQ(b[2], 1.0);
}

// A fraction of exactly 1 is accepted with a level 1 message, while 1.5 in the refusal cases stops
// the import.
TEST_F(ModelReader, WarnsAboutAVolumeFractionAtItsBound) {
    writePlate(db);
    db.sql("UPDATE POROUS SET VF = 1");
    ASSERT_TRUE(import()) << errors();
    EXPECT_TRUE(log().contains(
        1, "Volume fraction of preform 'PLATE' is at the bound of the physical validity range (0,1)."));
}

// One POROUS row for a solid block. The text is placed between the section id and the closing
// NULL, which is the SYSTEM column, so no case has an orientation.
struct SolidCase {
    const char* porous; // KIND and the permeabilities KXX, KYY, KXY, KZZ, KXZ, KYZ
    const char* error;  // empty when accepted
};

// The third tensor has the eigenvalues 1.5, 0.5 and 1, so it is positive but not isotropic and
// fails only for want of a system. The fourth has KZZ = -1 and fails on its sign.
TEST_F(ModelReader, JudgesSolidPreformTensors) {
    const SolidCase cases[] = {
        {"'S', NULL, 0.5, 1, 1, 0, 1, 0, 0", ""},
        {"'X', NULL, 0.5, 1, 1, 0, 1, 0, 0", ""}, // any kind but P is solid
        {"'S', NULL, 0.5, 1, 1, 0.5, 1, 0, 0",
         "Preform 'BLOCK' is not isotropic and has no material coordinate "
         "system assigned."},
        {"'S', NULL, 0.5, 1, 1, 0, -1, 0, 0", "Permeability tensor of SOLID preform 'BLOCK' is not positive "
                                              "defined. Please check provided permeability values."},
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(c.porous);
        // Each case uses a database and project of its own in place of those of the fixture, so
        // the messages of one tensor cannot satisfy the check of another.
        testkit::TempDir caseDir;
        ModelDatabaseFile caseDb(caseDir.file("block.db"));
        // The corners of a unit cube, which the single HEXA8 row uses in order.
        caseDb.sql(
            "INSERT INTO NODES VALUES (NULL, NULL, 1, 0, 0, 0, NULL), (NULL, NULL, 2, 1, 0, 0, NULL),"
            "(NULL, NULL, 3, 1, 1, 0, NULL), (NULL, NULL, 4, 0, 1, 0, NULL), (NULL, NULL, 5, 0, 0, 1, NULL),"
            "(NULL, NULL, 6, 1, 0, 1, NULL), (NULL, NULL, 7, 1, 1, 1, NULL), (NULL, NULL, 8, 0, 1, 1, NULL)");
        caseDb.sql("INSERT INTO HEXA8 VALUES (NULL, NULL, 1, 1, 2, 3, 4, 5, 6, 7, 8, NULL)");
        caseDb.set("ELSET", 1, {1});
        // The element set and the section both have to be called BLOCK, because a preform reaches
        // its elements through the shared name.
        caseDb.name('P', 1, "BLOCK");
        caseDb.name('S', 1, "BLOCK");
        caseDb.sql(std::string("INSERT INTO POROUS VALUES (NULL, NULL, 1, ") + c.porous + ", NULL)");
        caseDb.close();
        TestProject caseProject;
        brtm::mesh::drv::SqlMeshDriver driver(&caseProject, caseDir.file("block.bdk"), caseDb.path());
        driver.import(); // no step: the import fails after the mesh when the mesh is accepted
        // An empty text marks an accepted tensor. The outcome is judged by whether the project
        // holds a mesh, as the result of import() is false either way.
        if (*c.error) {
            EXPECT_TRUE(caseProject.solver().contains(2, c.error));
            EXPECT_EQ(caseProject.mesh(), nullptr);
        } else {
            ASSERT_TRUE(caseProject.mesh());
            EXPECT_EQ(caseProject.mesh()->section(0)->kind(), brtm::mesh::kSolidSection);
            EXPECT_EQ(caseProject.mesh()->element(0)->section(), caseProject.mesh()->section(0));
        }
    }
}

// -- Sets: rows of one name are merged, a node set and an element set of one name share one set --

TEST_F(ModelReader, MergesTheRowsOfOneSetInRowOrder) {
    writePlate(db);
    // Removes the plate's own row, so that the two rows below are the only source of the set.
    db.sql("DELETE FROM NSET");
    db.set("NSET", 1, {4});
    db.set("NSET", 1, {1, 4});
    ASSERT_TRUE(import()) << errors();
    const brtm::mesh::ISet* gate = mesh().findSet("GATE");
    ASSERT_TRUE(gate);
    // The rows {4} and {1, 4} give 4, 1, 4: members are appended in row order, and the repeated
    // node 4 is kept.
    ASSERT_EQ(gate->nodeCount(), 3u);
    EXPECT_EQ(gate->node(0)->id(), 4);
    EXPECT_EQ(gate->node(1)->id(), 1);
}

TEST_F(ModelReader, KeepsTheNodesOfANodeSetThatSharesItsNameWithAnElementSet) {
    writePlate(db);
    // The importer gives a node set and an element set of one name one sets id.
    db.set("NSET", 2, {3, 6});
    // The step now takes PLATE as its inlet gate, spelled in lower case. The import succeeds only
    // if the set still has its nodes under the shared name.
    db.sql("UPDATE STEP SET VALUE_TEXT = 'plate' WHERE OPTION = 'P'");
    ASSERT_TRUE(import()) << errors();
    const brtm::mesh::ISet* plate = mesh().findSet("PLATE");
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->nodeCount(), 2u);
    EXPECT_EQ(plate->elementCount(), 2u);
    // Sharing the name must not disturb the assignment of the preform to the elements either.
    EXPECT_EQ(mesh().element(0)->section(), mesh().section(0));
}

// Unknown members are counted per set, so the two unknown elements give one warning and not two,
// and the import still succeeds.
TEST_F(ModelReader, LeavesOutSetMembersThatAreNotInTheModelWithOneWarning) {
    writePlate(db);
    db.set("ELSET", 2, {98, 99}); // beams, say, which the solver does not read
    db.set("NSET", 1, {77});
    ASSERT_TRUE(import()) << errors();
    EXPECT_EQ(mesh().findSet("PLATE")->elementCount(), 2u);
    // The two set readers run at the same time: the warnings come in either order.
    EXPECT_EQ(log().texts(1).size(), 2u);
    EXPECT_TRUE(
        log().contains(1, "1 members of node set 'GATE' are not part of the model and have been ignored."));
    EXPECT_TRUE(log().contains(
        1, "2 members of element set 'PLATE' are not part of the model and have been ignored."));
}

// Two sections now carry the name PLATE, and only id 1 has a POROUS row. The one without it must
// neither cause an error nor replace the preform.
TEST_F(ModelReader, SkipsAStructuralSectionOfTheElementSetsName) {
    writePlate(db);
    // A shell section of an included deck on the same element set: sections id 2, no preform row.
    db.name('S', 2, "PLATE");
    db.sql("INSERT INTO SHELL VALUES (NULL, NULL, 2, 0.003, 1, NULL, NULL)");
    ASSERT_TRUE(import()) << errors();
    EXPECT_EQ(mesh().element(1)->section(), mesh().section(0));
}

// The second row differs in thickness, 0.008 against 0.004, which shows which of the two was kept.
TEST_F(ModelReader, KeepsTheFirstOfTwoPreformRowsOfOneSet) {
    writePlate(db);
    db.sql("INSERT INTO POROUS VALUES (NULL, NULL, 1, 'P', 0.008, 0.5, 1e-10, 1e-10, 0, NULL, NULL, NULL, "
           "NULL)");
    ASSERT_TRUE(import()) << errors();
    // Two rows were counted but one section was made, so this also checks that the unused slot was
    // removed.
    ASSERT_EQ(mesh().sectionCount(), 1u);
    EXPECT_EQ(mesh().section(0)->thickness(), 0.004);
    EXPECT_TRUE(log().contains(
        1,
        "Preform 'PLATE' is defined more than once. The first definition is used, the others are ignored."));
}

// Gives the driver a path that does not exist instead of the fixture's database. Both messages
// must name that path, the cause first and then the failed opening.
TEST_F(ModelReader, NamesAMissingDatabase) {
    brtm::mesh::drv::SqlMeshDriver driver(&project, dir.file("model.bdk"), dir.file("absent.db"));
    EXPECT_FALSE(driver.import());
    EXPECT_EQ(log().texts(2),
              (std::vector<std::string>{"Cannot find input database '" + dir.file("absent.db") + "'.",
                                        "Cannot open the input database '" + dir.file("absent.db") + "'."}));
}

} // namespace
