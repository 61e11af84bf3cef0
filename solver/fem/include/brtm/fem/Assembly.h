// From the mesh to the global matrix: the sparsity pattern (each node row holds the node and its
// higher-numbered neighbours), the scatter of one element matrix and the parallel assembly of all.
#pragma once

#include <brtm/mtr/Sparse.h>

#include <armadillo>

#include <functional>
#include <vector>

namespace brtm::mesh {
class IElement;
class IMesh;
class INode;
} // namespace brtm::mesh

namespace brtm::fem {

// S_i = {i} and every node j > i of an element in node i's element list, ascending.
void collectNodeNeighbours(const mesh::INode& node, std::vector<int>& out);

// Type 2, rows = columns = node count, all values 0. False (out untouched) when the node count or
// the number of entries exceeds the 32-bit indices; throws std::bad_alloc when memory runs out.
bool buildSparsityPattern(const mesh::IMesh& mesh, mtr::Sparse<double>& out);

// Adds K_e(a, b) to A(index of node a, index of node b); a symmetric A takes only the entries at or
// above the diagonal, and an entry the pattern lacks is dropped.
void scatterElementMatrix(const mesh::IElement& element, const arma::mat& ke, mtr::Sparse<double>& matrix);

// Builds the matrix of every element for which build returns true (elements it refuses are
// skipped) and adds them all into the matrix, with the same result as scattering the elements one
// by one in index order. Both the element loop and the row loop are parallel; build must be safe
// to call from several threads. Throws std::bad_alloc when memory runs out.
using ElementMatrixBuilder = std::function<bool(const mesh::IElement&, arma::mat&)>;
void assembleElementMatrices(const mesh::IMesh& mesh, const ElementMatrixBuilder& build,
                             mtr::Sparse<double>& matrix);

} // namespace brtm::fem
