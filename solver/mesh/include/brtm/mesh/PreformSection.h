// A preform section as the model reader builds it from one POROUS row.
#pragma once

#include <brtm/mesh/ISection.h>

#include <array>

namespace brtm::mesh {

class PreformSection final : public ISection {
public:
    // permeabilities in the order KXX, KYY, KXY, KZZ, KXZ, KYZ; system not owned, may be null.
    PreformSection(int kind, double thickness, double volumeFraction,
                   const std::array<double, 6>& permeabilities, ISystem* system)
        : permeabilities_(permeabilities), kind_(kind), volumeFraction_(volumeFraction),
          thickness_(thickness), system_(system) {}

    int kind() const override { return kind_; }
    double thickness() const override { return thickness_; }
    double volumeFraction() const override { return volumeFraction_; }
    void permeability(double out[6]) const override {
        for (int i = 0; i < 6; ++i)
            out[i] = permeabilities_[i];
    }
    void setPermeability(const double in[6]) override {
        for (int i = 0; i < 6; ++i)
            permeabilities_[i] = in[i];
    }
    ISystem* system() const override { return system_; }

private:
    std::array<double, 6> permeabilities_;
    int kind_;
    double volumeFraction_;
    double thickness_;
    ISystem* system_;
};

} // namespace brtm::mesh
