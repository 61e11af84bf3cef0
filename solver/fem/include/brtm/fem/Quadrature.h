// Gauss quadrature on the reference elements: weighted reference points and the four rules.
#pragma once

#include <brtm/geom/IPoint.h>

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

class QuadraturePoint2D final : public IQuadraturePoint {
public:
    QuadraturePoint2D(double weight, double x, double y) : weight_(weight), x_(x), y_(y) {}
    int dimension() const override { return 2; }
    double x() const override { return x_; }
    double y() const override { return y_; }
    double z() const override { return 0.0; }
    void coordinates(double out[3]) const override
    {
        out[0] = x_;
        out[1] = y_;
    }
    double weight() const override { return weight_; }

private:
    double weight_;
    double x_;
    double y_;
};

class QuadraturePoint3D final : public IQuadraturePoint {
public:
    QuadraturePoint3D(double weight, double x, double y, double z) : weight_(weight), x_(x), y_(y), z_(z) {}
    int dimension() const override { return 3; }
    double x() const override { return x_; }
    double y() const override { return y_; }
    double z() const override { return z_; }
    void coordinates(double out[3]) const override
    {
        out[0] = x_;
        out[1] = y_;
        out[2] = z_;
    }
    double weight() const override { return weight_; }

private:
    double weight_;
    double x_;
    double y_;
    double z_;
};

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
