// The card updaters of the general deck level (and NODE of both levels): the actions that write
// the cards the writers keep active, with values from the model database where it has them and
// as they were read where it does not. PART, INSTANCE, MATERIAL, ENDPART and ENDINSTANCE are
// written again as read, so that the cards inside them keep their enclosing card as parent.
#pragma once

#include "Lookup.h"
#include "UpdaterContext.h"

#include <deck/IAction.h>

#include <cstdint>
#include <optional>
#include <string>

namespace plm::drv::abq {

class CardUpdater : public IAction {
public:
    explicit CardUpdater(const UpdaterContext& context) : context_(context) {}

protected:
    DeckOutput& out() const { return context_.out; }
    ILogger& logger() const { return *context_.logger; }

    const UpdaterContext context_;
};

// Writes the card line again; with data, its data lines as read too.
class CardCopier : public CardUpdater {
public:
    CardCopier(const UpdaterContext& context, const char* keyword, bool withData)
        : CardUpdater(context), keyword_(keyword), withData_(withData) {}

    const char* keyword() const override { return keyword_; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override {}

private:
    const char* keyword_;
    bool withData_;
};

class PartUpdater : public CardCopier {
public:
    explicit PartUpdater(const UpdaterContext& context) : CardCopier(context, "PART", false) {}
};

class InstanceUpdater : public CardCopier {
public:
    explicit InstanceUpdater(const UpdaterContext& context) : CardCopier(context, "INSTANCE", true) {}
};

class MaterialUpdater : public CardCopier {
public:
    explicit MaterialUpdater(const UpdaterContext& context) : CardCopier(context, "MATERIAL", false) {}
};

// ENDPART or ENDINSTANCE.
class EndCardUpdater : public CardCopier {
public:
    EndCardUpdater(const UpdaterContext& context, const char* keyword)
        : CardCopier(context, keyword, false) {}
};

// NODE: the coordinates of each node line from NODES, matched by node number and model.
class NodeUpdater : public CardUpdater {
public:
    explicit NodeUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "NODE"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    std::optional<Lookup> node_;
};

// SHELLSECTION: the thickness and offset from SHELL, or the plies from COMPOSITE and LAMINATE,
// matched by ELSET name and model. The importer writes one SHELL row or composite per card, in deck
// order, so the n-th card of a name and model that gave one gets the n-th row (or composite) of
// that name and model.
class ShellUpdater : public CardUpdater {
public:
    explicit ShellUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "SHELLSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    void writeShell(const IOption& option, const char* elset);
    void writeComposite(const IOption& option, const char* elset);
    // Positions the composite query at the card's composite; false when there is none.
    bool nextComposite(const IOption& option, const char* elset, int64_t& id);

    Lookup shell_;
    Lookup composite_;
    Lookup plies_;
    Lookup thickness_;
};

// What both beam section updaters do: the card line, then the first data line rebuilt from the
// BEAM_SECTION row of the ELSET name and model, the other data lines as read. The importer writes
// one row per card of either keyword, in deck order: the n-th card of a name and model that gave a
// row gets the n-th row.
class BeamSectionUpdater : public CardUpdater {
public:
    BeamSectionUpdater(const UpdaterContext& context, const char* sql)
        : CardUpdater(context), beam_(context_, sql) {}

    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

protected:
    // Whether the importer stores a row for the card (which has an ELSET=).
    virtual bool storesRow(const IOption& option) const = 0;
    // The first data line from the row; false when the row holds no section this card can carry.
    virtual bool firstLine(const IOption& option, std::string& line) const = 0;

    Lookup beam_;
};

// BEAMSECTION: the profile dimensions.
class BeamUpdater : public BeamSectionUpdater {
public:
    explicit BeamUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "BEAMSECTION"; }

private:
    bool storesRow(const IOption& option) const override;
    bool firstLine(const IOption& option, std::string& line) const override;
};

// BEAMGENERALSECTION: area, moments of inertia and torsion constant.
class BeamGeneralUpdater : public BeamSectionUpdater {
public:
    explicit BeamGeneralUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "BEAMGENERALSECTION"; }

private:
    bool storesRow(const IOption& option) const override;
    bool firstLine(const IOption& option, std::string& line) const override;
};

// ELASTIC under a MATERIAL: the constants from ISOTROPIC, or from ORTHOTROPIC for TYPE=LAMINA.
class ElasticUpdater : public CardUpdater {
public:
    explicit ElasticUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "ELASTIC"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override {}

private:
    Lookup isotropic_;
    Lookup lamina_;
};

// DENSITY under a MATERIAL: the density of its ISOTROPIC or ORTHOTROPIC row.
class DensityUpdater : public CardUpdater {
public:
    explicit DensityUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "DENSITY"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override {}

private:
    Lookup density_;
};

} // namespace plm::drv::abq
