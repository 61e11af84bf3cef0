// Small meshes for the numerics tests: structured grids of each element kind, optionally distorted,
// with one preform section, and a step with a constant viscosity.
#pragma once

#include <brtm/fem/RtmStep.h>
#include <brtm/geom/Measures.h>
#include <brtm/mesh/Elements.h>
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/PreformSection.h>
#include <brtm/mesh/RectangularSystem.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace testmesh {

using brtm::mesh::Node3D;

struct Point {
    double x, y, z;
};

// Nodes and elements are collected, then handed to the mesh by finish().
class MeshBuilder {
public:
    int addNode(double x, double y, double z) {
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back(std::make_unique<Node3D>(index + 1, index, x, y, z));
        return index;
    }

    template <typename Element, std::size_t N> void addElement(const std::array<int, N>& nodeIndices) {
        std::array<Node3D*, N> nodes{};
        for (std::size_t i = 0; i < N; ++i)
            nodes[i] = nodes_[static_cast<std::size_t>(nodeIndices[i])].get();
        const int index = static_cast<int>(elements_.size());
        elements_.push_back(std::make_unique<Element>(index + 1, index, nodes));
    }

    Node3D& node(int i) { return *nodes_[static_cast<std::size_t>(i)]; }
    std::size_t nodeCount() const { return nodes_.size(); }

    // Every element gets one section of the given kind, permeabilities and thickness; with an
    // axis pair, a material system of those axes.
    std::unique_ptr<brtm::mesh::Mesh> finish(int sectionKind, const std::array<double, 6>& permeabilities,
                                             double thickness = 1.0,
                                             const std::array<double, 3>* axisA = nullptr,
                                             const std::array<double, 3>* axisB = nullptr) {
        auto mesh = std::make_unique<brtm::mesh::Mesh>();
        brtm::mesh::ISystem* system = nullptr;
        if (axisA && axisB) {
            auto owned = std::make_unique<brtm::mesh::RectangularSystem>(std::array<double, 3>{0, 0, 0},
                                                                         *axisA, *axisB);
            system = owned.get();
            mesh->resizeSystems(1);
            mesh->setSystem(0, std::move(owned));
        }
        auto section =
            std::make_unique<brtm::mesh::PreformSection>(sectionKind, thickness, 0.5, permeabilities, system);
        for (auto& element : elements_)
            static_cast<brtm::mesh::BaseElement&>(*element).setSection(section.get());
        mesh->resizeSections(1);
        mesh->setSection(0, std::move(section));
        mesh->resizeNodes(nodes_.size());
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            mesh->setNode(i, std::move(nodes_[i]));
        mesh->resizeElements(elements_.size());
        for (std::size_t i = 0; i < elements_.size(); ++i)
            mesh->setElement(i, std::move(elements_[i]));
        nodes_.clear();
        elements_.clear();
        return mesh;
    }

private:
    std::vector<std::unique_ptr<Node3D>> nodes_;
    std::vector<std::unique_ptr<brtm::mesh::IElement>> elements_;
};

inline constexpr std::array<double, 6> isotropic(double k) {
    return {k, k, 0.0, k, 0.0, 0.0};
}

// Node position of grid point (i, j, k) of a box, moved by the distortion (none by default).
using Placement = std::function<Point(int i, int j, int k)>;

// nx x ny Quad4 (or, split along a diagonal, Tria3) elements in the plane z = 0 of the placement.
inline std::unique_ptr<brtm::mesh::Mesh> shellGrid(int nx, int ny, const Placement& place, bool triangles,
                                                   const std::array<double, 6>& k, double thickness = 1.0) {
    MeshBuilder b;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const Point p = place(i, j, 0);
            b.addNode(p.x, p.y, p.z);
        }
    const auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int n0 = at(i, j), n1 = at(i + 1, j), n2 = at(i + 1, j + 1), n3 = at(i, j + 1);
            if (triangles) {
                b.addElement<brtm::mesh::Tria3>(std::array{n0, n1, n2});
                b.addElement<brtm::mesh::Tria3>(std::array{n0, n2, n3});
            } else {
                b.addElement<brtm::mesh::Quad4>(std::array{n0, n1, n2, n3});
            }
        }
    return b.finish(brtm::mesh::kShellSection, k, thickness);
}

// nx x ny x nz Hexa8 (or six positively oriented Tetra4 each) elements.
inline std::unique_ptr<brtm::mesh::Mesh> solidGrid(int nx, int ny, int nz, const Placement& place,
                                                   bool tetrahedra, const std::array<double, 6>& k,
                                                   const std::array<double, 3>* axisA = nullptr,
                                                   const std::array<double, 3>* axisB = nullptr) {
    MeshBuilder b;
    for (int l = 0; l <= nz; ++l)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const Point p = place(i, j, l);
                b.addNode(p.x, p.y, p.z);
            }
    const auto at = [nx, ny](int i, int j, int l) { return (l * (ny + 1) + j) * (nx + 1) + i; };
    for (int l = 0; l < nz; ++l)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::array<int, 8> h{
                    at(i, j, l),     at(i + 1, j, l),     at(i + 1, j + 1, l),     at(i, j + 1, l),
                    at(i, j, l + 1), at(i + 1, j, l + 1), at(i + 1, j + 1, l + 1), at(i, j + 1, l + 1)};
                if (!tetrahedra) {
                    b.addElement<brtm::mesh::Hexa8>(h);
                    continue;
                }
                // Six tetrahedra around the diagonal 0-6 (conforming between neighbours).
                const int paths[6][2] = {{1, 2}, {2, 3}, {3, 7}, {7, 4}, {4, 5}, {5, 1}};
                for (const auto& path : paths) {
                    std::array<int, 4> t{h[0], h[path[0]], h[path[1]], h[6]};
                    const auto& n = [&b](int i) -> Node3D& { return b.node(i); };
                    if (brtm::geom::tetrahedronVolume(n(t[0]), n(t[1]), n(t[2]), n(t[3])) < 0)
                        std::swap(t[1], t[2]);
                    b.addElement<brtm::mesh::Tetra4>(t);
                }
            }
    return b.finish(brtm::mesh::kSolidSection, k, 1.0, axisA, axisB);
}

// Regular spacing h, interior points moved by up to a fraction of h (deterministic).
inline Placement distorted(int nx, int ny, int nz, double h, double amount) {
    return [=](int i, int j, int k) {
        const bool interior = i > 0 && i < nx && j > 0 && j < ny && (nz == 0 || (k > 0 && k < nz));
        const auto wobble = [&](int s) {
            return interior ? amount * h * std::sin(1.7 * i + 2.3 * j + 3.1 * k + 0.9 * s) : 0.0;
        };
        return Point{i * h + wobble(0), j * h + wobble(1), k * h + (nz == 0 ? 0.0 : wobble(2))};
    };
}

inline Placement regular(double hx, double hy, double hz) {
    return [=](int i, int j, int k) { return Point{i * hx, j * hy, k * hz}; };
}

// A step with constant viscosity and the given vacuum pressure.
inline std::unique_ptr<brtm::fem::cv::RtmStep> step(brtm::mesh::IMesh* mesh, double viscosity,
                                                    double vacuum = 0.0) {
    return std::make_unique<brtm::fem::cv::RtmStep>(nullptr, 1, "Fill", mesh,
                                                    brtm::fem::AmplitudeTable{{0.0, viscosity}}, vacuum, 1.0);
}

} // namespace testmesh
