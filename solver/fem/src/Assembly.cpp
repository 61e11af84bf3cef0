// Sparsity pattern, scatter and parallel assembly. The assembly first computes every element
// matrix into its own slot, then sums each row from the elements of its node in element order: no
// two threads write one entry, and every entry is summed in the order of a sequential assembly.
#include <brtm/fem/Assembly.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/mtr/ParallelLoops.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace brtm::fem {

// Builds the upper-triangle pattern of a node-by-node matrix from the mesh and adds element
// matrices into it. The pattern is built in two passes over the nodes, one to count and one to
// write the columns. The single-element scatter and the parallel assembly both end in
// addElementRow, whose binary search relies on the ascending columns produced here. Both add to
// the values already in the matrix, so a fresh assembly must start from zeroed values.
void collectNodeNeighbours(const mesh::INode& node, std::vector<int>& out) {
    const int self = node.index();
    out.clear();
    // Added first so that a node without elements still gets its diagonal entry.
    out.push_back(self);
    for (std::size_t e = 0; e < node.elementCount(); ++e) {
        const mesh::IElement& element = *node.element(e);
        for (std::size_t a = 0; a < element.nodeCount(); ++a)
            if (const int j = element.node(a)->index(); j > self)
                out.push_back(j);
    }
    // Elements that share an edge report the same neighbour repeatedly: node 4 in elements (2, 4,
    // 7) and (4, 7, 9) collects 4, 7, 7, 9 and keeps 4, 7, 9.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool buildSparsityPattern(const mesh::IMesh& mesh, mtr::Sparse<double>& out) {
    constexpr auto kMaxIndex = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    const std::uint64_t n = mesh.nodeCount();
    if (n > kMaxIndex - 1)
        return false;
    const auto rows = static_cast<std::int64_t>(n);

    // Row i's length goes to counts[i + 1], so the running sum below turns lengths into row starts
    // in place: 3, 2, 1 becomes 0, 3, 5, 6. The 64-bit type lets the total be tested before it is
    // narrowed.
    std::vector<std::int64_t> counts(n + 1, 0);
    // An exception must not leave a parallel region (it would end the process): a lack of memory is
    // noted there and thrown after it.
    bool outOfMemory = false;
#pragma omp parallel if (mtr::worthParallel(rows)) reduction(|| : outOfMemory)
    {
        std::vector<int> row;
#pragma omp for schedule(static)
        for (std::int64_t i = 0; i < rows; ++i) {
            try {
                collectNodeNeighbours(*mesh.node(static_cast<std::size_t>(i)), row);
                counts[i + 1] = static_cast<std::int64_t>(row.size());
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    for (std::int64_t i = 0; i < rows; ++i)
        counts[i + 1] += counts[i];
    if (static_cast<std::uint64_t>(counts[rows]) > kMaxIndex)
        return false;

    mtr::AlignedArray<std::int32_t> starts(n + 1);
    mtr::AlignedArray<std::int32_t> columns(static_cast<std::size_t>(counts[rows]));
    mtr::AlignedArray<double> values(static_cast<std::size_t>(counts[rows]));
    for (std::uint64_t i = 0; i <= n; ++i)
        starts[i] = static_cast<std::int32_t>(counts[i]);
    std::int32_t* cols = columns.data();
#pragma omp parallel if (mtr::worthParallel(rows)) reduction(|| : outOfMemory)
    {
        std::vector<int> row;
#pragma omp for schedule(static)
        // Each row fills its own range from counts[i] to counts[i + 1], so threads never overlap;
        // the mesh must not change between the two passes.
        for (std::int64_t i = 0; i < rows; ++i) {
            try {
                collectNodeNeighbours(*mesh.node(static_cast<std::size_t>(i)), row);
                std::copy(row.begin(), row.end(), cols + counts[i]);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    mtr::Sparse<double> pattern(std::move(values), std::move(starts), std::move(columns), n, n,
                                mtr::kSymmetricPositiveDefinite);
    // Reached only when everything succeeded: after false or an exception, out still holds its
    // previous matrix.
    out.moveFrom(pattern);
    return true;
}

namespace {

// Adds one element row a (global row r) into the matrix row.
void addElementRow(const mesh::IElement& element, const double* ke, std::size_t a, std::int32_t r,
                   bool symmetric, mtr::Sparse<double>& matrix) {
    const std::size_t n = element.nodeCount();
    const std::int32_t* first = matrix.columnIndices() + matrix.rowStarts()[r];
    const std::int32_t* last = matrix.columnIndices() + matrix.rowStarts()[r + 1];
    double* values = matrix.values();
    for (std::size_t b = 0; b < n; ++b) {
        const std::int32_t c = element.node(b)->index();
        // The mirrored entry is added when row c is handled, so nothing is lost as long as ke is
        // symmetric.
        if (symmetric && c < r)
            continue;
        // The pattern is fixed here: a column it does not store is skipped, not inserted.
        const std::int32_t* it = std::lower_bound(first, last, c);
        if (it != last && *it == c)
            values[it - matrix.columnIndices()] += ke[a + b * n];
    }
}

} // namespace

// Reads ke as n x n for n element nodes without checking its size. Concurrent calls for elements
// that share a node would write the same entries.
void scatterElementMatrix(const mesh::IElement& element, const arma::mat& ke, mtr::Sparse<double>& matrix) {
    const bool symmetric = mtr::isSymmetricType(matrix.type());
    for (std::size_t a = 0; a < element.nodeCount(); ++a) {
        const std::int32_t r = element.node(a)->index();
        if (r >= 0 && static_cast<std::uint64_t>(r) < matrix.rows())
            addElementRow(element, ke.memptr(), a, r, symmetric, matrix);
    }
}

void assembleElementMatrices(const mesh::IMesh& mesh, const ElementMatrixBuilder& build,
                             mtr::Sparse<double>& matrix) {
    const auto elements = static_cast<std::int64_t>(mesh.elementCount());
    // Slot of each element matrix (column-major, n x n) in one buffer.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(elements) + 1, 0);
    // A triangle followed by a quadrilateral gives offsets 0, 9, 25.
    for (std::int64_t e = 0; e < elements; ++e) {
        const std::size_t n = mesh.element(static_cast<std::size_t>(e))->nodeCount();
        offsets[e + 1] = offsets[e] + n * n;
    }
    std::vector<double> buffer(offsets.back());
    // Not a vector of bool, whose packed bits would make threads marking neighbouring elements
    // write the same byte.
    std::vector<char> built(static_cast<std::size_t>(elements), 0);

    bool outOfMemory = false; // noted in the region, thrown after it
#pragma omp parallel if (mtr::worthParallel(elements)) reduction(|| : outOfMemory)
    {
        arma::mat ke;
#pragma omp for schedule(static)
        for (std::int64_t e = 0; e < elements; ++e) {
            const mesh::IElement& element = *mesh.element(static_cast<std::size_t>(e));
            const std::size_t n = element.nodeCount();
            try {
                // An element whose builder declines or returns another size stays unmarked and
                // contributes nothing; the caller is not told. The builder runs on several threads
                // at once.
                if (build(element, ke) && ke.n_rows == n && ke.n_cols == n) {
                    std::copy(ke.memptr(), ke.memptr() + n * n,
                              buffer.begin() + static_cast<std::ptrdiff_t>(offsets[e]));
                    built[e] = 1;
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();

    const bool symmetric = mtr::isSymmetricType(matrix.type());
    const auto rows = static_cast<std::int64_t>(std::min<std::uint64_t>(mesh.nodeCount(), matrix.rows()));
#pragma omp parallel for schedule(static) if (mtr::worthParallel(rows))
    // The node at position r must also have index r, since the rows are matched by index below.
    for (std::int64_t r = 0; r < rows; ++r) {
        const mesh::INode& node = *mesh.node(static_cast<std::size_t>(r));
        const mesh::IElement* previous = nullptr;
        for (std::size_t k = 0; k < node.elementCount(); ++k) {
            const mesh::IElement& element = *node.element(k);
            // An element that names the node twice is listed twice; its rows are all taken at once.
            if (&element == previous)
                continue;
            // Catches only repeats that directly follow each other in the node's list.
            previous = &element;
            // A negative index becomes a huge unsigned value and fails the range test.
            const auto e = static_cast<std::size_t>(element.index());
            if (e >= built.size() || !built[e])
                continue;
            // No stop at the first match: in a collapsed quadrilateral (5, 6, 7, 7), row 7 takes
            // both local rows 2 and 3.
            for (std::size_t a = 0; a < element.nodeCount(); ++a)
                if (element.node(a)->index() == r)
                    addElementRow(element, buffer.data() + offsets[e], a, static_cast<std::int32_t>(r),
                                  symmetric, matrix);
        }
    }
}

} // namespace brtm::fem
