// The bits of a writer's result mask: which results it asks for. Within a frame the results are
// written in the order pressure, velocity, fill factor, then flow rate or level set; the fill times
// go into a result step of their own after the transient one.
#pragma once

namespace brtm::fem::drv {

enum ResultMask : int {
    kPorePressure = 0x1,
    kMassFlowRate = 0x2,
    kDarceanVelocity = 0x4,
    kFillFactor = 0x8,
    kFillTimes = 0x10,
    kFlowFrontLevelSet = 0x20,
};

} // namespace brtm::fem::drv
