/*
 * Runs the engine's pattern analysis on a string and wraps the resulting pattern, with a matched
 * flag, as a substitution output. The tables at the top describe the diagram, its one library and
 * the box type that can be run, and TRAITS gathers them for the shared kind skeleton.
 * OutputOfDefinition calls the string form of Run with the result type from TRAITS, while the
 * parsed-input form always throws. The regexlib parameter is read and written straight through the
 * engine, with Current() called before index_ is used.
 */
#include "objectmodel/kinds/analysis/ImplementDefinitionAnalysis.h"

#include <vector>

#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeLib.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"
#include "tvpp/NodeLib.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionAnalysis";

// Row order is box order: the regexlib box stands at position 1, which REGEX_NODE_INDEX must
// match.
const DiagramRow DIAGRAM[] = {
    {NODE_DEFINITION_ANALYSIS, MakeHeadBox<NodeDefinitionAnalysisImp>},
    {NODE_LIB_REGEX_POSTPROCESSING, MakeTopBox<NodeLibRegexPostprocessingImp>},
};

const KindLibraryRow LIBRARIES[] = {
    {DefinitionAnalysisImp::REGEX_NODE_INDEX, LIBRARY_REGEXLIB, LibraryOfBox<NodeLibRegexPostprocessing>},
};

const NodeType RUN_TYPES[] = {NODE_LIB_REGEX_POSTPROCESSING};

}  // namespace

// Filled by position, so entries must keep the order of the KindTraits fields. The second node
// type is the one OutputOfDefinition reads back as TRAITS.result.
const KindTraits DefinitionAnalysisImp::TRAITS = {
    DEFINITION_ANALYSIS,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    false,  // no other definition embeds a pattern analysis
    false,
    NODE_DEFINITION_ANALYSIS,
    NODE_LIB_REGEX_POSTPROCESSING,
    {zx_patrn_defn_name_get_by_index, zx_patrn_defn_datatype_index_get, zx_aaaavz, zx_aaaawa, zx_aaaavv, zx_aaaavt,
     zx_aaaavs, zx_aaaavw, zx_patrn_defn_write, zx_aaaawb, zx_patrn_defn_comments_get, zx_patrn_defn_comments_set,
     zx_patrn_defn_layouts_get, zx_patrn_defn_layouts_set, nullptr, nullptr},
    Table(DIAGRAM),
    {},
    {},
    Table(LIBRARIES),
    Table(RUN_TYPES),
    {},
    {},
};

DefinitionAnalysisImp::DefinitionAnalysisImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Kind(session, index, locale) {
  // Called from this constructor's body, not from the base's, because virtual calls reach this
  // class's overrides only once the base is built.
  FinishLoad();
}

DefinitionAnalysisImp::DefinitionAnalysisImp(zx_session_info_* session, const std::string& name,
                                             const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  FinishCreate();
}

DefinitionAnalysisImp::DefinitionAnalysisImp(const DefinitionAnalysisImp* source, const std::string& name,
                                             const std::string& datatype, LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  FinishCopy(source);
}

// The cast is unchecked and relies on Run building nothing but OutputNodeSubstitutionImp. A null
// from Run stays null.
OutputNodeSubstitution* DefinitionAnalysisImp::OutputOfDefinition(const std::string& input) {
  // The regexlib box's run always builds a substitution.
  return static_cast<OutputNodeSubstitution*>(Run(input, TRAITS.result, 0, std::string()));
}

std::string DefinitionAnalysisImp::GetPostprocessingRegexlib(unsigned) {
  Current();
  return ReadEngineText<PATTERN_REGEXLIB_BUFFER_SIZE>(session_, zx_aaaavx, Int(index_));
}

void DefinitionAnalysisImp::SetPostprocessingRegexlib(unsigned, const std::string& name) const {
  RequireWritable();
  Current();
  ZxCall(session_, zx_aaaavy, Int(index_), name.c_str());
}

Output* DefinitionAnalysisImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

Output* DefinitionAnalysisImp::Run(const std::string& input, const NodeType& type, unsigned, const std::string&) {
  // A false Proceed() ends the run with null, before a record is made or the engine analyses
  // anything.
  RunScope run(*this, type, TRAITS);
  if (!run.Proceed()) return nullptr;
  zx_patrn_info* info = run.MakeRecord<zx_patrn_info>(zx_patrn_info_init, zx_patrn_info_free);
  std::vector<char> pattern(PATTERN_BUFFER_SIZE, '\0');
  ZxCall(session_, zx_pattern_analyze_by_index_with_info, Int(index_), input.c_str(), pattern.data(), info);
  // Forces a terminator into the last byte, so the text ends inside the buffer even if the engine
  // filled all of it.
  pattern.back() = '\0';
  // Only the value 1 counts as matched: 0 or 2 would both give false.
  return new OutputNodeSubstitutionImp(pattern.data(), info->matched == 1);
}

}  // namespace TVPP
