// The solver tests run their parallel loops and the BLAS under the direct solver on at most four
// threads: the machines they run on are shared, and spinning thread pools of the full core count
// slow these small problems down tenfold.
#include <brtm/mtr/FactorisedMatrix.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

class ThreadCountEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        brtm::mtr::setThreadCount(std::min(cores, 4));
    }
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ThreadCountEnvironment);

} // namespace
