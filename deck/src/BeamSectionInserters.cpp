// Beam section cards into BEAM_SECTION, and the materials of general beam sections.
#include "BeamSectionInserters.h"
#include "ModelContext.h"
#include "NameRegistry.h"
#include <deck/IOption.h>
#include <deck/SectionCards.h>
#include <krSystem/NoCase.h>

#include <initializer_list>
#include <string>

namespace plm::drv::abq {

namespace {

enum Column { kModel = 1, kId, kMaterial, kFirstDimension };

// One supported SECTION= value with its statement. A new entry needs kProfiles raised and as many
// dimensions as its SQL has parameters after @MATERIAL.
struct Profile {
    const char* section;
    size_t items;
    // SQLite numbers the named parameters in order of appearance, and literals such as 'B' or NULL
    // take no number: @MODEL is 1, @ID 2, @MATERIAL 3 and the first dimension 4, as in Column.
    const char* sql;
    // The item (from 1) of line 1 bound to each dimension parameter, in parameter order.
    std::initializer_list<size_t> dimensions;
};

const Profile kProfileTable[BeamSectionInserter::kProfiles] = {
    {"RECT",
     2,
     "INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, 'B', @MATERIAL, @A, @B, NULL, NULL, NULL, NULL)",
     {1, 2}},
    {"BOX",
     6,
     "INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, 'B', @MATERIAL, @A, @B, @T1, @T2, @T3, @T4)",
     {1, 2, 3, 4, 5, 6}},
    {"CIRC",
     1,
     "INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, 'P', @MATERIAL, @A, NULL, NULL, NULL, NULL, NULL)",
     {1}},
    {"PIPE",
     2,
     "INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, 'P', @MATERIAL, @A, @T1, NULL, NULL, NULL, NULL)",
     {1, 2}},
    // Item 1 (the centroid height) is not kept: @A, @B, @H, @T1, @T2, @T3 are items 3, 4, 2, 5, 6, 7.
    {"I",
     7,
     "INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, 'I', @MATERIAL, @A, @B, @H, @T1, @T2, @T3)",
     {3, 4, 2, 5, 6, 7}},
    {"L",
     4,
     "INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, 'L', @MATERIAL, @A, @B, @T1, @T2, NULL, NULL)",
     {1, 2, 3, 4}},
};

// The profile of the SECTION= value; kProfiles for none.
size_t profileOf(const char* section) {
    size_t profile = 0;
    if (!section)
        return BeamSectionInserter::kProfiles;
    // The search stops at kProfiles when nothing matches, which is the value for none. The
    // returned index is also the place of the statement in inserts_.
    while (profile < BeamSectionInserter::kProfiles &&
           !sys::equalsNoCase(section, kProfileTable[profile].section))
        ++profile;
    return profile;
}

} // namespace

// Without regard to case: "box" gives 6, "PIPE" gives 2, an unknown name or null gives 0.
size_t beamProfileItems(const char* section) {
    const size_t profile = profileOf(section);
    return profile < BeamSectionInserter::kProfiles ? kProfileTable[profile].items : 0;
}

BeamSectionInserter::BeamSectionInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry) {
    for (size_t profile = 0; profile < kProfiles; ++profile)
        inserts_[profile] = prepare(kProfileTable[profile].sql);
}

void BeamSectionInserter::begin(const IOption& option) {
    // Set to none first, so that each early return below leaves data without a profile and the
    // card without a row.
    profile_ = kProfiles;
    // The statements are handed over here because data binds the id, the material and the
    // dimensions, but no model.
    const int32_t modelId = currentModelId(registry(), inserts_, option.parent());
    const char* set = option.parameter("ELSET");
    const char* material = option.parameter("MATERIAL");
    const char* section = option.parameter("SECTION");
    if (!set || !material || !section)
        return;
    const size_t profile = profileOf(section);
    // Left before the registry is asked for a section or material id for a profile that is not
    // stored.
    if (profile == kProfiles)
        return;
    sectionId_ = registry().sectionId(modelId, set);
    materialId_ = registry().materialId(material);
    profile_ = profile;
}

void BeamSectionInserter::data(const IOption& option) {
    if (profile_ == kProfiles)
        return;
    const Profile& profile = kProfileTable[profile_];
    Statement& insert = inserts_[profile_];
    // The count must match exactly: a BOX line of 5 or 7 items gives no row.
    if (option.itemCount(0) == profile.items) {
        insert.bindInt(kId, sectionId_);
        insert.bindInt(kMaterial, materialId_);
        int position = kFirstDimension;
        for (const size_t item : profile.dimensions)
            insert.bindText(position++, option.item(0, item - 1));
        insert.insertRow();
    }
}

// Clears all six statements, not just the one used, since begin passed the whole array with the
// model.
void BeamSectionInserter::end() {
    for (Statement& statement : inserts_)
        statement.clearBindings();
    profile_ = kProfiles;
}

BeamGeneralSectionInserter::BeamGeneralSectionInserter(ILogger* logger, Database& db, NameRegistry* registry)
    : Inserter(logger, db, registry), section_(prepare("INSERT INTO BEAM_SECTION VALUES (NULL, @MODEL, @ID, "
                                                       "'G', @MATERIAL, @A, @I11, @I22, @I12, @J, NULL)")),
      material_(prepare("INSERT INTO ISOTROPIC VALUES (NULL, NULL, @ID, @E, @G, @POISSON, @DENSITY)")) {}

void BeamGeneralSectionInserter::begin(const IOption& option) {
    modelId_ = cardModelId(registry(), option.parent());
}

void BeamGeneralSectionInserter::data(const IOption& option) {
    const char* set = option.parameter("ELSET");
    // At least five items are needed; further items on the line are ignored.
    if (option.itemCount(0) < 5 || !set)
        return;
    const int32_t sectionId = registry().sectionId(modelId_, set);
    // The sections id makes the name distinct for each section: id 12 gives "PL_MATBEAM_12".
    const std::string materialName = "PL_MATBEAM_" + std::to_string(sectionId);
    // Without SECTION= the elastic constants come from line 3: E, and G when it is given.
    const bool constants = option.parameter("SECTION") == nullptr;
    // Tested before the material is registered, so a card without SECTION= that does not have
    // exactly three lines leaves neither a material nor a row.
    if (constants && option.lineCount() != 3)
        return;
    const int32_t materialId = registry().materialId(materialName);
    // The two leading NULLs of the ISOTROPIC statement take no number, so @ID is 1, @E 2, @G 3,
    // @POISSON 4 and @DENSITY 5. With SECTION= given, 2 and 3 stay unbound and are stored as NULL.
    material_.bindInt(1, materialId);
    if (constants) {
        material_.bindText(2, option.item(2, 0));
        material_.bindText(3, option.item(2, 1));
    }
    material_.bindText(4, option.parameter("POISSON"));
    material_.bindText(5, option.parameter("DENSITY"));
    material_.insertRow();
    // Needed because a reset keeps bindings: a later card with SECTION= would otherwise store the
    // E and G of this one.
    material_.clearBindings();

    bindModelId(section_, kModel, modelId_);
    section_.bindInt(kId, sectionId);
    section_.bindInt(kMaterial, materialId);
    // A, I11, I12, I22, J as the deck gives them, into the parameters @A, @I11, @I22, @I12, @J.
    constexpr int kParameterOfItem[] = {4, 5, 7, 6, 8};
    for (size_t item = 0; item < 5; ++item)
        section_.bindText(kParameterOfItem[item], option.item(0, item));
    section_.insertRow();
    section_.clearBindings();
}

} // namespace plm::drv::abq
