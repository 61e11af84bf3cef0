/*
 * Writes the deck in one pass: nodes and elements row by row from the same 1-based numbering, then
 * gate, section and step, with the caller's writer cards last, after the step card.
 */
#include "PlateDeck.h"

#include <cstdio>

namespace bench {

const char* const kExampleWriters = "*WRITER, TYPE=NATIVE, FREQUENCY=10\nDEFAULT\n"
                                    "*WRITER, TYPE=ASCII, FREQUENCY=10\nDEFAULT\n"
                                    "*WRITER, TYPE=HYPERMESH, FREQUENCY=10\nDEFAULT\n";

bool writePlateDeck(const std::string& path, int n, long iterations, const char* writers) {
    std::FILE* deck = std::fopen(path.c_str(), "wb");
    if (!deck)
        return false;
    std::fprintf(deck, "*NODE\n");
    const double h = 0.2 / n;
    // Integer offsets from n / 2 are scaled by h, so mirrored nodes differ only in sign; 17
    // significant digits preserve each double.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            std::fprintf(deck, "%d, %.17g, %.17g, 0.0\n", 1 + i + (n + 1) * j, (i - n / 2) * h,
                         (j - n / 2) * h);
    std::fprintf(deck, "*ELEMENT, TYPE=S4, ELSET=PLATE\n");
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Corners run counter-clockwise from a: for n = 2 the first element is 1, 2, 5, 4.
            const int a = 1 + i + (n + 1) * j;
            std::fprintf(deck, "%d, %d, %d, %d, %d\n", 1 + i + n * j, a, a + 1, a + n + 2, a + n + 1);
        }
    // The node with i = j = n / 2: 5 for n = 2.
    std::fprintf(deck, "*NSET, NSET=GATE\n%d\n", 1 + n / 2 + (n + 1) * (n / 2));
    std::fprintf(deck, "*SHELLPREFORM, ELSET=PLATE\n0.004, 0.5, 1e-10, 1e-10, 0.0\n");
    std::fprintf(deck, "*STEP, NAME=Fill, SOLVER=CONTROLVOLUME\n*RESIN\n0.1\n*VACUUMPRESSURE\n0.0\n"
                       "*INLETGATE, TYPE=PRESSURE, NSET=GATE\n200000.0\n");
    if (iterations > 0)
        std::fprintf(deck, "*TERMINATOR, TYPE=MaxIteration\n%ld\n", iterations);
    std::fputs(writers, deck);
    // Closing flushes buffered text, so a failure there also returns false.
    return std::fclose(deck) == 0;
}

} // namespace bench
