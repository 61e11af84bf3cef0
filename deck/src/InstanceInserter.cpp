// INSTANCE cards into INSTANCES, with the placement of the instanced part.
#include "InstanceInserter.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>

#include <cmath>

namespace plm::drv::abq {

namespace {
enum Column { kName = 1, kModel, kFirstTransform };

// Reads three consecutive items; the caller has already checked that the line holds them.
std::array<double, 3> point(const IOption& option, size_t line, size_t first) {
    return {readDouble(option.item(line, first)), readDouble(option.item(line, first + 1)),
            readDouble(option.item(line, first + 2))};
}
} // namespace

mtr::Full instanceRotation(const std::array<double, 3>& a, const std::array<double, 3>& b, double theta) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    // Coinciding points leave the axis undefined: the values become NaN, stored as NULL.
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double ux = dx / length, uy = dy / length, uz = dz / length;
    // Axis-angle formula for column vectors. About the x axis by pi/2, c = 0, s = 1 and v = 1 give
    // the rows (1, 0, 0), (0, 0, -1) and (0, 1, 0), so y turns to z.
    const double c = std::cos(theta), s = std::sin(theta), v = 1.0 - c;
    return mtr::Full(3, 3,
                     {v * ux * ux + c, v * ux * uy - s * uz, v * ux * uz + s * uy,   //
                      v * ux * uy + s * uz, v * uy * uy + c, v * uy * uz - s * ux,   //
                      v * ux * uz - s * uy, v * uy * uz + s * ux, v * uz * uz + c}); //
}

std::optional<InstanceTransform> instanceTransform(const IOption& option) {
    if (option.itemCount(0) < 3)
        return std::nullopt;
    const std::array<double, 3> t = point(option, 0, 0);
    // Without a rotation line the axis is x and the angle 0, which gives the identity. The two
    // points must differ even then, as a zero length would make the values NaN.
    std::array<double, 3> a{0, 0, 0}, b{1, 0, 0};
    double theta = 0.0;
    if (option.lineCount() == 2 && option.itemCount(1) >= 7) {
        a = point(option, 1, 0);
        b = point(option, 1, 3);
        theta = readDouble(option.item(1, 6));
    }
    const mtr::Full r = instanceRotation(a, b, theta);
    // r() does not check its indexes, so an incomplete matrix has to stop here.
    if (r.count() != 9)
        return std::nullopt;
    // Taken by columns: the first is the image of x, the second that of y. The third is left out,
    // being their cross product.
    return InstanceTransform{t[0], t[1], t[2], r(0, 0), r(1, 0), r(2, 0), r(0, 1), r(1, 1), r(2, 1)};
}

InstanceInserter::InstanceInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry),
      insert_(prepare("INSERT INTO INSTANCES VALUES (NULL, @NAME, @MODEL, @OX, @OY, @OZ, @NXX, @NXY, @NXZ, "
                      "@NYX, @NYY, @NYZ)")) {}

void InstanceInserter::data(const IOption& option) {
    const char* name = option.parameter("NAME");
    const char* part = option.parameter("PART");
    if (!name || !part)
        return;
    const int32_t modelId = registry().modelId(part);
    // A card without data lines still gets a row, with the nine transform parameters left unbound.
    if (option.lineCount() >= 1) {
        const std::optional<InstanceTransform> transform = instanceTransform(option);
        // A first line too short to place the instance gives no row.
        if (!transform)
            return;
        // Fills parameters 3 (@OX) to 11 (@NYZ).
        for (size_t i = 0; i < transform->size(); ++i)
            insert_.bindDouble(kFirstTransform + static_cast<int>(i), (*transform)[i]);
    }
    insert_.bindText(kName, name);
    insert_.bindInt(kModel, modelId);
    insert_.insertRow();
    // Otherwise a later card without data lines would store the placement of this instance.
    insert_.clearBindings();
}

} // namespace plm::drv::abq
