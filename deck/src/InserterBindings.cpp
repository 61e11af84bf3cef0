// The keyword-to-inserter lists of the two deck levels, in the order the importer creates them.
#include <deck/AbaqusSqlParser.h>
#include <deck/BeamSectionInserters.h>
#include <deck/ElementInserter.h>
#include <deck/InserterBindings.h>
#include <deck/InstanceInserter.h>
#include <deck/MaterialInserters.h>
#include <deck/NodeInserter.h>
#include <deck/OrientationInserters.h>
#include <deck/ParseInclude.h>
#include <deck/PartInserter.h>
#include <deck/PreformInserters.h>
#include <deck/SectionInserters.h>
#include <deck/SetInserters.h>
#include <deck/StepInserters.h>

namespace plm::drv::abq {

std::unique_ptr<IAction> makeParseInclude(const InserterContext& context) {
    AbaqusSqlParser& parser = context.parser;
    auto include =
        std::make_unique<ParseInclude>(context.logger, context.db, parser.inpPath(), parser.sqlPath(),
                                       parser.cards(), context.registry, &parser.includeChain());
    include->setInserters(context.inserters);
    return include;
}

namespace {

const InserterFactory kMainDeck[] = {
    makeInserter<NodeInserter>,
    makeInserter<ElementInserter>,
    makeInserter<NSetInserter>,
    makeInserter<ElSetInserter>,
    makeParseInclude,
    makeInserter<rtm::OrientationInserter>,
    makeInserter<rtm::ShellPreformInserter>,
    makeInserter<rtm::SolidPreformInserter>,
    makeInserterWithoutRegistry<rtm::StepInserter>,
    makeInserterWithoutRegistry<rtm::ResinInserter>,
    makeInserterWithoutRegistry<rtm::VacuumPressureInserter>,
    makeInserterWithoutRegistry<rtm::InletGateInserter>,
    makeInserterWithoutRegistry<rtm::TerminatorInserter>,
    makeInserterWithoutRegistry<rtm::WriterInserter>,
};

const InserterFactory kIncludedDeck[] = {
    makeInserter<PartInserter>,
    makeInserter<InstanceInserter>,
    makeInserter<NodeInserter>,
    makeInserter<ElementInserter>,
    makeInserter<BeamGeneralSectionInserter>,
    makeInserter<BeamSectionInserter>,
    makeInserter<ShellSectionInserter>,
    makeInserter<SolidSectionInserter>,
    makeInserter<OrientationInserter>,
    makeInserter<ElasticInserter>,
    makeInserter<DensityInserter>,
    makeInserter<NSetInserter>,
    makeInserter<ElSetInserter>,
    makeParseInclude,
};
} // namespace

const InserterLists& defaultInserters() {
    static const InserterLists lists{kMainDeck, kIncludedDeck};
    return lists;
}

} // namespace plm::drv::abq
