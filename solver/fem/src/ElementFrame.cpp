// Shell normal, element frame and the public forms of the element kinematics.
#include <brtm/fem/ElementKernel.h>

#include <brtm/fem/ElementFrame.h>
#include <brtm/mesh/ISystem.h>

#include <limits>

namespace brtm::fem {

using geom::Vector3D;

namespace kernel {

namespace {

// Derives the local axes of an element and the quantities the element integrals need from them. A
// frame holds its three axes as rows in global coordinates; it comes from the section's material
// system if there is one, otherwise from the node positions. The public functions wrap the
// fixed-size kernel in Armadillo types and take the dimension, 2 or 3, at run time. Local
// coordinates and reference derivatives are the inputs for a Jacobian, which inverseJacobian()
// then inverts.
Vector3D nodeAt(const mesh::IElement& element, std::size_t i) {
    return Vector3D::of(*element.node(i));
}

Vector3D midpoint(const mesh::IElement& element, std::size_t a, std::size_t b) {
    return (nodeAt(element, a) + nodeAt(element, b)) * 0.5;
}

// m12 - c, with c the mean of nodes 0-3: the first in-plane axis of quadrilaterals and of the
// bottom face of hexahedra.
Vector3D faceAxis(const mesh::IElement& element) {
    // For the unit square (0,0), (1,0), (1,1), (0,1) the mean is (0.5, 0.5) and m12 is (1, 0.5),
    // so the axis is (1, 0, 0).
    const Vector3D c =
        (nodeAt(element, 0) + nodeAt(element, 1) + nodeAt(element, 2) + nodeAt(element, 3)) * 0.25;
    return geom::unit(midpoint(element, 1, 2) - c);
}

Frame rows(const Vector3D& e1, const Vector3D& e2, const Vector3D& e3) {
    return {{{e1.x, e1.y, e1.z}, {e2.x, e2.y, e2.z}, {e3.x, e3.y, e3.z}}};
}

Frame materialFrame(const mesh::IElement& element, const mesh::ISystem& system) {
    double a[3];
    system.axisA(a);
    const Vector3D axisA{a[0], a[1], a[2]};
    if (element.family() == mesh::kShellFamily) {
        // e1 is A projected onto the plane; e1 and e2 both carry the sine of the angle between A
        // and the normal, which cancels in every element quantity.
        const Vector3D e3 = normalOf(element);
        // e2 x e3 equals A minus its part along the normal. With e3 = (0, 0, 1) and A = (0.6, 0,
        // 0.8), e2 is (0, 0.6, 0) and e1 is (0.6, 0, 0), both of length 0.6. A must not be
        // parallel to the normal, or both vanish.
        const Vector3D e2 = e3.cross(axisA);
        return rows(e2.cross(e3), e2, e3);
    }
    if (element.family() == mesh::kSolidFamily) {
        double b[3];
        system.axisB(b);
        const Vector3D axisB{b[0], b[1], b[2]};
        // A and B are taken as they are, so the frame is orthonormal only if they are
        // perpendicular unit vectors.
        return rows(axisA, axisB, axisA.cross(axisB));
    }
    return Frame{};
}

// Builds the axes from the node positions alone, so they depend on the node numbering. The second
// axis is e3 x e1, which makes the frame right-handed.
Frame geometricFrame(const mesh::IElement& element) {
    Vector3D e1;
    Vector3D e3;
    switch (element.kind()) {
    case mesh::kTria3:
        e3 = normalOf(element);
        e1 = geom::unit(nodeAt(element, 1) - nodeAt(element, 0));
        break;
    case mesh::kQuad4:
        e3 = normalOf(element);
        // Needs no correction even on a warped quadrilateral: m12 - c is half of m12 - m03, one of
        // the two vectors whose cross product is the normal.
        e1 = faceAxis(element);
        break;
    case mesh::kTetra4:
        // The third axis is the normal of the face through nodes 0, 1 and 2.
        e3 = geom::unit(
            (nodeAt(element, 1) - nodeAt(element, 0)).cross(nodeAt(element, 2) - nodeAt(element, 0)));
        e1 = geom::unit(nodeAt(element, 1) - nodeAt(element, 0));
        break;
    case mesh::kHexa8:
        // Taken from the two bottom edges that meet at node 0, so on a warped face it is the
        // normal at that corner.
        e3 = geom::unit(
            (nodeAt(element, 1) - nodeAt(element, 0)).cross(nodeAt(element, 3) - nodeAt(element, 0)));
        // On a warped bottom face m12 - c is not normal to e3: orthonormalise, so that an
        // isotropic preform stays isotropic.
        e1 = faceAxis(element);
        e1 = geom::unit(e1 - e3 * e1.dot(e3));
        break;
    default:
        return Frame{};
    }
    return rows(e1, e3.cross(e1), e3);
}

} // namespace

Vector3D normalOf(const mesh::IElement& element) {
    if (element.kind() == mesh::kTria3) {
        const Vector3D x0 = nodeAt(element, 0);
        return geom::unit((nodeAt(element, 1) - x0).cross(nodeAt(element, 2) - x0));
    }
    if (element.kind() == mesh::kQuad4) {
        // The unit square gives a = (0, -1, 0) and b = (1, 0, 0), hence +z for nodes numbered
        // counter-clockwise. Midpoints use all four nodes, so a warped element gets a mean normal.
        const Vector3D a = midpoint(element, 0, 1) - midpoint(element, 2, 3);
        const Vector3D b = midpoint(element, 1, 2) - midpoint(element, 0, 3);
        return geom::unit(a.cross(b));
    }
    // Kinds other than the two shells have no normal; infinity marks that and is not a usable
    // direction.
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, inf};
}

Frame frameOf(const mesh::IElement& element) {
    const mesh::ISection* section = element.section();
    if (section && section->system())
        return materialFrame(element, *section->system());
    return geometricFrame(element);
}

} // namespace kernel

Vector3D shellNormal(const mesh::IElement& element) {
    return kernel::normalOf(element);
}

arma::mat33 elementFrame(const mesh::IElement& element) {
    const kernel::Frame r = kernel::frameOf(element);
    arma::mat33 out;
    for (arma::uword i = 0; i < 3; ++i)
        for (arma::uword j = 0; j < 3; ++j)
            out(i, j) = r[i][j];
    return out;
}

// Multiplies each node's global position by the frame. With dimension 2 the coordinate along the
// third axis is dropped. No origin is subtracted, so the result keeps the element's offset.
arma::mat localCoordinates(const mesh::IElement& element, const arma::mat33& frame, arma::uword dimension) {
    arma::mat x(element.nodeCount(), dimension);
    for (arma::uword i = 0; i < x.n_rows; ++i) {
        const mesh::INode& node = *element.node(i);
        const double g[3] = {node.x(), node.y(), node.z()};
        for (arma::uword k = 0; k < dimension; ++k)
            x(i, k) = frame(k, 0) * g[0] + frame(k, 1) * g[1] + frame(k, 2) * g[2];
    }
    return x;
}

// Row r holds the derivatives along reference direction r and column j belongs to node j. The
// first two rows are always written, so the dimension must be at least 2.
arma::mat referenceDerivatives(const IReferenceElement& reference, const geom::IPoint& point,
                               arma::uword dimension) {
    arma::mat d(dimension, reference.nodeCount());
    for (arma::uword j = 0; j < d.n_cols; ++j) {
        const IShapeFunction& f = *reference.shapeFunction(j);
        d(0, j) = f.dx(point);
        d(1, j) = f.dy(point);
        if (dimension == 3)
            d(2, j) = f.dz(point);
    }
    return d;
}

namespace {

// Copies into the fixed-size type the kernel works on and back again. The determinant is returned
// for the caller to judge; nothing is tested here.
template <int D> double invertInto(const arma::mat& jacobian, arma::mat& inverse) {
    kernel::Matrix<D, D> j{};
    kernel::Matrix<D, D> inv{};
    for (int r = 0; r < D; ++r)
        for (int c = 0; c < D; ++c)
            j[r][c] = jacobian(r, c);
    const double det = kernel::invert<D>(j, inv);
    inverse.set_size(D, D);
    for (int r = 0; r < D; ++r)
        for (int c = 0; c < D; ++c)
            inverse(r, c) = inv[r][c];
    return det;
}

template <int D> arma::mat toArma(const kernel::Matrix<D, D>& m) {
    arma::mat out(D, D);
    for (int r = 0; r < D; ++r)
        for (int c = 0; c < D; ++c)
            out(r, c) = m[r][c];
    return out;
}

} // namespace

// Any row count other than 2 is read as 3 x 3.
double inverseJacobian(const arma::mat& jacobian, arma::mat& inverse) {
    return jacobian.n_rows == 2 ? invertInto<2>(jacobian, inverse) : invertInto<3>(jacobian, inverse);
}

// The element must have a section, as it is dereferenced without a test.
arma::mat conductivityTensor(const mesh::IElement& element, double factor, arma::uword dimension) {
    const mesh::ISection& section = *element.section();
    return dimension == 2 ? toArma<2>(kernel::conductivity<2>(section, factor))
                          : toArma<3>(kernel::conductivity<3>(section, factor));
}

} // namespace brtm::fem
