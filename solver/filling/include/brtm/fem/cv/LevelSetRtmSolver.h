// The level-set filling solver: the flow front is the zero contour of a nodal level set, negative
// or zero in the filled region. Each iteration solves the Darcy pressure on the filled region,
// extends the front speed of the filled region to the rest of the mesh, and carries the level set
// over one time step with the transport element of the 3-node shells.
#pragma once

#include <brtm/fem/DegreesOfFreedom.h>
#include <brtm/fem/cv/RtmSolver.h>
#include <brtm/fem/lset/LevelSetSolver.h>
#include <brtm/mtr/PinnedFactorisation.h>
#include <brtm/mtr/Sparse.h>

#include <armadillo>

#include <cstdint>
#include <memory>
#include <vector>

#ifndef KR_LEVELSET_TRACE
#define KR_LEVELSET_TRACE 0
#endif

namespace brtm::fem {
class IDataField;
}

namespace brtm::fem::cv {

class LevelSetRtmSolver final : public RtmSolver {
public:
    // Adds, each unless the step holds a field of that name: "deltaTime" (0), "nVelocity" and
    // "dVelocity" (nodes x 3), "levelSet" (nodes x 1) and "fillFactor" read from "levelSet".
    LevelSetRtmSolver(IProject* project, IRtmStep* step);
    ~LevelSetRtmSolver() override;

    // The base set-up, zero front velocities and the transport solver.
    bool initialise() override;
    // The time loop; true when a stop criterion ended it.
    bool solve() override;
    void finalise() override;
    // Element velocities at the centroids where an element has a filled node, 0 elsewhere.
    bool computeVelocities() override;
    // The base results, then the level set (0x20).
    bool writeResults(drv::IResultWriter* writer) override;

    // Minus the distance to the nearest seed (a non-inlet node of an element with an inlet node)
    // at the inlet nodes, plus that distance elsewhere; the seeds start at 0, filled, with the
    // step's time as their fill time.
    void initialiseLevelSet();
    // Filled non-inlet nodes, ascending. May be empty.
    std::unique_ptr<DegreesOfFreedom> activeDegreesOfFreedom() const;
    // -(K / mu) grad phi of the element at its reference centroid, in global axes.
    void levelSetGradient(const mesh::IElement& element, arma::vec& out) const;
    // The nodal front velocity "nVelocity" (and its change "dVelocity"): the mean front velocity
    // of the elements around each free or inlet node, and ahead of the front the harmonic
    // extension of that speed, directed away from the filled region. An open part that no free or
    // inlet node reaches keeps speed 0.
    bool extendVelocities(const IDegreesOfFreedom& freeNodes);
    // Half the shortest time in which the front velocity of an element crosses one axis
    // component of an edge that the front cuts; the largest finite double when no edge gives one.
    double computeTimeStep() const;
    // Elements without a node outside the filled region, over all elements.
    double filledFraction() const;

    // Null outside initialise .. finalise.
    lset::LevelSetSolver* transportSolver() const { return transport_.get(); }

    // Whether the build writes the solved extension and one "Vx(" line per open node and
    // iteration to the standard output stream (configure with -DKR_LEVELSET_TRACE=ON).
    static constexpr bool kTraceExtension = KR_LEVELSET_TRACE != 0;

private:
    // initialise, allocation failures left to the caller.
    bool prepare();
    bool isInlet(std::size_t node) const { return isInlet_[node] != 0; }
    double phi(std::size_t node) const;
    // The Darcy velocity at the element's centroid divided by its porosity: the speed of the
    // resin in the pores, which is the speed of the front.
    void frontVelocity(const mesh::IElement& element, arma::vec& out) const;
    // Slows the nodes (three values each) that the next time step would carry across more than
    // half of one of their triangles down to that limit.
    void limitCourantNumbers(std::vector<double>& velocity) const;
    // The time step of the next transport from the current state: computeTimeStep within the
    // inlet history's limits, or the wait until an inlet drives flow; not finite (or the largest
    // double) when there is none.
    double plannedTimeStep() const;
    // The symmetric neighbours of every node in the pressure matrix, with the position of the
    // coupling in its stored upper triangle.
    void buildCouplings();
    // y := K_uu^-1 K_uk s over the open nodes that a known node reaches through couplings of the
    // pressure matrix (0 at the others), solved on the whole mesh with the other rows pinned, so
    // that one analysis serves the whole step and the factor is updated as the front moves.
    bool solveExtension(const std::vector<std::uint8_t>& known, const std::vector<double>& speed,
                        std::vector<double>& y);
    // Brings the kept factor to the reached set; factorises afresh when an update failed.
    bool followReach(const std::vector<std::uint8_t>& reached);
    // After a transport over [time, time + dt] from the level set `before`: a filled node keeps
    // the lower of its two values (the filled region never shrinks); a node that the front reached
    // is filled, its fill time interpolated within the step.
    void settleFront(const std::vector<double>& before, double time, double dt);
    // The pore volume that each node stands for (a third of each triangle's around it) and the
    // flow into the mould through the inlet nodes, (K p) summed over them.
    void measurePoreVolumes();
    double inflow() const;
    // False when the step dt would take in more resin than the empty part of the mould holds:
    // the front is stuck while the gate still drives flow, and no time step can move it.
    bool stepIsPhysical(double dt) const;
    bool runLoop(std::size_t& iteration);

    std::unique_ptr<lset::LevelSetSolver> transport_;
    IDataField* levelSet_ = nullptr;
    IDataField* nVelocity_ = nullptr;
    IDataField* dVelocity_ = nullptr;
    IDataField* fillTime_ = nullptr;
    std::vector<std::uint8_t> isInlet_;
    std::vector<std::uint8_t> filled_;
    std::vector<double> poreVolume_;
    std::vector<std::int32_t> couplingStart_, couplingNode_;
    std::vector<std::int64_t> couplingAt_;
    mtr::Sparse<double> extension_;
    // The extension's factor: the reached open nodes free, every other row pinned.
    std::unique_ptr<mtr::PinnedFactorisation> extensionFactor_;
    bool outOfMemory_ = false;
};

} // namespace brtm::fem::cv
