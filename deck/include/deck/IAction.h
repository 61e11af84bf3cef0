// What a card does: the code bound to a keyword (an inserter of the importer, the INCLUDE
// handler, a card writer of the updater). The card parser calls begin once per card after its
// parameters are stored, data after every data line (line-by-line cards) or once after the block
// (block cards), and end once after the data.
#pragma once

namespace plm::drv::abq {

class IOption;

class IAction {
public:
    virtual ~IAction();
    // The keyword it serves, e.g. "NODE".
    virtual const char* keyword() const = 0;
    virtual void begin(const IOption& option) = 0;
    virtual void data(const IOption& option) = 0;
    virtual void end() = 0;
};

} // namespace plm::drv::abq
