// A preform section: kind (1 shell, 2 solid), thickness, fibre volume fraction, the six
// permeabilities in the order KXX, KYY, KXY, KZZ, KXZ, KYZ and the material coordinate system.
#pragma once

namespace brtm::mesh {

class ISystem;

inline constexpr int kShellSection = 1;
inline constexpr int kSolidSection = 2;

class ISection {
public:
    virtual ~ISection() = default;
    virtual int kind() const = 0;
    virtual double thickness() const = 0;
    virtual double volumeFraction() const = 0;
    virtual void permeability(double out[6]) const = 0;
    virtual void setPermeability(const double in[6]) = 0;
    // Null when the section has no material system.
    virtual ISystem* system() const = 0;
};

} // namespace brtm::mesh
