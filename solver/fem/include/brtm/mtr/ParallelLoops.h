// Below these sizes a loop runs on the calling thread: starting a team, and the spinning of its
// threads after the loop while the sparse solver wants the cores, cost more than the loop saves.
#pragma once

#include <cstdint>

namespace brtm::mtr {

// Loops over rows, nodes or elements, each iteration doing some work.
constexpr std::int64_t kParallelLoopMinimum = 2048;
// Loops over matrix entries, each iteration one load and one store.
constexpr std::int64_t kParallelEntryMinimum = 1 << 18;

constexpr bool worthParallel(std::int64_t iterations) {
    return iterations >= kParallelLoopMinimum;
}

constexpr bool worthParallelEntries(std::int64_t entries) {
    return entries >= kParallelEntryMinimum;
}

} // namespace brtm::mtr
