// The card updaters of the general deck level (and NODE of both levels): the actions that write
// the cards the writers keep active, with values from the model database where it has them and
// as they were read where it does not. PART, INSTANCE, MATERIAL, ENDPART and ENDINSTANCE are
// written again as read, so that the cards inside them keep their enclosing card as parent.
#pragma once

#include "Lookup.h"
#include "UpdaterContext.h"

#include <deck/IAction.h>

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
    Lookup node_;
};

// SHELLSECTION: the thickness and offset from SHELL, or the plies from COMPOSITE and LAMINATE,
// matched by ELSET name and model.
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

    Lookup shell_;
    Lookup composite_;
};

// BEAMSECTION: the profile dimensions from BEAM_SECTION.
class BeamUpdater : public CardUpdater {
public:
    explicit BeamUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "BEAMSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    // The first data line of the profile, or false for a profile the card cannot carry.
    bool profileLine(std::string& line) const;

    Lookup beam_;
};

// BEAMGENERALSECTION: area, moments of inertia and torsion constant from BEAM_SECTION.
class BeamGeneralUpdater : public CardUpdater {
public:
    explicit BeamGeneralUpdater(const UpdaterContext& context);

    const char* keyword() const override { return "BEAMGENERALSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    Lookup beam_;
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
