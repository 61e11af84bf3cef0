// Elastic constants and densities of materials.
#include "MaterialInserters.h"
#include "NameRegistry.h"
#include "NumberText.h"
#include <deck/IOption.h>
#include <krSystem/NoCase.h>

namespace plm::drv::abq {

namespace {
// Carries ELASTIC and DENSITY cards over to the material named by their parent option; without a
// parent or its NAME= a card is dropped. Elastic constants become a row at once, whereas a density
// only goes to the registry, to be written after the import.
const char* materialName(const IOption& option) {
    const IOption* material = option.parent();
    return material ? material->parameter("NAME") : nullptr;
}

// Items 1..count of line 1, bound as their texts from position 2 on (after @ID).
void insertConstants(Statement& insert, int32_t materialId, const IOption& option, size_t count) {
    insert.bindInt(1, materialId);
    for (size_t i = 0; i < count; ++i)
        insert.bindText(static_cast<int>(2 + i), option.item(0, i));
    insert.insertRow();
    insert.clearBindings();
}
} // namespace

ElasticInserter::ElasticInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry),
      isotropic_(prepare("INSERT INTO ISOTROPIC VALUES (NULL, NULL, @ID, @E, NULL, @POISSON, NULL)")),
      orthotropic_(prepare(
          "INSERT INTO ORTHOTROPIC VALUES (NULL, NULL, @ID, @E1, @E2, @POISSON, @G12, @G13, @G23, NULL)")) {}

void ElasticInserter::data(const IOption& option) {
    const char* name = materialName(option);
    if (!name)
        return;
    // Asking for the id registers the name, so the material gets its NAMES row even if no
    // constants are written below.
    const int32_t materialId = registry().materialId(name);
    const char* type = option.parameter("TYPE");
    const bool lines = option.lineCount() >= 1;
    if (!type || sys::equalsNoCase(type, "ISOTROPIC")) {
        if (lines && option.itemCount(0) >= 2)
            insertConstants(isotropic_, materialId, option, 2);
    } else if (sys::equalsNoCase(type, "LAMINA")) {
        if (lines && option.itemCount(0) >= 6)
            insertConstants(orthotropic_, materialId, option, 6);
    }
}

void DensityInserter::data(const IOption& option) {
    // Unlike ELASTIC, which reads the first of several lines, a DENSITY card with two lines is
    // ignored.
    if (option.lineCount() != 1 || option.itemCount(0) < 1)
        return;
    const char* name = materialName(option);
    if (!name)
        return;
    const int32_t materialId = registry().materialId(name);
    const double rho = readDouble(option.item(0, 0));
    // A zero leaves any density stored earlier for the material in place.
    if (rho != 0.0)
        registry().setDensity(materialId, rho);
}

} // namespace plm::drv::abq
