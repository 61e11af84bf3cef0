// The checks of an imported model: each preform's permeability tensor, fibre volume fraction and
// orientation, each element's section, shell thickness and material axis, and that no node is left
// without an element. The first failure ends the checks.
#include "ModelReaders.h"

#include <brtm/fem/ElementFrame.h>
#include <brtm/mesh/ISystem.h>

#include <deck/Database.h>

#include <krLogger/krLogger.h>

#include <armadillo>
#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace brtm::mesh::drv {

namespace {

// About 2.2e-16, the relative rounding step of a double; the tolerances below are small multiples
// of it.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

const char* kindName(const ISection& section) {
    return section.kind() == kShellSection ? "SHELL" : "SOLID";
}

// Symmetric, so the symmetric eigensolver: a repeated eigenvalue cannot pick up an imaginary part
// from rounding. An eigenvalue below zero by no more than rounding counts as zero.
bool isPositiveSemiDefinite(const ISection& section) {
    double k[6];
    section.permeability(k);
    // The array's order is xx, yy, xy, zz, xz, yz, so the in-plane terms are the first three.
    // isIsotropic unpacks the same order, and the two must stay in step.
    const double kxx = k[0], kyy = k[1], kxy = k[2], kzz = k[3], kxz = k[4], kyz = k[5];
    // A shell is judged by its in-plane 2x2 block alone; its zz, xz and yz values have no
    // influence on the result.
    const arma::uword n = section.kind() == kShellSection ? 2 : 3;
    arma::mat tensor(n, n);
    tensor(0, 0) = kxx;
    tensor(0, 1) = tensor(1, 0) = kxy;
    tensor(1, 1) = kyy;
    if (n == 3) {
        tensor(0, 2) = tensor(2, 0) = kxz;
        tensor(1, 2) = tensor(2, 1) = kyz;
        tensor(2, 2) = kzz;
    }
    // A NaN or infinite entry is refused before it can reach the eigensolver.
    if (!tensor.is_finite())
        return false;
    arma::vec eigenvalues;
    if (!arma::eig_sym(eigenvalues, tensor) || !eigenvalues.is_finite())
        return false;
    // The tolerance follows the largest eigenvalue in magnitude, because permeabilities can be
    // tiny and a fixed bound would hide real negatives. With a largest value of 1e-10 the bound is
    // about -3.6e-25: -1e-26 passes, -1e-20 fails. An all-zero tensor gives 0 >= 0 and passes.
    const double scale = arma::abs(eigenvalues).max();
    return eigenvalues.min() >= -16.0 * kEpsilon * scale;
}

bool checkSection(ILogger& log, sqlite3* db, int id, const ISection& section) {
    if (!isPositiveSemiDefinite(section)) {
        log.logAndDispose(
            newEventFrm(2,
                        "Permeability tensor of %s preform '%s' is not positive defined. Please "
                        "check provided permeability values.",
                        kindName(section), sectionName(db, id).c_str()));
        return false;
    }
    const double vf = section.volumeFraction();
    // Written as a negated range test so that a NaN, which fails both comparisons, is rejected
    // too.
    if (!(vf >= 0.0 && vf <= 1.0)) {
        log.logAndDispose(newEventFrm(2, "Volume fraction of preform '%s' is out of the range [0,1].",
                                      sectionName(db, id).c_str()));
        return false;
    }
    // Exactly 0 or 1 is only reported at level 1; the checks go on.
    if (vf == 0.0 || vf == 1.0)
        log.logAndDispose(newEventFrm(
            1, "Volume fraction of preform '%s' is at the bound of the physical validity range (0,1).",
            sectionName(db, id).c_str()));
    // An isotropic tensor is the same in every rotation, so only a direction-dependent one needs
    // axes to refer to.
    if (!section.system() && !isIsotropic(section)) {
        log.logAndDispose(newEventFrm(2,
                                      "Preform '%s' is not isotropic and has no material coordinate system "
                                      "assigned.",
                                      sectionName(db, id).c_str()));
        return false;
    }
    return true;
}

bool checkElement(ILogger& log, const BaseElement& element) {
    const ISection* section = element.section();
    // Comes first because the thickness and axis checks dereference the section.
    if (!section) {
        log.logAndDispose(newEventFrm(2, "Element %d has no section assigned.", element.id()));
        return false;
    }
    // The remaining checks concern shells only; other families are done once they have a section.
    if (element.family() != kShellFamily)
        return true;
    if (!(section->thickness() > 0.0)) {
        log.logAndDispose(newEventFrm(
            2, "Element %d has an invalid section. Shell thickness must be positive.", element.id()));
        return false;
    }
    if (const ISystem* system = section->system()) {
        double a[3];
        system->axisA(a);
        const geom::Vector3D n = fem::shellNormal(element);
        // The absolute value makes the side the normal points to irrelevant. For unit vectors, 1
        // means the axis is parallel to the normal and so has no direction left in the shell
        // plane, while 0 means it lies in that plane.
        const double f = std::fabs(a[0] * n.x + a[1] * n.y + a[2] * n.z);
        if (std::fabs(f - 1.0) <= 10.0 * kEpsilon * std::max(f, 1.0)) {
            log.logAndDispose(newEventFrm(2,
                                          "Element %d has an invalid material coordinate system assigned. X "
                                          "axis is perpendicular to the shell plane.",
                                          element.id()));
            return false;
        }
    }
    return true;
}

} // namespace

// The text is copied into the returned string before the statement that owns it is destroyed. A
// row whose name is NULL also gives the fallback.
std::string sectionName(sqlite3* db, int sectionId) {
    plm::drv::abq::Statement name(db, "SELECT NAME FROM NAMES WHERE TYPE='S' AND USER_ID=@ID;");
    name.bindInt(1, sectionId);
    const char* text = name.step() == SQLITE_ROW ? name.columnText(0) : nullptr;
    return text ? text : "Unknown";
}

bool isIsotropic(const ISection& section) {
    double k[6];
    section.permeability(k);
    const double kxx = k[0], kyy = k[1], kxy = k[2], kzz = k[3], kxz = k[4], kyz = k[5];
    // For a shell only these in-plane terms count: kxx = kyy = 2, kxy = 0 and kzz = 1 is isotropic
    // as a shell but not as a solid.
    if (!(kxx == kyy && kxy == 0.0))
        return false;
    return section.kind() == kShellSection || (kyy == kzz && kxz == 0.0 && kyz == 0.0);
}

bool validateModel(ILogger& log, sqlite3* db, const SectionMap& sections, const ElementMap& elements,
                   const NodeMap& nodes) {
    for (const auto& [id, section] : sections)
        if (!checkSection(log, db, id, *section))
            return false;
    for (const auto& [id, element] : elements)
        if (!checkElement(log, *element))
            return false;
    // The count is meaningful only once the elements have been read and attached to their nodes.
    for (const auto& [id, node] : nodes)
        if (node->elementCount() == 0) {
            log.logAndDispose(newEventFrm(2, "Node %d is detached.", id));
            return false;
        }
    return true;
}

} // namespace brtm::mesh::drv
