// A result writer that writes nothing: each time a control-volume step asks it whether to write a
// frame (once per iteration), it solves the pressure of the last solve again by penalty, on a matrix
// assembled afresh, and records how far the solver's own pressure lies from it.
#pragma once

#include <brtm/fem/DarcySolver.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/fem/drv/IResultWriter.h>

#include <armadillo>

#include <algorithm>
#include <cstddef>

namespace fillingtest {

class PenaltyCheck final : public brtm::fem::drv::IResultWriter {
public:
    // The solver of the step that holds the writer, set once it exists.
    brtm::fem::cv::ControlVolumeRtmSolver* solver = nullptr;
    // The largest |p - p_penalty| / |p_penalty|_inf seen, the number of comparisons, and whether a
    // penalty solve failed.
    double largestDeviation = 0.0;
    std::size_t comparisons = 0;
    bool penaltyFailed = false;

    bool shouldWrite(std::size_t iteration, double, double) override {
        // Iteration 1 runs on the initial pressure: the first solve comes after it.
        if (!solver || iteration < 2 || !solver->pressureSolver())
            return false;
        brtm::fem::darcy::DarcySolver& darcy = *solver->pressureSolver();
        // The solver brings only the pressure next to the front up to date between frames.
        if (!darcy.completePressure()) {
            penaltyFailed = true;
            return false;
        }
        // The pressure does not depend on a uniform factor on K: the viscosity of the moment does.
        brtm::fem::darcy::DarcySolver penalty(nullptr, solver->step(), solver->mesh(),
                                              solver->inletCondition());
        if (!penalty.initialise() || !penalty.solvePressureByPenalty(darcy.freeNodes())) {
            penaltyFailed = true;
            return false;
        }
        const double scale = arma::norm(penalty.pressure(), "inf");
        largestDeviation =
            std::max(largestDeviation, arma::norm(darcy.pressure() - penalty.pressure(), "inf") / scale);
        ++comparisons;
        return false;
    }
    bool open() override { return true; }
    bool close() override { return true; }
    bool beginStep(const brtm::fem::drv::IResultStep*) override { return true; }
    bool endStep() override { return true; }
    bool beginFrame(const brtm::fem::drv::IResultFrame*, std::size_t) override { return true; }
    bool endFrame() override { return true; }
    bool beginResult(const brtm::fem::drv::IResult*) override { return true; }
    bool endResult() override { return true; }
    bool writeField(const brtm::fem::drv::IResultField*) override { return true; }
    bool endField() override { return true; }
    int resultMask() const override { return 0; }
    const char* path() const override { return "penalty check"; }
};

} // namespace fillingtest
