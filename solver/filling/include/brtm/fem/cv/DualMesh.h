// The median-dual control volumes of the control-volume filling solver: one control volume per
// mesh node, made of one dual cell per element around the node; each cell holds the pore volume
// of its part of the element and the dual faces (area, unit normal into the control volume, the
// element edge it crosses) through which resin enters. Control volumes are built on first use and
// dropped when their node fills. Faces are stored inside their cell: no heap object per face.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brtm::mesh {

class IElement;
class IMesh;
class INode;

class IDualFace {
public:
    virtual ~IDualFace() = default;
    virtual double area() const = 0;
    // The unit normal, three doubles.
    virtual void normal(double out[3]) const = 0;
    virtual std::uint8_t edgeIndex() const = 0;
};

class IDualCell {
public:
    virtual ~IDualCell() = default;
    // Pore volume.
    virtual double volume() const = 0;
    virtual const IElement* element() const = 0;
    // Position of the node in the element's node list.
    virtual std::uint8_t localNode() const = 0;
    virtual std::uint8_t faceCount() const = 0;
    virtual const IDualFace* face(std::size_t i) const = 0;
};

class IControlVolume {
public:
    virtual ~IControlVolume() = default;
    // The sum of the cells' pore volumes.
    virtual double volume() const = 0;
    virtual const INode* node() const = 0;
    virtual std::size_t cellCount() const = 0;
    virtual const IDualCell* cell(std::size_t i) const = 0;
};

class IDualMesh {
public:
    virtual ~IDualMesh() = default;
    virtual const IMesh* mesh() const = 0;
    // Number of nodes.
    virtual std::size_t size() const = 0;
    // Built on first use and kept until released.
    virtual IControlVolume* controlVolume(const INode* node) = 0;
};

namespace utils {

class DualFace final : public IDualFace {
public:
    DualFace() = default;
    DualFace(const std::array<double, 3>& normal, double area, std::uint8_t edge)
        : normal_(normal), area_(area), edge_(edge) {}
    double area() const override { return area_; }
    void normal(double out[3]) const override {
        out[0] = normal_[0];
        out[1] = normal_[1];
        out[2] = normal_[2];
    }
    std::uint8_t edgeIndex() const override { return edge_; }
    const std::array<double, 3>& unitNormal() const { return normal_; }

private:
    std::array<double, 3> normal_{};
    double area_ = 0.0;
    std::uint8_t edge_ = 0;
};

class DualCell final : public IDualCell {
public:
    static constexpr std::size_t kMaxFaces = 3;

    DualCell(const IElement* element, std::uint8_t localNode, double volume)
        : volume_(volume), element_(element), localNode_(localNode) {}
    double volume() const override { return volume_; }
    const IElement* element() const override { return element_; }
    std::uint8_t localNode() const override { return localNode_; }
    std::uint8_t faceCount() const override { return faceCount_; }
    const IDualFace* face(std::size_t i) const override { return &faces_[i]; }
    const DualFace& dualFace(std::size_t i) const { return faces_[i]; }
    void addFace(const DualFace& face) { faces_[faceCount_++] = face; }

private:
    std::array<DualFace, kMaxFaces> faces_;
    double volume_;
    const IElement* element_;
    std::uint8_t faceCount_ = 0;
    std::uint8_t localNode_;
};

class ControlVolume final : public IControlVolume {
public:
    ControlVolume(const INode* node, std::vector<DualCell> cells) : cells_(std::move(cells)), node_(node) {}
    double volume() const override;
    const INode* node() const override { return node_; }
    std::size_t cellCount() const override { return cells_.size(); }
    const IDualCell* cell(std::size_t i) const override { return &cells_[i]; }
    const DualCell& dualCell(std::size_t i) const { return cells_[i]; }

private:
    std::vector<DualCell> cells_;
    const INode* node_;
};

} // namespace utils

// One dual cell per element of the node, in the node's element order: shells (3 and 4 nodes) get
// two faces, tetrahedra and hexahedra three; elements of another kind or without a section none.
std::unique_ptr<utils::ControlVolume> buildControlVolume(const INode& node);

class DualMesh final : public IDualMesh {
public:
    // The mesh is not owned; every slot starts empty.
    explicit DualMesh(const IMesh* mesh);

    const IMesh* mesh() const override { return mesh_; }
    std::size_t size() const override { return slots_.size(); }
    utils::ControlVolume* controlVolume(const INode* node) override;
    // Deletes the node's control volume, if built.
    void release(const INode* node);
    bool isBuilt(const INode* node) const;

private:
    const IMesh* mesh_;
    std::vector<std::unique_ptr<utils::ControlVolume>> slots_;
};

} // namespace brtm::mesh
