// A rectangular coordinate system given by its origin and two axes; the third is A x B on each call.
// The model reader stores unit, orthogonal axes.
#pragma once

#include <brtm/mesh/ISystem.h>

#include <array>

namespace brtm::mesh {

class RectangularSystem final : public ISystem {
public:
    RectangularSystem(const std::array<double, 3>& origin, const std::array<double, 3>& axisA,
                      const std::array<double, 3>& axisB)
        : origin_(origin), axisA_(axisA), axisB_(axisB) {}

    void origin(double out[3]) const override { copy(origin_, out); }
    void axisA(double out[3]) const override { copy(axisA_, out); }
    void axisB(double out[3]) const override { copy(axisB_, out); }
    void axisC(double out[3]) const override {
        const auto& a = axisA_;
        const auto& b = axisB_;
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    }

private:
    static void copy(const std::array<double, 3>& v, double out[3]) {
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
    }

    std::array<double, 3> origin_;
    std::array<double, 3> axisA_;
    std::array<double, 3> axisB_;
};

} // namespace brtm::mesh
