// How the importer reads the data of section cards, shared with the deck updater, which must find
// the rows each card gave and write the values back as the importer would read them again: the
// offset factor of a shell section, the ply lines of a composite and the items of a beam profile.
#pragma once

#include <cstddef>

namespace plm::drv::abq {

class IOption;

// OFFSET= of a shell section: "SPOS" 0.5, "SNEG" -0.5 (without regard to case), any other value its
// decimal number, absent 0.
double shellOffsetFactor(const char* offset);

// The leading data lines of a composite shell section with the four items of a ply (thickness,
// integration points, material, angle): the plies the importer stores; none without such a line 1.
std::size_t shellPlyLines(const IOption& option);

// The items that line 1 of a BEAMSECTION card of the SECTION= profile must have for its row; 0 for
// a value (or null) that names no profile.
std::size_t beamProfileItems(const char* section);

} // namespace plm::drv::abq
