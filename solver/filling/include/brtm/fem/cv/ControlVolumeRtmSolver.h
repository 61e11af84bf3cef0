// The control-volume filling solver: every node owns the median-dual control volume around it, with
// a fill factor from 0 (empty) to 1 (filled). Each iteration takes the shortest time in which a
// partly filled control volume fills from the Darcy inflow through its dual faces, advances every
// fill factor by it, and solves the pressure again with the filled nodes free. Only the front (the
// nodes not yet filled next to a filled one) can take resin, so each iteration works on the front
// and on the nodes that just filled, not on the whole mesh.
#pragma once

#include <brtm/fem/DegreesOfFreedom.h>
#include <brtm/fem/cv/DualMesh.h>
#include <brtm/fem/cv/RtmSolver.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brtm::fem {
class IDataField;
}

namespace brtm::fem::cv {

class ControlVolumeRtmSolver final : public RtmSolver {
public:
    // Adds the zero fields "fillFactor" and "flowRate" (nodes x 1) unless the step holds them.
    ControlVolumeRtmSolver(IProject* project, IRtmStep* step);
    ~ControlVolumeRtmSolver() override;

    // The base set-up, then the inlet nodes filled and a fresh dual mesh.
    bool initialise() override;
    // The time loop; true when a stop criterion ended it.
    bool solve() override;
    void finalise() override;
    // Element velocities at the centroids where an element has a filled node, 0 elsewhere.
    bool computeVelocities() override;
    // The base results, then the mass flow rate (0x2).
    bool writeResults(drv::IResultWriter* writer) override;

    // Filled non-inlet nodes, ascending; when there is none, those within ten machine epsilons of
    // filled. May be empty.
    std::unique_ptr<DegreesOfFreedom> activeDegreesOfFreedom() const;
    // Darcy inflow of every partly filled node through the faces of its cells whose element has a
    // filled node; never negative, 0 for filled nodes.
    void computeFlowRates();
    // The shortest fill time of a partly filled node with inflow; NaN when there is none.
    double computeTimeStep();
    // Advances every partly filled node by dt; nodes reaching the threshold fill and get their
    // fill time.
    void updateFillFactors(double dt);
    // The pressure solve of the next iteration, with the filled non-inlet nodes free (those of
    // activeDegreesOfFreedom); the nodes filled since the last solve are added to the kept factor.
    bool solvePressure();
    // Nodes at or above the threshold over all nodes.
    double filledFraction() const;

    // Null outside initialise .. finalise.
    mesh::DualMesh* dualMesh() const { return dualMesh_.get(); }

private:
    bool isFilled(std::size_t node) const { return fill_[node] >= 1.0; }
    void setFill(std::size_t node, double value);
    // Counts the node's elements as holding a filled node, and their nodes as touching the resin;
    // moves the node off the front and its neighbours that are not filled onto it.
    void markFilled(std::size_t node);
    void joinFront(std::size_t node);
    void leaveFront(std::size_t node);
    double inflow(std::size_t node);
    // The pore volume of the node's control volume, kept while the node is not filled.
    double volumeOf(std::size_t node);
    // The inflow terms of a node's cells, made from its control volume.
    void buildInflowTerms(std::size_t node, double viscosity);
    std::size_t countAtThreshold() const;

    std::unique_ptr<mesh::DualMesh> dualMesh_;
    // The step fields, and mirrors of the two nodal ones that the loops read most.
    IDataField* fillField_ = nullptr;
    IDataField* flowField_ = nullptr;
    IDataField* fillTimeField_ = nullptr;
    std::vector<double> fill_;
    std::vector<double> flow_;
    // Per element, the number of its nodes that are filled; per node, whether one of its elements
    // holds a filled node (only such a node can take resin) and whether it is an inlet node.
    std::vector<std::uint8_t> filledNodes_;
    std::vector<std::uint8_t> touchesResin_;
    std::vector<std::uint8_t> isInlet_;
    double threshold_ = 1.0;
    // The nodes that touch the resin and are not filled, in no order, and each node's place there
    // (-1 off the front).
    std::vector<int> front_;
    std::vector<std::int64_t> frontPlace_;
    // Nodes filled since the last flow rates (their rate drops to 0 there), and non-inlet nodes
    // filled since the last pressure solve.
    std::vector<int> filledSinceFlow_;
    std::vector<int> filledSinceSolve_;
    std::size_t filledNonInlet_ = 0;
    std::size_t atThreshold_ = 0;
    // The pressure solver's free set is the set of filled non-inlet nodes (not the fall-back one).
    bool freeSetFollowsFill_ = true;
    // The inflow through a cell's faces is linear in the pressures of its element's nodes: per cell
    // of a front node, the coefficients of that sum (area times normal . velocity for a unit
    // pressure at each node) at the viscosity they were made with. Made when the node's inflow is
    // first asked for, dropped when it fills.
    struct CellInflow {
        std::size_t element = 0;
        double viscosity = 1.0;
        std::array<double, 8> coefficients{};
        std::array<std::int32_t, 8> nodes{};
        std::uint8_t count = 0;
    };
    std::vector<std::vector<CellInflow>> inflowTerms_;
    std::vector<double> volumes_;
    // The free nodes whose pressure the next flow rates read, and a mark per node of this set.
    std::vector<int> needed_;
    std::vector<std::uint64_t> neededMark_;
    std::uint64_t neededStamp_ = 0;
};

} // namespace brtm::fem::cv
