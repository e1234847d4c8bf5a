// Where the deep locale finds each definition kind's factories.  A kind puts
// its three PoolNew factories in its row when its classes exist:
//
//   RowOf<DefinitionCaseImp>(),  // case
//
// Until then the row stays empty: a locale holding definitions of that kind
// is activated read-only, and creating one is refused.
#include "objectmodel/kinds/analysis/ImplementDefinitionAnalysis.h"
#include "objectmodel/kinds/case/ImplementDefinitionCase.h"
#include "objectmodel/kinds/gender/ImplementDefinitionGender.h"
#include "objectmodel/kinds/extraction/ImplementDefinitionExtraction.h"
#include "objectmodel/kinds/guesslanguage/ImplementDefinitionGuessLanguage.h"
#include "objectmodel/kinds/guesslocale/ImplementDefinitionGuessLocale.h"
#include "objectmodel/kinds/identification/ImplementDefinitionIdentification.h"
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/kinds/standardization/ImplementDefinitionStandardization.h"
#include "objectmodel/support/DefinitionKinds.h"

namespace TVPP {

namespace {

// The three factories of a kind class, as the table holds them.
template <class Kind>
DefinitionFactories RowOf() {
  return {
      [](zx_session_info_* session, unsigned index, LocaleImp* locale) -> DefinitionImp* {
        return Kind::PoolNewFromIndex(session, index, locale);
      },
      [](zx_session_info_* session, const std::string& name, const std::string& datatype,
         LocaleImp* locale) -> DefinitionImp* { return Kind::PoolNew(session, name, datatype, locale); },
      [](const DefinitionImp* source, const std::string& name, const std::string& datatype,
         LocaleImp* locale) -> DefinitionImp* {
        return Kind::PoolNewCopy(dynamic_cast<const Kind*>(source), name, datatype, locale);
      },
  };
}

DefinitionFactories& Row(DefinitionType type) {
  // By DefinitionType; the last row stays empty for DEFINITION_NONE.
  static DefinitionFactories rows[NUM_DEFINITION_TYPES + 1] = {
      RowOf<DefinitionCaseImp>(),  // case
      RowOf<DefinitionGenderImp>(),  // gender
      RowOf<DefinitionExtractionImp>(),  // extraction
      RowOf<DefinitionIdentificationImp>(),  // identification
      RowOf<DefinitionMatchImp>(),  // match
      RowOf<DefinitionParseImp>(),  // parse
      RowOf<DefinitionAnalysisImp>(),  // pattern analysis
      RowOf<DefinitionStandardizationImp>(),  // standardization
      RowOf<DefinitionGuessLanguageImp>(),  // language guess
      RowOf<DefinitionGuessLocaleImp>(),  // locale guess
      {},
  };
  const unsigned t = static_cast<unsigned>(type);
  const unsigned none = NUM_DEFINITION_TYPES;
  return rows[t < none ? t : none];
}

}  // namespace

const DefinitionFactories& FactoriesOf(DefinitionType type) { return Row(type); }

DefinitionFactoriesOverride::DefinitionFactoriesOverride(DefinitionType type, const DefinitionFactories& factories)
    : type_(type), previous_(Row(type)) {
  // The empty row of DEFINITION_NONE is never replaced.
  if (DefinitionKindInfoOf(type)) Row(type) = factories;
}

DefinitionFactoriesOverride::~DefinitionFactoriesOverride() {
  if (DefinitionKindInfoOf(type_)) Row(type_) = previous_;
}

}  // namespace TVPP
