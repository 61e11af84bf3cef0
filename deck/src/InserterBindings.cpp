// The keyword-to-inserter lists of the two deck levels, in the order the importer creates them.
#include "BeamSectionInserters.h"
#include "ElementInserter.h"
#include "InstanceInserter.h"
#include "MaterialInserters.h"
#include "NodeInserter.h"
#include "OrientationInserters.h"
#include "PartInserter.h"
#include "PreformInserters.h"
#include "SectionInserters.h"
#include "SetInserters.h"
#include "StepInserters.h"
#include <deck/AbaqusSqlParser.h>
#include <deck/InserterBindings.h>
#include <deck/ParseInclude.h>

namespace plm::drv::abq {

// The include inserter gets the address of the parser's own include chain, not a new one, and the
// inserter lists of the context. This factory stands in both lists below, so an included deck can
// include others.
std::unique_ptr<IAction> makeParseInclude(const InserterContext& context) {
    AbaqusSqlParser& parser = context.parser;
    auto include =
        std::make_unique<ParseInclude>(context.logger, context.db, parser.inpPath(), parser.sqlPath(),
                                       parser.cards(), context.registry, &parser.includeChain());
    include->setInserters(context.inserters);
    return include;
}

namespace {

// Nodes, elements, sets and includes are handled at both levels; the rtm inserters are listed only
// here. An inserter made with a null registry must not call registry(), which dereferences the
// pointer.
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

// Parts, instances, sections and materials are listed only at this level. OrientationInserter is
// the class of the enclosing namespace here, not the rtm one of the main list.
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

// The lists are built at the first call, and the reference stays valid until the program ends.
// They are told apart by position alone, the main deck first.
const InserterLists& defaultInserters() {
    static const InserterLists lists{kMainDeck, kIncludedDeck};
    return lists;
}

} // namespace plm::drv::abq
