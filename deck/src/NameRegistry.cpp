// Registry ids of named things and the NAMES table written from them.
#include "NameRegistry.h"
#include <deck/Database.h>

#include <krSystem/ILongAtom.h>

#include <new>

namespace plm::drv::abq {

namespace {
// Hands out ids for names during the import and writes names and densities to the database
// afterwards. The lookups fill the registry's maps, and the write functions walk them once they
// are complete. Densities are applied by UPDATE, so the elastic rows must already exist by then.
std::unique_ptr<ILongAtom> newCounter() {
    std::unique_ptr<ILongAtom> counter(krNewIDGenerator());
    if (!counter)
        throw std::bad_alloc();
    return counter;
}

bool writeTypedNames(const TypedNameIds& names, char type, Database& db, ILogger* logger) {
    // The type is a literal inside the SQL, which leaves @MODEL, @ID and @NAME as parameters 1 to
    // 3.
    const std::string sql =
        std::string("INSERT INTO NAMES VALUES (NULL, @MODEL, @ID, '") + type + "', @NAME)";
    Statement insert(db, sql.c_str(), logger);
    bool all = !insert.empty();
    for (const auto& [key, id] : names) {
        // One statement serves all rows, so a name outside any model needs an explicit NULL to
        // replace the id bound for the row before.
        if (key.first >= 1)
            insert.bindInt(1, key.first);
        else
            insert.bindNull(1);
        insert.bindInt(2, id);
        insert.bindText(3, key.second);
        // With the call on the left of &&, the remaining rows are still tried after one has
        // failed.
        all = insert.insertRow() && all;
    }
    return all;
}
} // namespace

int32_t lookupId(std::string_view name, ILongAtom& counter, NameIds& ids) {
    const auto found = ids.find(std::string(name));
    if (found != ids.end())
        return found->second;
    // The counter moves only for a new name: "STEEL", "steel", "STEEL" yield 1, 2, 1.
    const int32_t id = counter.increment();
    ids.emplace(std::string(name), id);
    return id;
}

int32_t lookupTypedId(int32_t modelId, std::string_view name, ILongAtom& counter, TypedNameIds& ids) {
    // The model is part of the key, so a set "TOP" in two parts gets two ids.
    auto key = std::make_pair(modelId, std::string(name));
    const auto found = ids.find(key);
    if (found != ids.end())
        return found->second;
    const int32_t id = counter.increment();
    ids.emplace(std::move(key), id);
    return id;
}

NameRegistry::NameRegistry()
    : modelCounter_(newCounter()), setCounter_(newCounter()), sectionCounter_(newCounter()),
      systemCounter_(newCounter()), materialCounter_(newCounter()) {}

NameRegistry::~NameRegistry() = default;

bool writeNames(const NameRegistry& registry, Database& db, ILogger* logger) {
    bool all = writeTypedNames(registry.sets(), 'P', db, logger);
    all = writeTypedNames(registry.sections(), 'S', db, logger) && all;
    all = writeTypedNames(registry.systems(), 'C', db, logger) && all;
    Statement insert(db, "INSERT INTO NAMES VALUES (NULL, NULL, @ID, 'M', @NAME)", logger);
    // Materials have no model, so their map is keyed by name alone and MODEL is a literal NULL.
    // The models themselves get no rows here.
    all = all && !insert.empty();
    for (const auto& [name, id] : registry.materials()) {
        insert.bindInt(1, id);
        insert.bindText(2, name);
        all = insert.insertRow() && all;
    }
    return all;
}

bool writeDensities(const NameRegistry& registry, Database& db, ILogger* logger) {
    bool all = true;
    // The registry does not record which kind of elastic row a material got, so each density is
    // tried on both tables.
    for (const char* sql : {"UPDATE ISOTROPIC SET DENSITY=?1 WHERE USER_ID=?2",
                            "UPDATE ORTHOTROPIC SET DENSITY=?1 WHERE USER_ID=?2"}) {
        Statement update(db, sql, logger);
        all = all && !update.empty();
        for (const auto& [materialId, rho] : registry.densities()) {
            update.bindDouble(1, rho);
            update.bindInt(2, materialId);
            all = update.insertRow() && all;
        }
    }
    return all;
}

} // namespace plm::drv::abq
