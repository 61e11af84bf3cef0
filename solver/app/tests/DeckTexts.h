// BDK deck texts for the tests that run fillSolver: grids of shells and hexahedra, sets, preforms
// and steps, written card by card as a user would.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace decktest {

struct Material {
    double permeability = 1e-10;
    double viscosity = 0.1;
    double inletPressure = 1e5;
    double volumeFraction = 0.5;
};

inline std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

using Point = std::array<double, 3>;

// (nx + 1) x (ny + 1) nodes, node (i, j) numbered 1 + i + (nx + 1) j; element (i, j) numbered
// 1 + i + nx j, counter-clockwise.
inline std::string shellGrid(int nx, int ny, const std::function<Point(int, int)>& place,
                             const std::string& elset) {
    std::string text = "*NODE\n";
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const Point p = place(i, j);
            text += std::to_string(1 + i + (nx + 1) * j) + ", " + number(p[0]) + ", " + number(p[1]) + ", " +
                    number(p[2]) + "\n";
        }
    text += "*ELEMENT, TYPE=S4, ELSET=" + elset + "\n";
    const auto node = [nx](int i, int j) { return std::to_string(1 + i + (nx + 1) * j); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            text += std::to_string(1 + i + nx * j) + ", " + node(i, j) + ", " + node(i + 1, j) + ", " +
                    node(i + 1, j + 1) + ", " + node(i, j + 1) + "\n";
    return text;
}

// A row of n cubes of edge h along x: node (i, j, k) numbered 1 + i + (n + 1)(j + 2k).
inline std::string hexaStrip(int n, double h, const std::string& elset) {
    std::string text = "*NODE\n";
    const auto id = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + 2 * k); };
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 1; ++j)
            for (int i = 0; i <= n; ++i)
                text += std::to_string(id(i, j, k)) + ", " + number(i * h) + ", " + number(j * h) + ", " +
                        number(k * h) + "\n";
    text += "*ELEMENT, TYPE=C3D8, ELSET=" + elset + "\n";
    constexpr int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < n; ++i) {
        text += std::to_string(i + 1);
        for (const auto& c : corners)
            text += ", " + std::to_string(id(i + c[0], c[1], c[2]));
        text += "\n";
    }
    return text;
}

inline std::string nodeSet(const std::string& name, const std::vector<int>& ids) {
    std::string text = "*NSET, NSET=" + name + "\n";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += std::to_string(ids[i]) + (i + 1 == ids.size() || i % 8 == 7 ? "\n" : ", ");
    return text;
}

inline std::string shellPreform(const std::string& elset, double thickness, const Material& m = {}) {
    return "*SHELLPREFORM, ELSET=" + elset + "\n" + number(thickness) + ", " + number(m.volumeFraction) +
           ", " + number(m.permeability) + ", " + number(m.permeability) + ", 0\n";
}

inline std::string solidPreform(const std::string& elset, const Material& m = {}) {
    const std::string k = number(m.permeability);
    return "*SOLIDPREFORM, ELSET=" + elset + "\n" + number(m.volumeFraction) + ", " + k + ", " + k + ", 0, " +
           k + ", 0, 0\n";
}

// A step with a constant viscosity, no vacuum, one pressure gate, the given extra cards
// (TERMINATOR ...) and the three writers with every result.
inline std::string step(const std::string& name, const std::string& gate, const Material& m = {},
                        const std::string& extra = "") {
    return "*STEP, NAME=" + name + ", SOLVER=CONTROLVOLUME\n*RESIN\n" + number(m.viscosity) +
           "\n*VACUUMPRESSURE\n0\n*INLETGATE, TYPE=PRESSURE, NSET=" + gate + "\n" + number(m.inletPressure) +
           "\n" + extra +
           "*WRITER, TYPE=NATIVE\nALL\n*WRITER, TYPE=ASCII, FREQUENCY=5\nALL\n*WRITER, TYPE=HYPERMESH, "
           "FREQUENCY=5\nALL\n";
}

} // namespace decktest
