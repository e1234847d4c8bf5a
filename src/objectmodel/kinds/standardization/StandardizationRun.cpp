// The standardization definition's runs: the engine standardizes the input
// in one call and records every token's value after each stage; one box's
// part of that record becomes the Output.
#include <memory>
#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/standardization/ImplementDefinitionStandardization.h"
#include "tvpp/OutputImp.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionStandardization";
// RunHelper tests for this value before it reads anything by token, because the index is cast to
// int for the engine calls and would arrive there as -1.
constexpr unsigned NOT_IN_USE = ~0u;

// The token stages did not run: the definition splits its input with a
// parse definition and the record holds no token (the engine then sent
// the whole input through, solution found or not).
bool NoParseSolution(zx_stand_info_* info, bool embedsParse) {
  unsigned count = 0;
  zx_aaaanq(info, &count);
  return embedsParse && count == 0;
}

const NodeType NOT_ON_PARSED[] = {NODE_DEFINITION_EMBEDDED_PARSE};

const TokenRunCalls<zx_stand_info_> RUN = {
    zx_aaaanm, zx_aaaann, {zx_aaaamu, zx_aaaamv, zx_aaaavd}, NoParseSolution, Table(NOT_ON_PARSED)};

// Texts of the record: buffers of a token value's size.
template <class F>
std::string Text(zx_session_info_* session, F&& read) {
  return runbuild::RecordText(session, ZX_TOKEN_VALUE_SIZE, std::forward<F>(read));
}

using TokenText = int (*)(zx_session_info_*, zx_stand_info_*, int, char*);
using EntryText = int (*)(zx_session_info_*, zx_stand_info_*, int, int, int*, char*);

std::string TokenValue(zx_session_info_* session, zx_stand_info_* info, TokenText call, unsigned t) {
  return Text(session, [&](char* buffer) { return call(session, info, static_cast<int>(t), buffer); });
}

using tokenrun::Entry;
using tokenrun::ReadEntry;

// Whether some of the token's n entries of a stage matched (the record
// keeps only each entry's own flag).
bool AnyMatched(zx_session_info_* session, zx_stand_info_* info, EntryText call, unsigned t, unsigned n) {
  // Stops at the first match. With n at 0 nothing is read and the answer is false.
  for (unsigned k = 0; k < n; ++k)
    if (ReadEntry(session, info, call, t, k).matched) return true;
  return false;
}

// Builds a result of exactly one pair, which the group branch of RunHelper relies on when it takes
// the front pair. The unique_ptr frees the output if Add throws; after release the caller owns it.
Output* Pair(const std::string& word, const std::string& result, bool changed) {
  auto output = std::make_unique<OutputNodeMultiWordTransformImp>(1);
  output->Add(word.c_str(), result.c_str());
  output->Changed(changed);
  return output.release();
}

// The cast is unchecked, so pass only outputs built as substitutions. The reference is good only
// as long as output lives.
const std::string& ResultOf(const Output& output) {
  return static_cast<const OutputNodeSubstitution&>(output).Result();
}

}  // namespace

// Each type here except NODE_TOKEN_CONCATENATOR has its own branch in RunHelper. The concatenator
// would fall into the default there and throw, so Finish has to answer it first, through
// TRAITS.result. A type added here needs a branch as well.
const NodeType DefinitionStandardizationImp::RUN_TYPES[] = {
    NODE_DEFINITION_EMBEDDED_PARSE, NODE_NORMALIZATION_UPPERCASE,   NODE_LIB_REGEX_NORMALIZATION,
    GROUP_NORMALIZATION,            GROUP_LIB_REGEX_NORMALIZATION,  NODE_LIB_SCHEME_PREPROCESSING,
    GROUP_LIB_SCHEME_PREPROCESSING, NODE_DEFINITION_EMBEDDED_CASE, GROUP_TOKEN_STANDARDIZATION,
    NODE_TOKEN_CONCATENATOR};

// Runs the whole definition even when one box is asked for, then lets Finish pick that box's part
// out of the record. Returns null, without an engine call, when Proceed says no.
Output* DefinitionStandardizationImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                          const std::string& token) {
  TokenRowRun<zx_stand_info_> run(*this, type, TRAITS, RUN, noSolution_);
  if (!run.Proceed()) return nullptr;
  std::vector<char> standard(ZX_TOKEN_VALUE_SIZE, '\0');
  // The engine call is an argument of Ran, so it has filled the record and the buffer before Ran
  // starts to judge the status.
  run.Ran(zx_aaaano(session_, name_.c_str(), input.c_str(), standard.data(), run.Info()), HasParseDefinition());
  // Finish takes the buffer as a std::string, which reads up to the first zero byte; a buffer
  // filled to its end would otherwise be read past it.
  standard.back() = '\0';
  return Finish(run, standard.data(), type, index, token);
}

// Same path as the text overload, except that the run object is built with the parsed input and
// supplies the token array and its count to the engine.
Output* DefinitionStandardizationImp::Run(const ParsedInput& input, const NodeType& type, unsigned index,
                                          const std::string& token) {
  TokenRowRun<zx_stand_info_> run(*this, type, TRAITS, RUN, noSolution_, input);
  if (!run.Proceed()) return nullptr;
  std::vector<char> standard(ZX_TOKEN_VALUE_SIZE, '\0');
  run.Ran(zx_aaaaqr(session_, name_.c_str(), run.Tokens(), run.Count(), standard.data(), run.Info()),
          HasParseDefinition());
  standard.back() = '\0';
  return Finish(run, standard.data(), type, index, token);
}

// A null from Run stays null through the cast, so callers must expect it. Index and token go
// unread for the result type.
OutputNodeSubstitution* DefinitionStandardizationImp::OutputOfDefinition(const std::string& input) {
  // The concatenator's run always builds a substitution.
  return static_cast<OutputNodeSubstitution*>(Run(input, TRAITS.result, 0, std::string()));
}

OutputNodeSubstitution* DefinitionStandardizationImp::OutputOfDefinition(
    const std::map<std::string, std::string>& input) {
  return static_cast<OutputNodeSubstitution*>(Run(input, TRAITS.result, 0, std::string()));
}

Output* DefinitionStandardizationImp::Finish(TokenRowRun<zx_stand_info_>& run, const std::string& standard,
                                             const NodeType& type, unsigned index, const std::string& token) const {
  // The definition's own result comes from the output buffer, not the record, and is flagged true
  // even if the text equals the input. The token name is not looked up on this path.
  if (type == TRAITS.result) return new OutputNodeSubstitutionImp(standard.c_str(), true);
  return RunHelper(type, TokenIndexFromName(token), index, run.Info());
}

// Only reads the record, so it can call itself for another box of the same run. The caller owns
// the returned output.
Output* DefinitionStandardizationImp::RunHelper(const NodeType& type, unsigned t, unsigned k,
                                                zx_stand_info_* info) const {
  zx_session_info_* session = session_;
  unsigned count = 0;
  ZxCheck(session, zx_aaaanq(info, &count));
  // Answered ahead of the Refuse call below, so this box never depends on it; a record without
  // tokens gives an empty mapping list.
  if (type == NODE_DEFINITION_EMBEDDED_PARSE) {
    // The tokens as they entered, in record order.
    auto output = std::make_unique<OutputNodeTokenMappingsImp>();
    for (unsigned i = 0; i < count; ++i)
      output->Add(TokenValue(session, info, zx_aaaanr, i), TokenValue(session, info, zx_aaaans, i));
    return output.release();
  }
  noSolution_.Refuse(SOURCE);
  const bool inUse = t != NOT_IN_USE;
  const auto upper = [&] { return TokenValue(session, info, zx_stand_info_uppercased_token_get, t); };
  // Regexlib k: (uppercased value, value after it).
  const auto regexlib = [&](unsigned entry) -> Output* {
    if (!inUse) return new OutputNodeMultiWordTransformImp(0);
    const Entry e = ReadEntry(session, info, zx_stand_info_norm_token_get_per_regexlib, t, entry);
    // The left side is the uppercased value for every entry, not the text left by the regexlib
    // before it. The flag says whether this entry matched, not whether the texts differ.
    return Pair(upper(), e.text, e.matched);
  };
  const auto scheme = [&](unsigned entry) -> Output* {
    if (!inUse) return new OutputNodeSubstitutionImp("", false);
    const Entry e = ReadEntry(session, info, zx_stand_info_stdz_token_get_per_scheme, t, entry);
    return new OutputNodeSubstitutionImp(e.text.c_str(), e.matched);
  };
  // Without regexlibs: the uppercased value unchanged.
  const auto unchanged = [&]() -> Output* {
    // Has no in-use test of its own; the group case returns early for a token not in use before
    // this can be called.
    const std::string value = upper();
    return Pair(value, value, false);
  };

  switch (type) {
    case NODE_NORMALIZATION_UPPERCASE: {
      // A switched-off token's boxes show what its groups show: nothing ran.
      if (!inUse) return new OutputNodeMultiWordTransformImp(0);
      const std::string entering = TokenValue(session, info, zx_aaaans, t);
      const std::string value = upper();
      // Decided by comparing texts: "main" to "MAIN" is a change, "MAIN" to "MAIN" is none.
      return Pair(entering, value, entering != value);
    }
    case NODE_LIB_REGEX_NORMALIZATION:
      return regexlib(k);
    case GROUP_NORMALIZATION:
    case GROUP_LIB_REGEX_NORMALIZATION: {
      if (!inUse) return new OutputNodeMultiWordTransformImp(0);
      const unsigned n = tokenrun::EntryCount(session, info, zx_stand_info_regexlib_count_get, t);
      // The last entry's flag speaks only for itself. If the first of three regexlibs matched and
      // the other two did not, the last flag is false but any is true.
      const bool any = n > 0 && AnyMatched(session, info, zx_stand_info_norm_token_get_per_regexlib, t, n);
      auto* output = static_cast<OutputNodeMultiWordTransformImp*>(
          LastEntryElseBefore<OutputNodeMultiWordTransformImp>(n, any, regexlib, unchanged));
      // The whole group compares the uppercased value with the final text instead, so a regexlib
      // that matches and puts back the same text leaves it unchanged. With no regexlibs the flag
      // is already false.
      if (type == GROUP_NORMALIZATION && n > 0) {
        const OutputWordTransform& pair = output->Result().front();
        output->Changed(pair.word != pair.transformed);
      }
      return output;
    }
    case NODE_LIB_SCHEME_PREPROCESSING:
      return scheme(k);
    case GROUP_LIB_SCHEME_PREPROCESSING: {
      if (!inUse) return new OutputNodeSubstitutionImp("", false);
      const unsigned n = tokenrun::EntryCount(session, info, zx_stand_info_scheme_count_get, t);
      const bool any = n > 0 && AnyMatched(session, info, zx_stand_info_stdz_token_get_per_scheme, t, n);
      // Without schemes: the value after the regexlibs.
      return LastEntryElseBefore<OutputNodeSubstitutionImp>(
          n, any, scheme,
          [&]() -> Output* {
            return new OutputNodeSubstitutionImp(TokenValue(session, info, zx_aaaant, t).c_str(), false);
          },
          [](const Output& before) -> Output* { return new OutputNodeSubstitutionImp(ResultOf(before).c_str(), false); });
    }
    case NODE_DEFINITION_EMBEDDED_CASE: {
      if (!inUse) return new OutputNodeSubstitutionImp("", false);
      // Starts at 0, and only a value of exactly 1 counts as applied.
      int applied = 0;
      const std::string cased = Text(session, [&](char* buffer) {
        return zx_stand_info_cased_token_get(session, info, static_cast<int>(t), &applied, buffer);
      });
      return new OutputNodeSubstitutionImp(cased.c_str(), applied == 1);
    }
    case GROUP_TOKEN_STANDARDIZATION: {
      if (!inUse) return new OutputNodeSubstitutionImp("", false);
      std::unique_ptr<Output> cased(RunHelper(NODE_DEFINITION_EMBEDDED_CASE, t, 0, info));
      const std::string& value = ResultOf(*cased);
      // Compares the final value with the one that entered the token, so steps that cancel out
      // show no change: "Main" uppercased to "MAIN" and cased back to "Main" gives false, though
      // the case step itself was applied.
      return new OutputNodeSubstitutionImp(value.c_str(), value != TokenValue(session, info, zx_aaaans, t));
    }
    default:
      throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
  }
}

}  // namespace TVPP
