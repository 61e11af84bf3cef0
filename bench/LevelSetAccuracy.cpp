// Accuracy of both filling solvers against the closed forms: a strip filled from one edge
// (t = phi mu x^2 / (2 K dP)) and a quarter annulus filled from its inner arc (the radial law), each
// structured at three refinements and meshed by gmsh once (the decks of the level-set tests). Per
// run: the error of the nodal fill times beyond a fifth of the way (mean and max, relative), the
// total fill time against the exact one, and the injected volume against the pore volume it filled.
//
//   levelSetAccuracy [--decks DIR] [--threads T]
#include "../solver/fem/tests/TestMeshes.h"
#include "../solver/filling/tests/FilledVolume.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/fem/cv/LevelSetRtmSolver.h>
#include <brtm/geom/Vector3D.h>
#include <brtm/mesh/Elements.h>
#include <brtm/mesh/INode.h>
#include <brtm/mtr/FactorisedMatrix.h>

#include <testkit/StandInProject.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef LEVELSET_FIXTURES
// A relative default, so it resolves only from a working directory that holds this path; a build
// may define its own and --decks overrides either.
#define LEVELSET_FIXTURES "solver/filling/tests/fixtures"
#endif

namespace {

using namespace brtm;

// The closed forms and the simulated runs share these values. kPorosity is the exception: it is
// handed to neither the mesh builder nor the step, and enters only the exact times and pore
// volumes, so it has to equal the porosity the solvers work with.
constexpr double kPermeability = 1e-10, kViscosity = 0.1, kPressure = 1e5, kPorosity = 0.5,
                 kThickness = 0.002;
// The gmsh decks must have these same dimensions, because their nodes are judged by the same
// closed forms.
constexpr double kLength = 0.2, kWidth = 0.02, kInner = 0.01, kOuter = 0.1;

enum class Shape { Strip, Annulus };

// Holds its mesh by unique_ptr, so a case can be moved but not copied. The inlet entries are mesh
// node indices from zero, not deck ids.
struct Case {
    std::string name;
    Shape shape;
    std::unique_ptr<mesh::Mesh> mesh;
    std::vector<int> inlet;
};

// The closed-form fill time at a node, and the fraction of the way from the gate it lies at.
double exactTime(Shape shape, const mesh::INode& n) {
    // With the constants above c = 0.5 * 0.1 / (1e-10 * 1e5) = 5000 s/m^2, so a strip node at x =
    // 0.1 fills after 5000 * 0.01 / 2 = 25 s.
    const double c = kPorosity * kViscosity / (kPermeability * kPressure);
    if (shape == Shape::Strip)
        return c * n.x() * n.x() / 2.0;
    const double r = std::hypot(n.x(), n.y());
    // At r = kInner the logarithm vanishes and the squares cancel, which gives time zero on the
    // gate.
    return c / 4.0 * (2 * r * r * std::log(r / kInner) - r * r + kInner * kInner);
}

double way(Shape shape, const mesh::INode& n) {
    if (shape == Shape::Strip)
        return n.x() / kLength;
    return (std::hypot(n.x(), n.y()) - kInner) / (kOuter - kInner);
}

// exactTime taken at the far end, x = kLength or r = kOuter: 100 s for the strip and about 45.2 s
// for the annulus. A change to either formula has to be made in both functions.
double totalTime(Shape shape) {
    const double c = kPorosity * kViscosity / (kPermeability * kPressure);
    if (shape == Shape::Strip)
        return c * kLength * kLength / 2.0;
    return c / 4.0 * (2 * kOuter * kOuter * std::log(kOuter / kInner) - kOuter * kOuter + kInner * kInner);
}

std::unique_ptr<mesh::Mesh> finish(testmesh::MeshBuilder& b) {
    return b.finish(mesh::kShellSection, testmesh::isotropic(kPermeability), kThickness);
}

// columns x columns / 10 squares of two triangles.
Case strip(int columns) {
    // The strip is ten times as long as wide, so a tenth as many rows keeps the cells square: 20
    // columns give 2 rows and cells of 0.01 m.
    const int rows = std::max(1, columns / 10);
    const double h = kLength / columns;
    testmesh::MeshBuilder b;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            b.addNode(i * h, j * kWidth / rows, 0.0);
    // Must mirror the order of the addNode calls above, i running fastest: with 20 columns, at(0,
    // 1) is 21.
    const auto at = [columns](int i, int j) { return j * (columns + 1) + i; };
    Case c{"strip " + std::to_string(columns) + "x" + std::to_string(rows), Shape::Strip, nullptr, {}};
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            b.addElement<mesh::Tria3>(std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            b.addElement<mesh::Tria3>(std::array{at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int j = 0; j <= rows; ++j)
        c.inlet.push_back(at(0, j));
    c.mesh = finish(b);
    return c;
}

// radial x 2 radial / 3 cells graded in ln r, two triangles each.
Case annulus(int radial) {
    // Keeps the cells nearly square at every radius: for radial = 12 a cell spans ln(10) / 12 =
    // 0.192 in ln r and, with 8 around, (pi / 2) / 8 = 0.196 in angle.
    const int around = 2 * radial / 3;
    testmesh::MeshBuilder b;
    for (int j = 0; j <= around; ++j)
        for (int i = 0; i <= radial; ++i) {
            // Equal ratios between neighbouring radii, from kInner at i = 0 to kOuter at i =
            // radial; the cells are finest at the gate, where the pressure gradient is steepest.
            const double rho = kInner * std::pow(kOuter / kInner, double(i) / radial);
            const double theta = 0.5 * std::numbers::pi * j / around;
            b.addNode(rho * std::cos(theta), rho * std::sin(theta), 0.0);
        }
    const auto at = [radial](int i, int j) { return j * (radial + 1) + i; };
    Case c{"annulus " + std::to_string(radial) + "x" + std::to_string(around), Shape::Annulus, nullptr, {}};
    for (int j = 0; j < around; ++j)
        for (int i = 0; i < radial; ++i) {
            b.addElement<mesh::Tria3>(std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            b.addElement<mesh::Tria3>(std::array{at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int j = 0; j <= around; ++j)
        c.inlet.push_back(at(0, j));
    c.mesh = finish(b);
    return c;
}

// The NODE, S3 ELEMENT and INLET NSET cards of a deck written by the fixtures' make-decks.sh.
bool readDeck(const std::string& path, Shape shape, const std::string& name, Case& out) {
    // Returns false only when the file cannot be opened, and leaves out untouched then. An element
    // or inlet naming an unknown node id makes index.at throw.
    std::ifstream in(path);
    if (!in)
        return false;
    testmesh::MeshBuilder b;
    std::map<long, int> index;
    std::vector<long> inletIds;
    std::string line, card;
    while (std::getline(in, line)) {
        // Tested before the single star, so that a comment line inside a data block does not end
        // the block.
        if (line.rfind("**", 0) == 0)
            continue;
        if (!line.empty() && line[0] == '*') {
            // Any other keyword clears the card, so its data lines are passed over.
            card = line.rfind("*NODE", 0) == 0               ? "node"
                   : line.rfind("*ELEMENT", 0) == 0          ? "element"
                   : line.rfind("*NSET, NSET=INLET", 0) == 0 ? "inlet"
                                                             : "";
            continue;
        }
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream items(line);
        if (card == "node") {
            long id;
            double x, y, z;
            if (items >> id >> x >> y >> z)
                index[id] = b.addNode(x, y, z);
        } else if (card == "element") {
            long id, a, bb, c;
            if (items >> id >> a >> bb >> c)
                b.addElement<mesh::Tria3>(std::array{index.at(a), index.at(bb), index.at(c)});
        } else if (card == "inlet") {
            for (long id; items >> id;)
                inletIds.push_back(id);
        }
    }
    out.name = name + " (" + std::to_string(b.nodeCount()) + " nodes)";
    out.shape = shape;
    // Resolved after the whole deck is read, so the INLET set may stand before the nodes. Elements
    // are resolved at once and need their nodes first.
    for (const long id : inletIds)
        out.inlet.push_back(index.at(id));
    out.mesh = finish(b);
    return true;
}

// Errors are fractions, not percent. After a failed initialise the figures stay zero; after a
// solve that broke off they describe the state reached.
struct Result {
    bool ok = false;
    std::size_t iterations = 0;
    double meanError = 0, maxError = 0, fillTime = 0, volumeRatio = 0;
};

// Gives each corner a third of its triangle's area. In the 20-column strip an inner node touches
// six triangles of 5e-5 m^2, which makes 1e-4 m^2 and a pore volume of 1e-7 m^3. Only the first
// three nodes of an element are used, so the mesh must consist of triangles.
double nodalPoreVolume(const mesh::IMesh& mesh, std::size_t node) {
    const mesh::INode& n = *mesh.node(node);
    double sum = 0.0;
    for (std::size_t e = 0; e < n.elementCount(); ++e) {
        const mesh::IElement& element = *n.element(e);
        const auto x = [&](std::size_t a) { return geom::Vector3D::of(*element.node(a)); };
        sum += 0.5 * (x(1) - x(0)).cross(x(2) - x(0)).length() / 3.0;
    }
    return sum * kThickness * kPorosity;
}

Result run(const Case& c, bool levelSet) {
    testkit::BenchProject job;
    // The vacuum pressure of 0.0 makes the pressure drop equal kPressure, as the closed forms
    // assume, and the single table entry keeps the viscosity constant.
    fem::cv::RtmStep step(nullptr, 1, "accuracy", c.mesh.get(), fem::AmplitudeTable{{0.0, kViscosity}}, 0.0,
                          1.0);
    step.addBoundaryCondition(
        std::make_unique<fem::UniformBoundaryCondition>(fem::DegreesOfFreedom(c.inlet), kPressure));
    std::unique_ptr<fem::cv::RtmSolver> owned;
    if (levelSet)
        owned = std::make_unique<fem::cv::LevelSetRtmSolver>(&job, &step);
    else
        owned = std::make_unique<fem::cv::ControlVolumeRtmSolver>(&job, &step);
    // The step takes ownership below; this pointer stays usable as long as the step lives.
    fem::cv::RtmSolver* solver = owned.get();
    step.setSolver(std::move(owned));
    Result r;
    if (!solver->initialise())
        return r;

    // The flux out of the gate, (K p) summed over its nodes, times the step it drove: the level
    // set solves the pressure before its step, the control volume after it.
    const mesh::IMesh& mesh = *c.mesh;
    double injected = 0.0, lastTime = 0.0, lastFlux = 0.0;
    const auto gateFlux = [&] {
        // The control volume solves for the front's nodes only; the gate's neighbours need the rest.
        fem::darcy::DarcySolver& darcy = *solver->pressureSolver();
        darcy.completePressure();
        const auto kp = std::as_const(darcy).matrix().multiply(darcy.pressure().memptr());
        double q = 0.0;
        for (const int i : c.inlet)
            q += kp[static_cast<std::size_t>(i)];
        return q;
    };
    // For calls at times 0, 1 and 3 with fluxes q0, q1 and q2, the level set adds q0 * 1 + q1 * 2
    // and the control volume q1 * 1 + q2 * 2. The hook has to be in place before solve().
    job.progress().hook = [&](std::size_t) {
        const double now = step.value(fem::field::kTime, 0, 0);
        const double flux = gateFlux();
        injected += (levelSet ? lastFlux : flux) * (now - lastTime);
        lastFlux = flux;
        lastTime = now;
    };
    // Volume that counts as filled before the first step and so never passes the gate as measured
    // flux.
    double initial = 0.0;
    if (levelSet) {
        auto* ls = static_cast<fem::cv::LevelSetRtmSolver*>(solver);
        // Called here, ahead of solve(), so that the starting field can be read and its filled
        // volume measured.
        ls->initialiseLevelSet();
        const fem::IDataField& phi = *step.field(fem::field::kLevelSet);
        std::vector<double> values(mesh.nodeCount());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = phi.value(i, 0);
        initial = fillingtest::filledVolume(mesh, values);
    } else {
        for (const int i : c.inlet)
            initial += nodalPoreVolume(mesh, static_cast<std::size_t>(i));
    }
    // The whole strip holds 0.2 * 0.02 * 0.002 * 0.5 = 4e-6 m^3; with 20 columns the gate nodes
    // account for 1e-7 of it under the control volume, leaving 3.9e-6 to inject.
    double pore = 0.0;
    for (std::size_t i = 0; i < mesh.nodeCount(); ++i)
        pore += nodalPoreVolume(mesh, i);

    r.ok = solver->solve();
    r.iterations = job.progress().count;
    r.fillTime = step.value(fem::field::kTime, 0, 0);
    // One means that the volume let in equals the volume filled.
    r.volumeRatio = injected / (pore - initial);
    std::size_t counted = 0;
    for (std::size_t i = 0; i < mesh.nodeCount(); ++i) {
        const mesh::INode& n = *mesh.node(i);
        // Near the gate the exact time tends to zero and a relative error loses its meaning; on
        // the gate itself it would divide by zero. For the strip the first nodes counted lie
        // around x = 0.04, filled after 4 s.
        if (way(c.shape, n) < 0.2)
            continue;
        const double exact = exactTime(c.shape, n);
        const double error = std::fabs(step.value(fem::field::kFillTime, i, 0) - exact) / exact;
        r.meanError += error;
        r.maxError = std::max(r.maxError, error);
        ++counted;
    }
    r.meanError /= double(std::max<std::size_t>(1, counted));
    solver->finalise();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::string decks = LEVELSET_FIXTURES;
    int threads = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--decks")
            decks = argv[i + 1];
        else if (key == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: %s [--decks DIR] [--threads T]\n", argv[0]);
            return 1;
        }
    }
    mtr::setThreadCount(threads);
    std::vector<Case> cases;
    // Each size halves the cell width of the one before, so successive rows show how fast the
    // error falls.
    for (const int n : {20, 40, 80})
        cases.push_back(strip(n));
    // Filled in place and dropped again when the deck cannot be opened; a missing deck costs its
    // rows but is not counted as a failure.
    cases.emplace_back();
    if (!readDeck(decks + "/strip.bdk", Shape::Strip, "gmsh strip", cases.back()))
        cases.pop_back();
    // Multiples of three, so that 2 * n / 3 divides evenly into 8, 16 and 32 cells around.
    for (const int n : {12, 24, 48})
        cases.push_back(annulus(n));
    cases.emplace_back();
    if (!readDeck(decks + "/quarter-annulus.bdk", Shape::Annulus, "gmsh annulus", cases.back()))
        cases.pop_back();

    std::printf("fill-time error |t - t_exact| / t_exact over the nodes beyond 0.2 of the way (mean, max);\n"
                "total fill time against the exact one; injected volume over the pore volume filled\n");
    std::printf("%-28s %-6s %6s | %8s %8s | %9s %9s %8s | %7s\n", "mesh", "solver", "iters", "mean %",
                "max %", "fill s", "exact s", "error %", "V in/V");
    // Counts runs that broke off. The size of the errors has no influence on the exit status.
    int failures = 0;
    for (const Case& c : cases)
        for (const bool levelSet : {false, true}) {
            // Both solvers use the same mesh object, one after the other, each with a step of its
            // own.
            const Result r = run(c, levelSet);
            const double exact = totalTime(c.shape);
            if (!r.ok)
                ++failures;
            // The total-time error keeps its sign, negative when the mould filled too early, while
            // the nodal errors are absolute.
            std::printf("%-28s %-6s %6zu | %8.2f %8.2f | %9.3f %9.3f %8.2f | %7.4f%s\n", c.name.c_str(),
                        levelSet ? "LS" : "CV", r.iterations, 100 * r.meanError, 100 * r.maxError, r.fillTime,
                        exact, 100 * (r.fillTime - exact) / exact, r.volumeRatio,
                        r.ok ? "" : "  (broke off)");
        }
    return failures == 0 ? 0 : 1;
}
