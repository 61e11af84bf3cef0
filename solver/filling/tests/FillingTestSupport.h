// What the filling-solver tests share: a job that hands out recording loggers, a step over a mesh
// with inlet pressures, and a strip of elements along x.
#pragma once

#include "../../fem/tests/TestMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>

#include <krLogger/krLogger.h>
#include <testkit/RecordingLogger.h>
#include <testkit/StandInProject.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fillingtest {

using testkit::RecordingLogger;

// The job as the filling solvers see it: the "SOLVER" and "PROGRESS" loggers record.
using testkit::TestProject;

struct Material {
    double permeability = 1e-10;
    double viscosity = 0.1;
    double inletPressure = 1e5;
    double vacuum = 0.0;
    double threshold = 1.0;
};

// One model: mesh, step (with its inlet at the given nodes) and the job.
struct Model {
    std::unique_ptr<TestProject> project = std::make_unique<TestProject>();
    std::unique_ptr<brtm::mesh::Mesh> mesh;
    std::unique_ptr<brtm::fem::cv::RtmStep> step;

    brtm::fem::cv::ControlVolumeRtmSolver* makeSolver() {
        auto solver = std::make_unique<brtm::fem::cv::ControlVolumeRtmSolver>(project.get(), step.get());
        auto* raw = solver.get();
        step->setSolver(std::move(solver));
        return raw;
    }
};

inline std::unique_ptr<brtm::fem::cv::RtmStep> makeStep(brtm::mesh::IMesh* mesh, const Material& m,
                                                        brtm::fem::AmplitudeTable viscosity = {}) {
    if (viscosity.empty())
        viscosity = {{0.0, m.viscosity}};
    return std::make_unique<brtm::fem::cv::RtmStep>(nullptr, 1, "Fill", mesh, viscosity, m.vacuum,
                                                    m.threshold);
}

inline void addInlet(brtm::fem::cv::RtmStep& step, std::vector<int> nodes, double pressure) {
    step.addBoundaryCondition(std::make_unique<brtm::fem::UniformBoundaryCondition>(
        brtm::fem::DegreesOfFreedom(std::move(nodes)), pressure));
}

enum class StripKind { Quad, Tria, Hexa };

// columns + 1 node columns of spacing h along x, one element across (two triangles per square for
// Tria), inlet at the x = 0 column. Node (i, j[, k]) has index i + (columns + 1) (j + 2k).
inline Model strip(StripKind kind, int columns, double h, const Material& m) {
    Model model;
    const auto place = testmesh::regular(h, h, h);
    const auto k = testmesh::isotropic(m.permeability);
    if (kind == StripKind::Hexa)
        model.mesh = testmesh::solidGrid(columns, 1, 1, place, false, k);
    else
        model.mesh = testmesh::shellGrid(columns, 1, place, kind == StripKind::Tria, k);
    model.step = makeStep(model.mesh.get(), m);
    std::vector<int> inlet;
    for (std::size_t i = 0; i < model.mesh->nodeCount(); ++i)
        if (model.mesh->node(i)->x() == 0.0)
            inlet.push_back(static_cast<int>(i));
    addInlet(*model.step, inlet, m.inletPressure);
    return model;
}

// A quarter annulus r0 <= r <= R of quads (or two triangles each), inlet on the inner arc; the
// straight sides are walls. Node (i, j), i outwards and j around, has index j (radial + 1) + i.
inline Model quarterAnnulus(int radial, int around, double r0, double r, const Material& m, bool triangles) {
    testmesh::MeshBuilder b;
    for (int j = 0; j <= around; ++j)
        for (int i = 0; i <= radial; ++i) {
            // Graded so that the cells keep their aspect: equal steps of ln(r).
            const double rho = r0 * std::pow(r / r0, double(i) / radial);
            const double theta = 0.5 * std::numbers::pi * j / around;
            b.addNode(rho * std::cos(theta), rho * std::sin(theta), 0.0);
        }
    const auto at = [radial](int i, int j) { return j * (radial + 1) + i; };
    for (int j = 0; j < around; ++j)
        for (int i = 0; i < radial; ++i) {
            if (triangles) {
                b.addElement<brtm::mesh::Tria3>(std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                b.addElement<brtm::mesh::Tria3>(std::array{at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                b.addElement<brtm::mesh::Quad4>(
                    std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    Model model;
    model.mesh = b.finish(brtm::mesh::kShellSection, testmesh::isotropic(m.permeability), 0.002);
    model.step = makeStep(model.mesh.get(), m);
    std::vector<int> inlet;
    for (int j = 0; j <= around; ++j)
        inlet.push_back(at(0, j));
    addInlet(*model.step, inlet, m.inletPressure);
    return model;
}

} // namespace fillingtest
