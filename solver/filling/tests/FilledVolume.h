// The pore volume a level set marks as filled, phi linear over each three-node shell: the closed
// form that the level-set tests and the accuracy benchmark check the injected volume against.
#pragma once

#include <brtm/geom/Vector3D.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISection.h>

#include <cstddef>
#include <vector>

namespace fillingtest {

// Pore volume where phi <= 0 (phi by node index), over each element's thickness and porosity.
inline double filledVolume(const brtm::mesh::IMesh& mesh, const std::vector<double>& phi) {
    double sum = 0.0;
    for (std::size_t e = 0; e < mesh.elementCount(); ++e) {
        const brtm::mesh::IElement& element = *mesh.element(e);
        const auto x = [&](std::size_t a) { return brtm::geom::Vector3D::of(*element.node(a)); };
        double f[3];
        int inside = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            f[a] = phi[static_cast<std::size_t>(element.node(a)->index())];
            inside += f[a] <= 0.0;
        }
        double fraction = inside == 3 ? 1.0 : 0.0;
        if (inside == 1 || inside == 2) {
            // The corner of the node alone on its side of the front.
            std::size_t lone = 0;
            for (std::size_t a = 0; a < 3; ++a)
                if ((f[a] <= 0.0) == (inside == 1))
                    lone = a;
            const double fa = f[lone], fb = f[(lone + 1) % 3], fc = f[(lone + 2) % 3];
            const double corner = fa * fa / ((fa - fb) * (fa - fc));
            fraction = inside == 1 ? corner : 1.0 - corner;
        }
        const brtm::mesh::ISection& section = *element.section();
        sum += fraction * 0.5 * (x(1) - x(0)).cross(x(2) - x(0)).length() * section.thickness() *
               (1.0 - section.volumeFraction());
    }
    return sum;
}

} // namespace fillingtest
