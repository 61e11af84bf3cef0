// The readers of the nodes, coordinate systems, preform sections and elements of the model
// database. Each counts its rows, sizes its mesh array and id map once, then fills them in row order.
#include "ModelDatabase.h"
#include "ModelReaders.h"

#include <brtm/geom/Vector3D.h>
#include <brtm/mesh/PreformSection.h>
#include <brtm/mesh/RectangularSystem.h>

#include <deck/Database.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <array>
#include <climits>
#include <cmath>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace brtm::mesh::drv {

namespace {

using plm::drv::abq::Statement;

// Sizes one mesh array (and its id map); false, with the message on the standard error stream, when
// the memory cannot be had. Counts beyond the int indices of the mesh are refused the same way.
template <class Resize> bool reserveArray(int64_t count, const char* what, Resize resize) {
    try {
        // The check comes before the cast and throws inside the try, so a count that is too large
        // ends in the same message as a failed allocation. A count of exactly INT_MAX still
        // passes, because its last index is INT_MAX - 1.
        if (count > INT_MAX)
            throw std::length_error("more than the model can index");
        // The callback sizes the mesh array and reserves the id map together, so an exception from
        // either one is reported once under the same name.
        resize(static_cast<std::size_t>(count));
        return true;
    } catch (const std::exception& e) {
        std::cerr << "ERROR: Failed to allocate space for " << count << ' ' << what << "( " << e.what()
                  << ")." << std::endl;
        return false;
    }
}

// Shared by the row loops for the case that memory runs out. An exception with a null or empty
// text gets a fixed reason, so the %s of the format is given a real string.
void logAllocationFailure(ILogger& log, const char* format, int id, const std::exception& e) {
    const char* reason = e.what() && *e.what() ? e.what() : "Unknown exception";
    log.logAndDispose(newEventFrm(2, format, id, reason));
}

// The importer keeps a deck item that does not read as a number as its text, and SQLite would read
// "7a" as 7 and "abc" as 0; such a value, or an id beyond the int ids of the mesh, is refused here.
std::optional<int> userIdAt(const Statement& row, int column) {
    // The stored type is asked for, not the converted value. NULL and text are refused here, and
    // so is a value stored as a float, even a whole one such as 7.0.
    if (row.columnType(column) != SQLITE_INTEGER)
        return std::nullopt;
    // Read as 64 bits so that the range test sees the real value. An id of 4294967297 is refused
    // here, where a read cut to 32 bits would give 1.
    const int64_t id = row.columnInt64(column);
    if (id < INT_MIN || id > INT_MAX)
        return std::nullopt;
    return int(id);
}

// Text of a column for messages. SQL NULL arrives as a null pointer, from which no std::string may
// be built, so it is shown as the word NULL. The result is a copy and does not depend on the row
// staying current.
std::string textAt(const Statement& row, int column) {
    const char* text = row.columnText(column);
    return text ? text : "NULL";
}

// The user id of a row (column 0), logged when it cannot be one; what is "Node" or "Element".
std::optional<int> rowUserId(ILogger& log, const Statement& row, const char* what) {
    const auto id = userIdAt(row, 0);
    if (!id)
        log.logAndDispose(newEventFrm(2, "%s id '%s' is not an integer the solver can hold.", what,
                                      textAt(row, 0).c_str()));
    return id;
}

// A repeated node or element id would leave all but the first of its objects unreachable and fail
// the model checks with a misleading message; each repeated id is reported once.
template <class Map> bool idsAreUnique(ILogger& log, const Map& sorted, const char* what) {
    // The map must be sorted by id, since only neighbours are compared. In 3, 7, 7, 7 the first 7
    // is reported because its successor is equal and its predecessor is not. The second 7 has an
    // equal predecessor and is skipped, and the last one has no successor.
    bool unique = true;
    for (auto it = sorted.begin(); it != sorted.end(); ++it) {
        const auto next = std::next(it);
        if (next != sorted.end() && next->first == it->first &&
            (it == sorted.begin() || std::prev(it)->first != it->first)) {
            log.logAndDispose(newEventFrm(2, "%s %d is defined more than once.", what, it->first));
            unique = false;
        }
    }
    return unique;
}

// True when the columns from firstColumn on hold integers or floats. NULL and text both fail. Only
// types are looked at, so no value is converted by the check.
bool holdsNumbers(const Statement& row, int firstColumn, int count) {
    for (int column = firstColumn; column < firstColumn + count; ++column)
        if (const int type = row.columnType(column); type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return false;
    return true;
}

// Takes three neighbouring columns as x, y and z without looking at their types. readNodes
// therefore calls holdsNumbers on the same columns first.
geom::Vector3D pointAt(const Statement& row, int firstColumn) {
    return {row.columnDouble(firstColumn), row.columnDouble(firstColumn + 1),
            row.columnDouble(firstColumn + 2)};
}

std::array<double, 3> components(const geom::Vector3D& v) {
    return {v.x, v.y, v.z};
}

// The axes of a system given by its origin A and two points B and C: n = (B - A) x (C - A), first
// axis n x (B - A), second axis n. None when the points are (nearly) collinear.
bool systemAxes(const geom::Vector3D& a, const geom::Vector3D& b, const geom::Vector3D& c,
                geom::Vector3D& axisA, geom::Vector3D& axisB) {
    // With A = (0,0,0), B = (1,0,0) and C = (0,1,0), n is (0,0,1) and n x AB is (0,1,0), so the
    // first axis is y and the second is z.
    const geom::Vector3D ab = b - a, ac = c - a;
    const geom::Vector3D n = ab.cross(ac);
    const double scale = ab.length() * ac.length();
    // The length of n is |AB| |AC| times the sine of the angle between them, so the limit is on
    // the sine and does not depend on the unit of length. Writing the test as a negated "greater
    // than" also refuses coincident points, where both sides are 0, and NaN. An n that overflowed
    // to infinity is refused by the second test.
    if (!(n.length() > 1e-12 * scale) || !std::isfinite(n.length()))
        return false;
    axisA = geom::unit(n.cross(ab));
    axisB = geom::unit(n);
    return true;
}

// "GLOBAL" (any case) as the NAMES name of a coordinate system id that has no SYSTEMS row.
bool namesGlobalSystem(sqlite3* db, int systemId) {
    // SQLite numbers its parameters from 1, so @ID is bound as 1. Only the first matching row is
    // looked at, and no row at all gives false.
    Statement name(db, "SELECT NAME FROM NAMES WHERE TYPE='C' AND USER_ID=@ID;");
    name.bindInt(1, systemId);
    return name.step() == SQLITE_ROW && sys::equalsNoCase(name.columnText(0), "GLOBAL");
}

// One element table; e is the running index over all four tables.
template <class Element, std::size_t N>
bool readElementTable(ILogger& log, sqlite3* db, const char* sql, Mesh& mesh, ElementMap& elements,
                      const NodeMap& nodes, int& e) {
    // A refused row clears this flag and the loop goes on, so one run reports the faulty rows of
    // the whole table instead of just the first.
    bool ok = true;
    Statement rows(db, sql);
    // Declared outside the try so that the handler can name the last id that was read.
    int id = 0;
    try {
        // The array was sized from the row counts, so the test on e keeps setElement inside it
        // even if the table yields more rows than were counted. It comes first, so no row is
        // fetched that could not be stored.
        while (std::size_t(e) < mesh.elementCount() && rows.step() == SQLITE_ROW) {
            const auto userId = rowUserId(log, rows, "Element");
            if (!userId) {
                ok = false;
                continue;
            }
            id = *userId;
            std::array<Node3D*, N> corners{};
            bool complete = true;
            // Column 0 is the element id, so corner k is in column k + 1. The loop ends at the
            // first corner that cannot be resolved, which gives one message per element.
            for (std::size_t k = 0; k < N && complete; ++k) {
                const auto nodeId = userIdAt(rows, int(k) + 1);
                // readNodes must have filled the map before this. A value that is no valid id and
                // an id without a node both end as a null corner and share the message below.
                corners[k] = nodeId ? nodes.find(*nodeId) : nullptr;
                if (!corners[k]) {
                    log.logAndDispose(newEventFrm(
                        2, "Element %d refers to node %s, which is not defined in the input database.", id,
                        textAt(rows, int(k) + 1).c_str()));
                    complete = false;
                }
            }
            if (!complete) {
                ok = false;
                continue;
            }
            auto element = std::make_unique<Element>(id, e, corners);
            // The map is given the plain pointer and the mesh takes ownership. The append has to
            // come before the move, after which element is null.
            elements.append(id, element.get());
            mesh.setElement(std::size_t(e), std::move(element));
            // Advanced for stored elements only, so a refused row leaves no gap in the indices and
            // the next table continues where this one stopped.
            ++e;
        }
    } catch (const std::bad_alloc& failure) {
        logAllocationFailure(log, "Failed to allocate new element %d (%s).", id, failure);
        // Unlike a faulty row, a failed allocation ends the table at once.
        return false;
    }
    return ok;
}

} // namespace

// Fails on an absent or empty table, on any refused row and on repeated ids. Refused rows do not
// stop the loop, so their messages come together. The map it fills is what readElements resolves
// its corners with.
bool readNodes(ILogger& log, sqlite3* db, Mesh& mesh, NodeMap& nodes) {
    const auto count = countRows(db, "SELECT COUNT(*) FROM NODES;");
    if (!count || *count <= 0) {
        log.logAndDispose(newEventStr(2, "No nodes defined in the input database."));
        return false;
    }
    if (!reserveArray(*count, "nodes", [&](std::size_t n) {
            mesh.resizeNodes(n);
            nodes.reserve(n);
        }))
        return false;
    // The row order of this query decides the node indices, which are separate from the user ids.
    Statement rows(db, "SELECT USER_ID, X, Y, Z FROM NODES;");
    std::size_t i = 0;
    bool ok = true;
    int id = 0;
    try {
        while (i < mesh.nodeCount() && rows.step() == SQLITE_ROW) {
            const auto userId = rowUserId(log, rows, "Node");
            if (!userId) {
                ok = false;
                continue;
            }
            id = *userId;
            // SQLite would turn text or NULL into a number without complaint, and the node would
            // land in the wrong place, so the types are checked before the values are read.
            if (!holdsNumbers(rows, 1, 3)) {
                log.logAndDispose(newEventFrm(2, "Node %d has a coordinate that is not a number: %s, %s, %s.",
                                              id, textAt(rows, 1).c_str(), textAt(rows, 2).c_str(),
                                              textAt(rows, 3).c_str()));
                ok = false;
                continue;
            }
            const geom::Vector3D p = pointAt(rows, 1);
            auto node = std::make_unique<Node3D>(id, int(i), p.x, p.y, p.z);
            nodes.append(id, node.get());
            // i moves on only when a node is stored. If the second of three rows is refused, the
            // first and third nodes get indices 0 and 1.
            mesh.setNode(i++, std::move(node));
        }
    } catch (const std::bad_alloc& failure) {
        logAllocationFailure(log, "Failed to allocate new node %d (%s).", id, failure);
        return false;
    }
    // Cuts off the slots that refused rows left unfilled at the end.
    mesh.resizeNodes(i);
    // Must come before idsAreUnique, which finds repeated ids only when they are neighbours.
    nodes.sort();
    // The uniqueness check stands first so that its messages are logged even when a row has
    // already failed.
    return idsAreUnique(log, nodes, "Node") && ok && i > 0;
}

// Systems are optional: with no table or no rows this succeeds and leaves the map as it was. Once
// rows exist, each one that is read has to give a valid system.
bool readSystems(ILogger& log, sqlite3* db, Mesh& mesh, SystemMap& systems) {
    const auto count = countRows(db, "SELECT COUNT(*) FROM SYSTEMS;");
    if (!count || *count <= 0)
        return true;
    if (!reserveArray(*count, "systems", [&](std::size_t n) {
            mesh.resizeSystems(n);
            systems.reserve(n);
        }))
        return false;
    Statement rows(db, "SELECT USER_ID, A1, A2, A3, B1, B2, B3, C1, C2, C3 FROM SYSTEMS;");
    bool ok = true;
    // made counts the stored systems and is the next free index, while read counts the rows
    // fetched. A continue still runs the ++read of the loop, so two rows of which one is collinear
    // give made 1 and read 2.
    std::size_t made = 0, read = 0;
    int id = 0;
    try {
        for (; made < mesh.systemCount() && rows.step() == SQLITE_ROW; ++read) {
            id = rows.columnInt(0);
            const geom::Vector3D a = pointAt(rows, 1);
            geom::Vector3D axisA, axisB;
            if (!systemAxes(a, pointAt(rows, 4), pointAt(rows, 7), axisA, axisB)) {
                log.logAndDispose(newEventFrm(
                    2, "Coordinate system %d is not defined: its three points lie on one line.", id));
                ok = false;
                continue;
            }
            auto system =
                std::make_unique<RectangularSystem>(components(a), components(axisA), components(axisB));
            systems.append(id, system.get());
            mesh.setSystem(made++, std::move(system));
        }
    } catch (const std::bad_alloc& failure) {
        logAllocationFailure(log, "Failed to allocate new system %d (%s).", id, failure);
        return false;
    }
    mesh.resizeSystems(made);
    systems.sort();
    // Rows were counted above, so fetching none of them is a failure and not an empty table.
    return ok && read > 0;
}

// Needs the systems read first, since orientations are looked up in their map. It also fails when
// no section can be made.
bool readSections(ILogger& log, sqlite3* db, Mesh& mesh, SectionMap& sections, const SystemMap& systems) {
    const auto count = countRows(db, "SELECT COUNT(*) FROM POROUS;");
    if (!count || *count <= 0) {
        log.logAndDispose(newEventStr(2, "No preform sections defined in the input database."));
        return false;
    }
    if (!reserveArray(*count, "sections", [&](std::size_t n) {
            mesh.resizeSections(n);
            sections.reserve(n);
        }))
        return false;
    // The order matters here: it decides which of several rows with one id counts as the first
    // definition.
    Statement rows(db,
                   "SELECT USER_ID, KIND, THICKNESS, VF, KXX, KYY, KXY, KZZ, KXZ, KYZ, SYSTEM FROM POROUS "
                   "ORDER BY ID;");
    bool ok = true;
    std::size_t made = 0;
    std::unordered_set<int> seen;
    int id = 0;
    try {
        while (made < mesh.sectionCount() && rows.step() == SQLITE_ROW) {
            id = rows.columnInt(0);
            // Several preform lines for one element set: the first one holds.
            if (!seen.insert(id).second) {
                log.logAndDispose(
                    newEventFrm(1,
                                "Preform '%s' is defined more than once. The first definition is "
                                "used, the others are ignored.",
                                sectionName(db, id).c_str()));
                // Skipped with a warning only, so ok stays true and the import can still succeed.
                continue;
            }
            const char* kind = rows.columnText(1);
            // Only the first letter counts, in either case. Any other kind, and NULL too, makes a
            // solid section.
            const int sectionKind =
                kind && (kind[0] == 'P' || kind[0] == 'p') ? kShellSection : kSolidSection;
            // Kept in the column order KXX, KYY, KXY, KZZ, KXZ, KYZ. SQLite reads NULL as 0, so a
            // shell row may leave the last three out.
            const std::array<double, 6> permeabilities{rows.columnDouble(4), rows.columnDouble(5),
                                                       rows.columnDouble(6), rows.columnDouble(7),
                                                       rows.columnDouble(8), rows.columnDouble(9)};
            ISystem* system = nullptr;
            // NULL reads as 0, so a row without an orientation skips this block and its section
            // keeps a null system.
            if (const int systemId = rows.columnInt(10); systemId >= 1) {
                system = systems.find(systemId);
                // A SYSTEMS row takes precedence. The name is looked up only when the id has no
                // such row.
                if (!system && namesGlobalSystem(db, systemId))
                    system = mesh.globalSystem();
                if (!system) {
                    log.logAndDispose(newEventFrm(2,
                                                  "An error occurred while parsing Preform Section %d. User "
                                                  "defined orientation system is unknown.",
                                                  id));
                    // The section is still made, without a system, so that the rows after it are
                    // checked as well. The reader returns false in the end.
                    ok = false;
                }
            }
            auto section = std::make_unique<PreformSection>(sectionKind, rows.columnDouble(2),
                                                            rows.columnDouble(3), permeabilities, system);
            sections.append(id, section.get());
            mesh.setSection(made++, std::move(section));
        }
    } catch (const std::bad_alloc& failure) {
        logAllocationFailure(log, "Failed to allocate new Preform Section %d (%s).", id, failure);
        return false;
    }
    // Ignored repeats were part of the count, so two rows of one id leave one section and one slot
    // to remove.
    mesh.resizeSections(made);
    sections.sort();
    return ok && made > 0;
}

// Needs the filled node map. The four element tables share one array, one id map and one running
// index, so ids have to be unique across all four and not just within a table.
bool readElements(ILogger& log, sqlite3* db, Mesh& mesh, ElementMap& elements, const NodeMap& nodes) {
    int64_t total = 0;
    for (const char* sql : {"SELECT COUNT(*) FROM TRIA3;", "SELECT COUNT(*) FROM QUAD4;",
                            "SELECT COUNT(*) FROM TETRA4;", "SELECT COUNT(*) FROM HEXA8;"})
        total += countRows(db, sql).value_or(0);
    if (total <= 0) {
        log.logAndDispose(newEventStr(2, "No element defined in the input database.\n"));
        return false;
    }
    if (!reserveArray(total, "elements", [&](std::size_t n) {
            mesh.resizeElements(n);
            elements.reserve(n);
        }))
        return false;
    int e = 0;
    // The order of these calls fixes the element indices. One triangle and two quadrilaterals get
    // index 0 and indices 1 and 2.
    bool ok = readElementTable<Tria3, 3>(log, db, "SELECT USER_ID, N1, N2, N3 FROM TRIA3;", mesh, elements,
                                         nodes, e);
    // ok stands on the right of the && so that the table is read, and its errors are logged, even
    // after an earlier table failed.
    ok = readElementTable<Quad4, 4>(log, db, "SELECT USER_ID, N1, N2, N3, N4 FROM QUAD4;", mesh, elements,
                                    nodes, e) &&
         ok;
    ok = readElementTable<Tetra4, 4>(log, db, "SELECT USER_ID, N1, N2, N3, N4 FROM TETRA4;", mesh, elements,
                                     nodes, e) &&
         ok;
    ok = readElementTable<Hexa8, 8>(log, db, "SELECT USER_ID, N1, N2, N3, N4, N5, N6, N7, N8 FROM HEXA8;",
                                    mesh, elements, nodes, e) &&
         ok;
    // Drops the slots of refused rows. The sort that follows is needed by the uniqueness check.
    mesh.resizeElements(std::size_t(e));
    elements.sort();
    return idsAreUnique(log, elements, "Element") && ok && e > 0;
}

} // namespace brtm::mesh::drv
