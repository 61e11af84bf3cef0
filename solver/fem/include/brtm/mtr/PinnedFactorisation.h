// A kept LDL' factorisation of a symmetric positive definite matrix of which a changing set of rows
// is pinned: a pinned row stands in the factorised system as a row of the identity, and the value it
// is pinned at moves to the right-hand side of the free rows. The whole pattern is analysed once;
// freeing or pinning a row afterwards updates the factor (a row addition or deletion) instead of
// factorising anew, so a filling solver whose free set grows by a few nodes per iteration pays for
// those rows and one solve.
#pragma once

#include <brtm/mtr/Sparse.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace brtm::mtr {

class PinnedFactorisation {
public:
    // The ordering and symbolic analysis of the matrix's whole pattern (type 2; borrowed: it must
    // stay alive with the same pattern while the factorisation exists). Never null; error() tells
    // whether the analysis succeeded. No row is factorised yet.
    static std::unique_ptr<PinnedFactorisation> create(const Sparse<double>& matrix);
    ~PinnedFactorisation();
    PinnedFactorisation(const PinnedFactorisation&) = delete;
    PinnedFactorisation& operator=(const PinnedFactorisation&) = delete;

    // The code of the analysis, or of the last factorisation or update (0 on success).
    std::int32_t error() const { return error_; }
    // A factor that solve() may use: factorised, and no update failed since.
    bool factored() const { return factored_; }
    std::int32_t size() const { return n_; }

    // Numeric factorisation of the matrix's current values with the rows marked 1 free and every
    // other row pinned. Refuses a matrix that is not finite, not positive definite on the free rows
    // or numerically singular there (a pivot below kPivotTolerance of its row's diagonal).
    std::int32_t factorise(const std::vector<std::uint8_t>& freeRows);
    // Frees a pinned row, or pins a free one, by updating the factor. The pivots that the update
    // changed are checked as factorise checks them; after a failure the factor is unusable until
    // the next factorise.
    std::int32_t freeRow(std::int32_t row);
    std::int32_t pinRow(std::int32_t row);
    const std::vector<std::uint8_t>& freeRows() const { return free_; }

    // True when the matrix holds the values that the factor was made from, up to followScale.
    bool matchesMatrix() const;
    // The matrix's values were all multiplied by a positive finite factor (Sparse::scale): the
    // factor stands for the scaled matrix as it is, and later rows and right-hand sides are taken
    // back to its scale. False, with nothing changed, for any other factor.
    bool followScale(double factor);

    // On input p holds, in the pinned rows, the values they are pinned at (size() values). On 0
    // the free rows hold the solution and the pinned rows keep their values exactly; otherwise p is
    // unchanged: a factor that is not usable, a right-hand side or a solution that is not finite.
    // With needed rows, only those free rows (and the rows they depend on) are solved for; the other
    // free rows of p keep their values until completeSolve finishes the same solve, which it can as
    // long as the factor has not changed since (pending()). With valued rows, the pinned rows not
    // listed are taken to be pinned at 0 (their values in p are not read).
    std::int32_t solve(double* p, const std::vector<std::int32_t>* needed = nullptr,
                       const std::vector<std::int32_t>* valued = nullptr);
    std::int32_t completeSolve(double* p);
    bool pending() const { return pending_; }

    // A pivot below this fraction of its row's diagonal counts as zero (as for FactorisedMatrix).
    static constexpr double kPivotTolerance = 1e-10;

    struct Cholmod;

private:
    explicit PinnedFactorisation(const Sparse<double>& matrix);
    // The entries of the matrix's column `row` (both triangles) towards free rows, in the factor's
    // order, scaled back to the factor's scale; false when a value is not finite.
    bool gatherColumn(std::int32_t row);
    // Checks the pivots of the column and of its ancestors in the elimination tree.
    bool pivotsHoldFrom(std::int64_t column) const;
    bool pivotHolds(std::int64_t column) const;
    // x_j of L' x = z, the rows below j already solved, in the solve vector.
    void backSolveColumn(std::int32_t j);
    // The free rows of the solve vector into p, when they are finite.
    std::int32_t finishSolve(double* p);
    std::int32_t fail(std::int32_t code);

    const Sparse<double>* matrix_;
    std::int32_t n_ = 0;
    std::int32_t error_ = kSolverOk;
    bool factored_ = false;
    bool pending_ = false;
    std::vector<std::uint8_t> free_;
    // The values the factor was made from, scaled along with the matrix; the scale since then.
    std::vector<double> snapshot_;
    double scale_ = 1.0;
    // The entries above the diagonal grouped by column: the lower triangle read row by row.
    std::vector<std::int32_t> lowerStarts_, lowerRows_, lowerPositions_;
    std::vector<std::int64_t> diagonal_;
    // Position of each row in the factor's order.
    std::vector<std::int32_t> position_;
    std::unique_ptr<Cholmod> cholmod_;
};

} // namespace brtm::mtr
