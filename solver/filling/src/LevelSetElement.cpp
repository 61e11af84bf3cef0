// The level-set transport element: element geometry in the element frame, the one-point mass and
// the Taylor-Galerkin transport matrix of a linear triangle.
#include <brtm/fem/ElementKernel.h>
#include <brtm/fem/FieldNames.h>

#include <brtm/fem/IDataField.h>
#include <brtm/fem/IStep.h>
#include <brtm/fem/LevelSetElement.h>

#include <iostream>

namespace brtm::fem {

namespace {

// Integrals of N_i N_k over the reference triangle. The transport weights must be these: weights
// that do not integrate the shape-function products of the triangle (rows summing to 1/2, 1/2
// and 0, for instance) move the front at twice its speed and not at all along the third node.
constexpr double kProductWeights[3][3] = {
    {1.0 / 12.0, 1.0 / 24.0, 1.0 / 24.0},
    {1.0 / 24.0, 1.0 / 12.0, 1.0 / 24.0},
    {1.0 / 24.0, 1.0 / 24.0, 1.0 / 12.0},
};

using Matrix3 = kernel::Matrix<3, 3>;

// What every operation needs of the element: its frame R, the signed Jacobian determinant det and
// the constant local gradients of the three linear functions.
struct TriangleGeometry {
    kernel::Frame frame;
    double det;
    double gradient[3][2];
};

TriangleGeometry geometryOf(const mesh::IElement& element) {
    TriangleGeometry g{};
    g.frame = kernel::frameOf(element);
    const kernel::Matrix<3, 2> x = kernel::localCoordinates<2, 3>(element, g.frame);
    g.det = (x[1][0] - x[0][0]) * (x[2][1] - x[0][1]) - (x[2][0] - x[0][0]) * (x[1][1] - x[0][1]);
    const double grad[3][2] = {{x[1][1] - x[2][1], x[2][0] - x[1][0]},
                               {x[2][1] - x[0][1], x[0][0] - x[2][0]},
                               {x[0][1] - x[1][1], x[1][0] - x[0][0]}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            g.gradient[i][k] = grad[i][k] / g.det;
    return g;
}

// The in-plane local parts W_k of the element's nodal velocities, or false when the field holds no
// row for one of its nodes.
bool localVelocities(const mesh::IElement& element, const IDataField& field, const kernel::Frame& r,
                     double out[3][2]) {
    if (field.columns() < 3)
        return false;
    for (std::size_t k = 0; k < 3; ++k) {
        const int node = element.node(k)->index();
        if (node < 0 || static_cast<std::size_t>(node) >= field.rows())
            return false;
        const auto row = static_cast<std::size_t>(node);
        const double w[3] = {field.value(row, 0), field.value(row, 1), field.value(row, 2)};
        for (int a = 0; a < 2; ++a)
            out[k][a] = r[a][0] * w[0] + r[a][1] * w[1] + r[a][2] * w[2];
    }
    return true;
}

// a(k, j) = W_k . grad N_j.
Matrix3 advection(const TriangleGeometry& g, const double w[3][2]) {
    Matrix3 a{};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            a[k][j] = w[k][0] * g.gradient[j][0] + w[k][1] * g.gradient[j][1];
    return a;
}

// C(W)_ij = det sum_k M_ik (W_k . grad N_j).
Matrix3 convection(const TriangleGeometry& g, const Matrix3& a) {
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += kProductWeights[i][k] * a[k][j];
            c[i][j] = g.det * s;
        }
    return c;
}

// D(W)_ij = det [sum_kl M_kl (W_k . grad N_i)(W_l . grad N_j)] + div W C(W)_ij: the streamline
// term of the second-order Taylor expansion in time.
Matrix3 streamline(const TriangleGeometry& g, const Matrix3& a, const Matrix3& c) {
    const double div = a[0][0] + a[1][1] + a[2][2];
    Matrix3 d{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    s += kProductWeights[k][l] * a[k][i] * a[l][j];
            d[i][j] = g.det * s + div * c[i][j];
        }
    return d;
}

} // namespace

bool C2D3LS::buildMass(const mesh::IElement& element, const IStep&, arma::mat& out) const {
    if (element.nodeCount() != 3 || rule_.size() != 1)
        return false;
    const TriangleGeometry g = geometryOf(element);
    const IQuadraturePoint& point = *rule_.point(0);
    double n[3];
    for (std::size_t i = 0; i < 3; ++i)
        n[i] = reference_.shapeFunction(i)->value(point);
    out.set_size(3, 3);
    for (arma::uword i = 0; i < 3; ++i)
        for (arma::uword j = 0; j < 3; ++j)
            out(i, j) = point.weight() * g.det * n[i] * n[j];
    return true;
}

bool C2D3LS::buildStiffness(const mesh::IElement& element, const IStep& step, arma::mat& out) const {
    const IDataField* nVelocity = step.field(field::kNodalVelocity);
    const IDataField* dVelocity = step.field(field::kVelocityChange);
    if (element.nodeCount() != 3 || !nVelocity || !dVelocity)
        return false;
    const TriangleGeometry g = geometryOf(element);
    double vn[3][2];
    double dv[3][2];
    if (!localVelocities(element, *nVelocity, g.frame, vn) ||
        !localVelocities(element, *dVelocity, g.frame, dv))
        return false;
    const double dt = step.value(field::kDeltaTime, 0, 0);

    const Matrix3 an = advection(g, vn);
    const Matrix3 cn = convection(g, an);
    const Matrix3 cd = convection(g, advection(g, dv));
    const Matrix3 dn = streamline(g, an, cn);
    out.set_size(3, 3);
    for (arma::uword i = 0; i < 3; ++i)
        for (arma::uword j = 0; j < 3; ++j)
            out(i, j) = -dt * (cn[i][j] + 0.5 * cd[i][j]) - 0.5 * dt * dt * dn[i][j];
    return true;
}

bool C2D3LS::interpolate(const mesh::IElement&, const arma::vec& values, const geom::IPoint& point,
                         double& out) const {
    if (values.n_elem != 3)
        return false;
    double sum = 0.0;
    for (std::size_t j = 0; j < 3; ++j)
        sum += reference_.shapeFunction(j)->value(point) * values(j);
    out = sum;
    return true;
}

bool C2D3LS::computeGradient(const mesh::IElement&, const IStep&, const arma::vec&, const geom::IPoint&,
                             arma::vec&) const {
    std::cerr << "DBG: method CP3LS::computeGradient() not implemented yet" << std::endl;
    return false;
}

} // namespace brtm::fem
