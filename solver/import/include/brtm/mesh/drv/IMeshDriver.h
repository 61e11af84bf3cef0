// A model import: reads one input into the mesh and the steps of the project that owns it.
#pragma once

namespace brtm::mesh::drv {

class IMeshDriver {
public:
    virtual ~IMeshDriver() = default;
    // Name of the input format.
    virtual const char* format() const = 0;
    // The file the driver reads.
    virtual const char* inputPath() const = 0;
    // Reads the model into the owning project.
    virtual bool import() = 0;
};

} // namespace brtm::mesh::drv
