// The node-set and element-set readers and the set blob. The rows of one set name are merged in row
// order; members the model does not hold (elements of a type the solver does not read, which mesh
// generators put into surface groups) are left out with one warning per set.
#include "ModelDatabase.h"
#include "ModelReaders.h"

#include <brtm/mesh/MeshLookups.h>
#include <brtm/mesh/Set.h>

#include <deck/Database.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>
#include <krParser/pak/KrUnpacker.h>

#include <sqlite3.h>

#include <istream>
#include <map>
#include <memory>
#include <streambuf>

namespace brtm::mesh::drv {

namespace {

using plm::drv::abq::Statement;

// A read-only stream buffer over the bytes of one BLOB value.
class membuf final : public std::streambuf {
public:
    // The stream reads the caller's bytes in place, so they must outlive this buffer. The
    // const_cast is there because setg takes non-const pointers. No underflow is overridden, so
    // reaching the end of the get area reads as end of file, and seeking is not supported.
    membuf(const void* bytes, std::size_t size) {
        char* begin = const_cast<char*>(static_cast<const char*>(bytes));
        setg(begin, begin, begin + size);
    }
};

// Collects the sets of one reader: one entry per name, compared without regard to case.
class SetCollector {
public:
    explicit SetCollector(SetList& sets) : sets_(sets) {}

    // A new name is stored with the current length of the list as its position, which stays right
    // when the list reallocates. The returned reference does not: it holds only until a later call
    // adds another name. The first spelling seen becomes the name of the set, and a NULL name
    // counts as the empty name.
    SetMembers& set(const char* name) {
        const std::string key = name ? name : "";
        const auto [it, made] = index_.try_emplace(key, sets_.size());
        if (made)
            sets_.push_back(SetMembers{key, {}, {}});
        return sets_[it->second];
    }
    // Counts a member that the model does not hold.
    void missing(const std::string& name) { ++missing_[name]; }
    // Called once after all rows are read, so a set spread over several rows gets one message with
    // its total count.
    void warnAboutMissing(ILogger& log, const char* kind) const {
        for (const auto& [name, count] : missing_)
            log.logAndDispose(newEventFrm(1,
                                          "%d members of %s set '%s' are not part of the model and have been "
                                          "ignored.",
                                          count, kind, name.c_str()));
    }

private:
    SetList& sets_;
    std::map<std::string, std::size_t, sys::NoCaseLess> index_;
    std::map<std::string, int, sys::NoCaseLess> missing_;
};

// The result owns its values, so it stays usable after the statement moves on to the next row.
std::vector<int32_t> blobColumn(const Statement& row, int column) {
    std::size_t size = 0;
    const void* bytes = row.columnBlob(column, size);
    return decodeSetBlob(bytes, size);
}

} // namespace

// A NULL or empty value and a blob that cannot be unpacked all give an empty vector. Both set
// readers skip a row with such a result.
std::vector<int32_t> decodeSetBlob(const void* bytes, std::size_t size) {
    if (!bytes || size == 0)
        return {};
    membuf buffer(bytes, size);
    std::istream in(&buffer);
    pak::KrUnpacker unpacker(&in);
    int32_t* values = nullptr;
    int32_t count = 0;
    if (!unpacker.getInt32Array(&values, &count))
        return {};
    // Ownership is taken before the copy, so that the unpacked array is freed even if allocating
    // the vector throws.
    const std::unique_ptr<int32_t[]> owned(values);
    return std::vector<int32_t>(owned.get(), owned.get() + count);
}

bool readNodeSets(ILogger& log, sqlite3* db, SetList& sets, const NodeMap& nodes) {
    // A count that cannot be obtained is taken as 0, so the reader then succeeds with no sets,
    // just as for an empty table.
    if (countRows(db, "SELECT COUNT(*) FROM NSET;").value_or(0) <= 0)
        return true;
    // The order by NSET.ID fixes the member order of a set that is spread over several rows: rows
    // with {1,2} and then {7} give 1, 2, 7.
    Statement rows(db, "SELECT NAMES.NAME, NSET.NODES FROM NSET JOIN NAMES ON NSET.USER_ID = NAMES.USER_ID "
                       "WHERE NAMES.TYPE='P' ORDER BY NSET.ID;");
    SetCollector collector(sets);
    try {
        while (rows.step() == SQLITE_ROW) {
            const std::vector<int32_t> members = blobColumn(rows, 1);
            if (members.empty())
                continue;
            // The set is asked for only after the check for empty rows, so a name with nothing but
            // empty rows makes no set. A set whose members are all unknown to the model is still
            // made, with no nodes.
            SetMembers& set = collector.set(rows.columnText(0));
            for (const int32_t id : members) {
                if (Node3D* node = nodes.find(id))
                    set.nodes.push_back(node);
                else
                    collector.missing(set.name);
            }
        }
    } catch (const std::bad_alloc& failure) {
        log.logAndDispose(newEventFrm(2, "Failed to allocate new node set '%s' (%s).",
                                      sets.empty() ? "" : sets.back().name.c_str(), failure.what()));
        return false;
    }
    collector.warnAboutMissing(log, "node");
    return true;
}

bool readElementSets(ILogger& log, sqlite3* db, SetList& sets, const ElementMap& elements,
                     const SectionMap& sections) {
    if (countRows(db, "SELECT COUNT(*) FROM ELSET;").value_or(0) <= 0)
        return true;
    // The join works through the name: a set row comes back once for each section that bears the
    // name of the set, and a set without a section of its name does not come back at all.
    Statement rows(db, "SELECT ESET.NAME, ELSET.ELEMENTS, SECT.USER_ID FROM NAMES ESET, ELSET, NAMES SECT "
                       "WHERE ESET.USER_ID = ELSET.USER_ID AND ESET.NAME = SECT.NAME AND ESET.TYPE='P' AND "
                       "SECT.TYPE='S' ORDER BY ELSET.ID, SECT.USER_ID;");
    SetCollector collector(sets);
    bool ok = true;
    try {
        while (rows.step() == SQLITE_ROW) {
            // A structural section of the same name (shell, solid, beam) is not the solver's business.
            ISection* section = sections.find(rows.columnInt(2));
            if (!section)
                continue;
            const std::vector<int32_t> members = blobColumn(rows, 1);
            if (members.empty())
                continue;
            SetMembers& set = collector.set(rows.columnText(0));
            int mismatches = 0;
            for (const int32_t id : members) {
                BaseElement* element = elements.find(id);
                if (!element) {
                    collector.missing(set.name);
                    continue;
                }
                // A section is given only to elements of its own family. The others are counted
                // but still become members of the set: with 10 elements of which 3 do not fit, 7
                // get the section and the set holds all 10.
                if (element->family() == section->kind())
                    element->setSection(section);
                else
                    ++mismatches;
                set.elements.push_back(element);
            }
            if (mismatches > 0) {
                log.logAndDispose(newEventFrm(
                    2,
                    "Failed to assign %s PREFORM to %d elements of set '%s'. Elements "
                    "and section kinds are not compatible. ",
                    section->kind() == kSolidSection ? "SOLID" : "SHELL", mismatches, set.name.c_str()));
                // The loop goes on after a mismatch, so that one import reports every set
                // concerned; only the final result turns false.
                ok = false;
            }
        }
    } catch (const std::bad_alloc& failure) {
        log.logAndDispose(newEventFrm(2, "Failed to allocate new element set '%s' (%s).",
                                      sets.empty() ? "" : sets.back().name.c_str(), failure.what()));
        return false;
    }
    collector.warnAboutMissing(log, "element");
    return ok;
}

// Node and element sets of one name, compared without regard to case, become a single Set. The map
// also means that the mesh receives the sets in name order. The lists are taken by value because
// their contents are moved out.
void addSets(Mesh& mesh, SetList nodeSets, SetList elementSets) {
    std::map<std::string, SetMembers, sys::NoCaseLess> byName;
    for (SetMembers& set : nodeSets) {
        // The key needs a string of its own, since the set, its name included, is moved into the
        // map by the same call.
        std::string name = set.name;
        byName.emplace(std::move(name), std::move(set));
    }
    for (SetMembers& set : elementSets) {
        // If a node set already holds the name, its spelling is kept and only the elements are
        // added: node set "Inlet" and element set "INLET" end as one set "Inlet".
        auto [it, made] = byName.try_emplace(set.name);
        if (made)
            it->second.name = set.name;
        it->second.elements = std::move(set.elements);
    }
    for (auto& [name, set] : byName)
        mesh.addSet(std::make_unique<Set>(set.name.c_str(), std::move(set.nodes), std::move(set.elements)));
}

} // namespace brtm::mesh::drv
