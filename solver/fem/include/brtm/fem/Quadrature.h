// Gauss quadrature on the reference elements: weighted reference points and the four rules.
#pragma once

#include <brtm/geom/IPoint.h>
#include <brtm/geom/Points.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace brtm::fem {

// 1/sqrt(3) in double arithmetic (bits 3FE279A7 4590331D); sqrt(3)/3 rounds one ulp lower.
inline constexpr double kGaussPoint = 0.5773502691896258;

class IQuadraturePoint : public geom::IPoint {
public:
    virtual double weight() const = 0;
};

// A reference point (Point2D or Point3D) with its weight.
template <typename Point> class WeightedPoint final : public IQuadraturePoint {
public:
    template <typename... Coordinates>
    explicit WeightedPoint(double weight, Coordinates... coordinates)
        : weight_(weight), point_(coordinates...) {}
    int dimension() const override { return point_.dimension(); }
    double x() const override { return point_.x(); }
    double y() const override { return point_.y(); }
    double z() const override { return point_.z(); }
    void coordinates(double out[3]) const override { point_.coordinates(out); }
    double weight() const override { return weight_; }

private:
    double weight_;
    Point point_;
};

// Weight, x, y; z is 0.0 and coordinates writes x and y only.
using QuadraturePoint2D = WeightedPoint<geom::utils::Point2D>;
// Weight, x, y, z.
using QuadraturePoint3D = WeightedPoint<geom::utils::Point3D>;

class IQuadratureRule {
public:
    virtual ~IQuadratureRule() = default;
    virtual const char* name() const = 0;
    virtual std::size_t size() const = 0;
    virtual const IQuadraturePoint* point(std::size_t i) const = 0;
    // Points per reference direction.
    virtual std::size_t order() const = 0;
};

class QuadratureRule : public IQuadratureRule {
public:
    const char* name() const override { return name_.c_str(); }
    std::size_t size() const override { return points_.size(); }
    const IQuadraturePoint* point(std::size_t i) const override { return points_[i].get(); }
    std::size_t order() const override { return order_; }

protected:
    QuadratureRule(std::size_t order, const char* name) : order_(order), name_(name) {}
    void add(std::unique_ptr<IQuadraturePoint> point) { points_.push_back(std::move(point)); }

private:
    std::size_t order_;
    std::string name_;
    std::vector<std::unique_ptr<IQuadraturePoint>> points_;
};

// One point (1/3, 1/3), weight 0.5.
class GaussianTria1Pt final : public QuadratureRule {
public:
    GaussianTria1Pt();
};

// Four points (+-g, +-g) in the vertex order of the reference quadrilateral, weight 1.
class GaussianQuad4Pt final : public QuadratureRule {
public:
    GaussianQuad4Pt();
};

// One point (1/4, 1/4, 1/4), weight 1/6.
class GaussianTetra1Pt final : public QuadratureRule {
public:
    GaussianTetra1Pt();
};

// Eight points (+-g, +-g, +-g) in the vertex order of the reference hexahedron, weight 1.
class GaussianHexa8Pt final : public QuadratureRule {
public:
    GaussianHexa8Pt();
};

} // namespace brtm::fem
