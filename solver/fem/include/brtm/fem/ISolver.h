// The filling solver of one step, driven by the step loop: initialise, solve, finalise.
#pragma once

namespace brtm::fem {

class ISolver {
public:
    virtual ~ISolver() = default;
    virtual bool initialise() = 0;
    virtual bool solve() = 0;
    virtual void finalise() = 0;
};

} // namespace brtm::fem
