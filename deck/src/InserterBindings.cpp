// The keyword-to-inserter lists of the two deck levels. Inserters that are not written yet have
// their place marked in the order the importer creates them.
#include <deck/AbaqusSqlParser.h>
#include <deck/InserterBindings.h>
#include <deck/ParseInclude.h>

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
    // NODE, ELEMENT, NSET, ELSET
    makeParseInclude,
    // ORIENTATION, SHELLPREFORM, SOLIDPREFORM, STEP, RESIN, VACUUMPRESSURE, INLETGATE, TERMINATOR, WRITER
};

const InserterFactory kIncludedDeck[] = {
    // PART, INSTANCE, NODE, ELEMENT, BEAMGENERALSECTION, BEAMSECTION, SHELLSECTION, SOLIDSECTION,
    // ORIENTATION, ELASTIC, DENSITY, NSET, ELSET
    makeParseInclude,
};
} // namespace

const InserterLists& defaultInserters() {
    static const InserterLists lists{kMainDeck, kIncludedDeck};
    return lists;
}

} // namespace plm::drv::abq
