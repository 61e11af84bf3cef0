// The plate example refined, as a deck file: n x n four-node shells over 0.2 m x 0.2 m (n even),
// 4 mm, the gate at the centre node, the example's resin and pressure, and the given writer cards.
// The plate is centred on the origin, so that mirrored nodes have exactly mirrored coordinates and
// fill in the same iteration, as in the example.
#pragma once

#include <string>

namespace bench {

// The example's three writers, a frame every 10 iterations.
extern const char* const kExampleWriters;

// False when the file cannot be written. A MaxIteration criterion when iterations > 0.
bool writePlateDeck(const std::string& path, int n, long iterations, const char* writers = kExampleWriters);

} // namespace bench
