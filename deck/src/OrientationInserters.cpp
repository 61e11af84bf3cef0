// ORIENTATION cards of both deck levels into SYSTEMS.
#include "OrientationInserters.h"
#include "ModelContext.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>

#include <cmath>

namespace plm::drv::abq {

namespace {

constexpr const char* kSystemRow =
    "INSERT INTO SYSTEMS VALUES (NULL, @MODEL, @ID, 'R', @A1, @A2, @A3, @B1, @B2, "
    "@B3, @C1, @C2, @C3, NULL)";
// Positions in kSystemRow; A1 to C3 follow kFirstPoint without a gap, at 3 to 11, which lets
// insertSystem bind them in a loop.
enum Column { kModel = 1, kId, kFirstPoint };

using Point = std::array<double, 3>;

// Takes three items from index first on; an item that is null or does not begin with a number
// reads as 0.
Point pointAt(const IOption& option, size_t first) {
    return {readDouble(option.item(0, first)), readDouble(option.item(0, first + 1)),
            readDouble(option.item(0, first + 2))};
}

// No SYSTEM at all counts as rectangular.
bool isRectangular(const char* system) {
    return !system || sys::equalsNoCase(system, "RECTANGULAR") || sys::equalsNoCase(system, "ZRECTANGULAR");
}

// Line 1 holds at least the points a and b.
bool hasSixItems(ILogger* logger, const IOption& option, const char* name) {
    if (option.itemCount(0) >= 6)
        return true;
    logger->logAndDispose(newEventFrm(2,
                                      "Format of orientation '%s' is not supported. At least six items in "
                                      "the first line expected, %zu found.",
                                      name, option.itemCount(0)));
    return false;
}

void insertSystem(Statement& insert, const IOption& option, bool zRectangular) {
    const SystemPoints points = systemPoints(option, zRectangular);
    for (size_t i = 0; i < points.size(); ++i)
        insert.bindDouble(kFirstPoint + static_cast<int>(i), points[i]);
    insert.insertRow();
}

} // namespace

// For RECTANGULAR, u and v run from c to a and b, and n = u x v is normal to their plane. With a =
// (1,0,0), b = (0,1,0) and c at the origin, n is (0,0,1), giving A = (0,0,0), B = (0,0,1) and C =
// (1,0,1). n is not normalised, so its length grows with the distances of a and b from c.
SystemPoints systemPoints(const IOption& option, bool zRectangular) {
    const Point a = pointAt(option, 0), b = pointAt(option, 3);
    // Any count but 9, even 10, puts c at the origin and leaves the items past the sixth unread.
    const Point c = option.itemCount(0) == 9 ? pointAt(option, 6) : Point{0, 0, 0};
    // Origin first, then a and b unchanged; no cross product is needed.
    if (zRectangular)
        return {c[0], c[1], c[2], a[0], a[1], a[2], b[0], b[1], b[2]};
    const Point u{a[0] - c[0], a[1] - c[1], a[2] - c[2]}, v{b[0] - c[0], b[1] - c[1], b[2] - c[2]};
    const Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return {c[0], c[1], c[2], c[0] + n[0], c[1] + n[1], c[2] + n[2], a[0] + n[0], a[1] + n[1], a[2] + n[2]};
}

OrientationInserter::OrientationInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry), insert_(prepare(kSystemRow)) {}

void OrientationInserter::begin(const IOption& option) {
    // 0 marks the card as refused: each early return below leaves it, and data() then writes
    // nothing.
    systemId_ = 0;
    const int32_t modelId = currentModelId(registry(), insert_, option.parent());
    const char* name = option.parameter("NAME");
    if (!name)
        return;
    const char* system = option.parameter("SYSTEM");
    if (!isRectangular(system)) {
        logger_->logAndDispose(
            newEventFrm(2, "System type '%s' of orientation '%s' is not supported.", system, name));
        return;
    }
    const char* definition = option.parameter("DEFINITION");
    if (definition && !sys::equalsNoCase(definition, "COORDINATES")) {
        logger_->logAndDispose(
            newEventFrm(2, "Definition '%s' for orientation '%s' is not supported.", definition, name));
        return;
    }
    zRectangular_ = sys::equalsNoCase(system, "ZRECTANGULAR");
    // Asked for only after the checks, so a card refused above takes no systems id here.
    systemId_ = registry().systemId(modelId, name);
    insert_.bindInt(kId, systemId_);
}

bool OrientationInserter::accepts(const IOption& option, const char* name) const {
    // Must come first: the later checks read the line at index 1, which needs two lines.
    if (option.lineCount() != 2) {
        logger_->logAndDispose(
            newEventFrm(2, "Format of orientation '%s' is not supported. Two data lines expected, %zu found.",
                        name, option.lineCount()));
        return false;
    }
    if (!hasSixItems(logger_, option, name))
        return false;
    if (option.itemCount(1) != 2) {
        logger_->logAndDispose(newEventFrm(
            2,
            "Format of orientation '%s' is not supported. Two items in the second line expected, %zu found.",
            name, option.itemCount(1)));
        return false;
    }
    if (std::fabs(readDouble(option.item(1, 1))) > 2.220446049250313e-16) {
        logger_->logAndDispose(newEventFrm(2,
                                           "Format of orientation '%s' is not supported. Additional rotation "
                                           "alpha is not currently supported.",
                                           name));
        return false;
    }
    return true;
}

void OrientationInserter::data(const IOption& option) {
    // A positive id implies that begin() found a NAME, so accepts() gets a non-null name for its
    // messages.
    if (systemId_ > 0 && accepts(option, option.parameter("NAME")))
        insertSystem(insert_, option, zRectangular_);
}

void OrientationInserter::end() {
    // Drops the id and the bindings so that nothing of this card reaches the next one.
    systemId_ = 0;
    insert_.clearBindings();
}

} // namespace plm::drv::abq

namespace plm::drv::rtm {

using sys::equalsNoCase;

OrientationInserter::OrientationInserter(ILogger* logger, abq::Database& db, abq::NameRegistry* registry)
    : Inserter(logger, db, registry), insert_(prepare(abq::kSystemRow)) {}

void OrientationInserter::begin(const abq::IOption& option) {
    systemId_ = 0;
    const int32_t modelId = abq::currentModelId(registry(), insert_, option.parent());
    const char* name = option.parameter("NAME");
    if (!name) {
        logger_->logAndDispose(
            newEventStr(2, "Orientation has no NAME property. Unable to import orientation."));
        return;
    }
    // The id is set before SYSTEM is looked at, so the check below only logs: the card still goes
    // on, and any type but ZRECTANGULAR takes the cross-product path.
    systemId_ = registry().systemId(modelId, name);
    insert_.bindInt(abq::kId, systemId_);
    const char* system = option.parameter("SYSTEM");
    if (!abq::isRectangular(system))
        logger_->logAndDispose(
            newEventFrm(2, "System type '%s' of orientation '%s' is not supported.", system, name));
    zRectangular_ = sys::equalsNoCase(system, "ZRECTANGULAR");
}

bool OrientationInserter::accepts(const abq::IOption& option, const char* name) const {
    if (option.lineCount() >= 3) {
        logger_->logAndDispose(newEventFrm(
            2, "Format of orientation '%s' is not supported. More than two data lines found.", name));
        return false;
    }
    if (option.lineCount() == 2)
        logger_->logAndDispose(
            newEventFrm(1,
                        "Format of orientation '%s' is in ABAQUS style. Only coordinates "
                        "definition will be used. Local orientation at data line two will be "
                        "ignored.",
                        name));
    return abq::hasSixItems(logger_, option, name);
}

void OrientationInserter::data(const abq::IOption& option) {
    // Same gate as in plm::drv::abq: without an id accepts() is not called, so a card that begin()
    // turned down is not reported twice.
    if (systemId_ > 0 && accepts(option, option.parameter("NAME")))
        abq::insertSystem(insert_, option, zRectangular_);
}

void OrientationInserter::end() {
    systemId_ = 0;
    insert_.clearBindings();
}

} // namespace plm::drv::rtm
