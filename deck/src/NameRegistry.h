// The ids of named things while a deck and its includes are imported: models, sets, sections,
// coordinate systems and materials, each kind with its own counter (1, 2, 3 ... in order of first
// sight) and map. Names compare exactly as written. After a successful import the sets, sections,
// systems and materials become the rows of the NAMES table, and the densities of materials, which no
// table holds while the deck is read, go into their ISOTROPIC and ORTHOTROPIC rows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class ILogger;
class ILongAtom;

namespace plm::drv::abq {

class Database;

using NameIds = std::map<std::string, int32_t>;
// Keyed by (models id, name): -1 outside any part or instance.
using TypedNameIds = std::map<std::pair<int32_t, std::string>, int32_t>;

// The id of the name, drawn from the counter when the name is new. Looking a name up registers it.
int32_t lookupId(std::string_view name, ILongAtom& counter, NameIds& ids);
int32_t lookupTypedId(int32_t modelId, std::string_view name, ILongAtom& counter, TypedNameIds& ids);

class NameRegistry {
public:
    // Throws std::bad_alloc when a counter cannot be made.
    NameRegistry();
    ~NameRegistry();
    NameRegistry(const NameRegistry&) = delete;
    NameRegistry& operator=(const NameRegistry&) = delete;

    int32_t modelId(std::string_view name) { return lookupId(name, *modelCounter_, models_); }
    int32_t setId(int32_t modelId, std::string_view name) {
        return lookupTypedId(modelId, name, *setCounter_, sets_);
    }
    int32_t sectionId(int32_t modelId, std::string_view name) {
        return lookupTypedId(modelId, name, *sectionCounter_, sections_);
    }
    int32_t systemId(int32_t modelId, std::string_view name) {
        return lookupTypedId(modelId, name, *systemCounter_, systems_);
    }
    int32_t materialId(std::string_view name) { return lookupId(name, *materialCounter_, materials_); }

    const NameIds& models() const { return models_; }
    const TypedNameIds& sets() const { return sets_; }
    const TypedNameIds& sections() const { return sections_; }
    const TypedNameIds& systems() const { return systems_; }
    const NameIds& materials() const { return materials_; }

    // The last density given for the material wins, across included files.
    void setDensity(int32_t materialId, double rho) { densities_[materialId] = rho; }
    const std::map<int32_t, double>& densities() const { return densities_; }

private:
    std::unique_ptr<ILongAtom> modelCounter_, setCounter_, sectionCounter_, systemCounter_, materialCounter_;
    NameIds models_;
    TypedNameIds sets_, sections_, systems_;
    NameIds materials_;
    std::map<int32_t, double> densities_;
};

// The NAMES rows of the registry: sets 'P', sections 'S', systems 'C', materials 'M', each group in
// key order, each row committed on its own. False (logged at level 2) when a row could not be
// written for another reason than a constraint of the schema.
bool writeNames(const NameRegistry& registry, Database& db, ILogger* logger);

// The densities into the DENSITY column of the ISOTROPIC and ORTHOTROPIC rows of their materials;
// a material without such a row gets none. False (logged at level 2) when an update failed.
bool writeDensities(const NameRegistry& registry, Database& db, ILogger* logger);

} // namespace plm::drv::abq
