// The level-set transport solver: the lumped mass of the triangles, the non-symmetric transport
// matrix on the full pattern of the mesh, and the explicit transport step.
#include <brtm/fem/Assembly.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/IDataField.h>
#include <brtm/fem/IStep.h>
#include <brtm/fem/LevelSetElement.h>
#include <brtm/fem/lset/LevelSetSolver.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>

#include <krLogger/krLogger.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace brtm::fem::lset {

namespace {

void report(ILogger* logger, ILogEvent* event) {
    if (logger)
        logger->logAndDispose(event);
    else
        delete event;
}

// The symmetric pattern (upper triangle, row by row) with its lower half filled in, all values 0.
// The transport matrix is not symmetric: a matrix that kept only its upper triangle would apply
// that half mirrored in place of the lower one. False when the entries exceed 32-bit indices.
bool fullPattern(const mtr::Sparse<double>& upper, mtr::Sparse<double>& out) {
    const std::size_t n = upper.rows();
    const std::int32_t* starts = upper.rowStarts();
    const std::int32_t* columns = upper.columnIndices();
    std::vector<std::int64_t> lower(n, 0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::int64_t k = starts[r]; k < starts[r + 1]; ++k)
            if (static_cast<std::size_t>(columns[k]) != r)
                ++lower[static_cast<std::size_t>(columns[k])];
    std::vector<std::int64_t> first(n + 1, 0);
    for (std::size_t r = 0; r < n; ++r)
        first[r + 1] = first[r] + lower[r] + (starts[r + 1] - starts[r]);
    if (first[n] > std::numeric_limits<std::int32_t>::max())
        return false;

    mtr::AlignedArray<std::int32_t> outStarts(n + 1);
    mtr::AlignedArray<std::int32_t> outColumns(static_cast<std::size_t>(first[n]));
    mtr::AlignedArray<double> outValues(static_cast<std::size_t>(first[n]));
    for (std::size_t r = 0; r <= n; ++r)
        outStarts[r] = static_cast<std::int32_t>(first[r]);
    // Row c's entries above the diagonal become column c of the rows below; taking the rows in
    // ascending order keeps the columns of each row ascending.
    std::vector<std::int64_t> next(first.begin(), first.end() - 1);
    for (std::size_t c = 0; c < n; ++c)
        for (std::int64_t k = starts[c]; k < starts[c + 1]; ++k)
            if (const auto r = static_cast<std::size_t>(columns[k]); r != c)
                outColumns[static_cast<std::size_t>(next[r]++)] = static_cast<std::int32_t>(c);
    for (std::size_t r = 0; r < n; ++r)
        for (std::int64_t k = starts[r]; k < starts[r + 1]; ++k)
            outColumns[static_cast<std::size_t>(next[r]++)] = columns[k];
    mtr::Sparse<double> full(std::move(outValues), std::move(outStarts), std::move(outColumns), n, n,
                             mtr::kGeneral);
    out.moveFrom(full);
    return true;
}

} // namespace

LevelSetSolver::LevelSetSolver(ILogger* logger, IStep* step, const mesh::IMesh* mesh)
    : FemSolver(logger, step, mesh) {}

LevelSetSolver::~LevelSetSolver() = default;

bool LevelSetSolver::createElements() {
    setElement(mesh::kTria3, std::make_unique<C2D3LS>());
    if (FemSolver::initialise())
        return true;
    report(logger(), newEventStr(2, "Failed to initialise the Level Set FEM resin front solver."));
    return false;
}

bool LevelSetSolver::assembleMass() {
    // Every node needs a share of some triangle's area, or the mass matrix is singular.
    for (std::size_t i = 0; i < mesh()->nodeCount(); ++i) {
        const mesh::INode& node = *mesh()->node(i);
        bool transported = false;
        for (std::size_t e = 0; e < node.elementCount() && !transported; ++e)
            transported = element(node.element(e)->kind()) != nullptr;
        if (!transported) {
            report(logger(),
                   newEventFrm(2,
                               "Node id=%d belongs to no 3-node shell element. The level set solver "
                               "fills meshes of 3-node shell elements only.",
                               node.id()));
            return false;
        }
    }
    const IStep& step = *this->step();
    // The one-point element mass has rank one, and so has their sum over a strip or any mesh whose
    // nodes can be coloured in three colours with every triangle holding all three (every regular
    // grid): the matrix would be singular. Each element mass is lumped onto its diagonal, which
    // keeps every node's share of the area.
    assembleElementMatrices(
        *mesh(),
        [this, &step](const mesh::IElement& element, arma::mat& me) {
            const IFiniteElement* prototype = this->element(element.kind());
            if (!prototype || !prototype->buildMass(element, step, me))
                return false;
            me = arma::diagmat(arma::sum(me, 1));
            return true;
        },
        mass_);
    return true;
}

bool LevelSetSolver::initialise() {
    factorisedMass_.reset();
    levelSet_ = nullptr;
    try {
        if (!createElements())
            return false;
        mtr::Sparse<double> transport;
        if (!fullPattern(matrix(), transport)) {
            report(logger(), newEventFrm(2,
                                         "The level set transport matrix of %zu nodes exceeds the 32-bit "
                                         "indices of the sparse solver.",
                                         mesh()->nodeCount()));
            return false;
        }
        mass_.moveFrom(matrix());
        matrix().moveFrom(transport);
        if (!assembleMass())
            return false;
        factorisedMass_ = mtr::FactorisedMatrix::create(0, mass_);
        if (factorisedMass_->error() != mtr::kSolverOk) {
            factorisedMass_.reset();
            return false;
        }
    } catch (const std::bad_alloc&) {
        factorisedMass_.reset();
        report(logger(),
               newEventStr(2, "Not enough memory to initialise the Level Set FEM resin front solver."));
        return false;
    }
    const std::size_t nodes = mesh()->nodeCount();
    levelSet_ = step()->field(field::kLevelSet);
    return holdsRows(levelSet_, nodes, 1) && holdsRows(step()->field(field::kNodalVelocity), nodes, 3) &&
           holdsRows(step()->field(field::kVelocityChange), nodes, 3);
}

bool LevelSetSolver::advance() {
    if (!factorisedMass_ || !levelSet_)
        return false;
    try {
        matrix().fill(0.0);
        if (!assemble())
            return false;
        const std::size_t n = mesh()->nodeCount();
        std::vector<double> phi(n);
        for (std::size_t i = 0; i < n; ++i)
            phi[i] = levelSet_->value(i, 0);
        // M^-1 (A phi) with one solve on the kept factorisation, in place of forming M^-1 A.
        mtr::AlignedArray<double> change = matrix().multiply(phi.data());
        if (factorisedMass_->solve(0, change.data()) != mtr::kSolverOk)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            levelSet_->setValue(phi[i] + change[i], i, 0);
        return true;
    } catch (const std::bad_alloc&) {
        report(logger(), newEventStr(2, "Not enough memory to advance the level set."));
        return false;
    }
}

} // namespace brtm::fem::lset
