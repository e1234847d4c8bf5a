// The match definition's runs: the engine computes the code and fills a
// match record with every stage; one box's part of it becomes the Output.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"
#include "tvpp/OutputImp.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionMatch";
// Used by the Run overloads that take no sensitivity.
constexpr int DEFAULT_SENSITIVITY = 85;
// Compared with the result of TokenIndexFromName; RunHelper answers such a token with an empty
// Output instead of reading the record.
constexpr unsigned NOT_IN_USE = ~0u;

// The token stages did not run: the definition splits its input with a
// parse definition and the record holds none of its tokens (the engine
// then gave the exact code).  With no-solution tokens a failed parse still
// fills the tokens, and the stages run.
bool NoParseSolution(zx_match_info_* info, bool embedsParse) {
  // Both conditions matter. A definition without a parse definition returns false even with a
  // count of 0, while one that embeds a parse returns true for 0 tokens and false for 2.
  int count = 0;
  zx_aaaagn(info, &count);
  return embedsParse && count <= 0;
}

// These boxes show stages that come before the tokens, and parsed input arrives already split into
// tokens.
const NodeType NOT_ON_PARSED[] = {NODE_LIB_SCHEME_PREPROCESSING, GROUP_LIB_SCHEME_PREPROCESSING,
                                  NODE_DEFINITION_EMBEDDED_PARSE};

// Used by the text run and the parsed run alike. The initialisers are positional, and
// NoParseSolution is passed as a function for the run helper to call on the record.
const TokenRunCalls<zx_match_info_> RUN = {
    zx_aaaagk, zx_aaaagl, {zx_aaaaqi, zx_aaaaqj, zx_match_defn_token_key_get_by_name}, NoParseSolution,
    Table(NOT_ON_PARSED)};

// Texts of the record: buffers of a token value's size.
template <class F>
std::string Text(zx_session_info_* session, F&& read) {
  // The reader receives the buffer and returns the engine call's result code. Token names and
  // preprocessed strings are read through the same buffer size as token values.
  return runbuild::RecordText(session, ZX_TOKEN_VALUE_SIZE, std::forward<F>(read));
}

// Text and flag of one entry of a token's library stage.
using EntryCall = int (*)(zx_session_info_*, zx_match_info_*, int, int, int*, char*);
using FlagCall = int (*)(zx_session_info_*, zx_match_info_*, int, int*);

using tokenrun::Entry;
using tokenrun::ReadEntry;

// Checks the call's result first, then takes exactly 1 as true.
bool Flag(zx_session_info_* session, zx_match_info_* info, FlagCall call, unsigned t) {
  int flag = 0;
  ZxCheck(session, call(session, info, static_cast<int>(t), &flag));
  return flag == 1;
}

// The value before the token's own stages. The regexlib pairs, the uppercasing test and the token
// group's comparison use it as their baseline.
std::string Entering(zx_session_info_* session, zx_match_info_* info, unsigned t) {
  return Text(session, [&](char* buffer) { return zx_aaaags(session, info, static_cast<int>(t), buffer); });
}

// The result text of any one-text Output of the match boxes.
std::string ResultOf(const Output& output) {
  // Stages hand on different Output types, so the text is found by testing the dynamic type. A
  // transform list gives the transformed side of its first pair, or an empty string if it has no
  // pair.
  if (auto* text = dynamic_cast<const OutputNodeSubstitution*>(&output)) return text->Result();
  if (auto* noise = dynamic_cast<const OutputNodeLibVocabNoise*>(&output)) return noise->Result();
  if (auto* pairs = dynamic_cast<const OutputNodeMultiWordTransform*>(&output))
    return pairs->Result().empty() ? std::string() : pairs->Result().front().transformed;
  return std::string();
}

// The flag is false because this text is carried over from an earlier stage: the stage that now
// shows it did nothing to it.
Output* SubstitutionOf(const Output& output) { return new OutputNodeSubstitutionImp(ResultOf(output).c_str(), false); }

// A run's match code: on the stack for the usual lengths, so that a run
// takes no heap for it; zeroed, and terminated within its size.
class CodeText {
 public:
  // A size of 256 still fits the stack array; 257 allocates. Data() may be used in the body since
  // the members are initialised by then, and an empty heap_ is what tells it to use the stack
  // array.
  explicit CodeText(unsigned size) : size_(size), heap_(size > sizeof stack_ ? size : 0u) {
    std::fill_n(Data(), size_, '\0');
  }
  char* Data() { return heap_.empty() ? stack_ : heap_.data(); }
  // Writes to the last byte, so the size must be at least 1; CodeSize guarantees that. Call it
  // after the engine has filled the buffer.
  const char* Terminated() {
    Data()[size_ - 1] = '\0';
    return Data();
  }

 private:
  // The size must be the one the engine reported, as the engine is given the buffer without a
  // length.
  unsigned size_;
  char stack_[256];
  std::vector<char> heap_;
};

}  // namespace

// The header declares this array with 15 elements, so adding a type means changing that bound too.
// A new type also needs a case in RunHelper, or it ends in the exception there;
// NODE_MATCHCODE_LAYOUT is the exception, as Finish answers it.
const NodeType DefinitionMatchImp::RUN_TYPES[] = {
    NODE_DEFINITION_EMBEDDED_PARSE, NODE_LIB_SCHEME_PREPROCESSING, GROUP_LIB_SCHEME_PREPROCESSING,
    NODE_NORMALIZATION_UPPERCASE,   NODE_LIB_REGEX_MATCH,          GROUP_NORMALIZATION_MATCH,
    GROUP_LIB_REGEX_MATCH,          NODE_LIB_VOCAB_NOISE,          GROUP_LIB_VOCAB_NOISE,
    NODE_LIB_SCHEME_MATCH,          GROUP_LIB_SCHEME_MATCH,        NODE_LIB_PHONETICS,
    GROUP_LIB_PHONETICS,            GROUP_TOKEN_MATCH,             NODE_MATCHCODE_LAYOUT};

// Asked afresh for a run, because SetTokenMatchcodePositions can change the definition's code
// length in between. The minimum of 1 leaves room for the terminator that CodeText writes.
unsigned DefinitionMatchImp::CodeSize() const {
  unsigned size = 0;
  ZxCall(session_, zx_match_defn_matchcode_length_get, EngineIndex(), &size);
  // The engine's size already counts the terminator.
  return size > 0 ? size : 1u;
}

Output* DefinitionMatchImp::Run(const std::string& input, const NodeType& type, unsigned index, int sensitivity,
                                const std::string& token) {
  // Set up before anything else, since it supplies the record that the engine fills and decides
  // whether this box has a run at all.
  TokenRowRun<zx_match_info_> run(*this, type, TRAITS, RUN, noSolution_);
  if (!run.Proceed()) return nullptr;
  CodeText code(CodeSize());
  // The engine takes an unsigned level, so a negative value must become 0 before the cast; -1
  // would otherwise turn into a huge number.
  const unsigned level = sensitivity < 0 ? 0u : static_cast<unsigned>(sensitivity);
  // Handing the result code to Ran comes before reading the record. HasParseDefinition() goes
  // along because an empty token list means a failed parse only for a definition that embeds one.
  run.Ran(zx_aaaagd(session_, name_.c_str(), level, input.c_str(), code.Data(), run.Info()), HasParseDefinition());
  // Null comes from a preprocessing group without schemes, and the line below then wraps the
  // original input as unchanged.
  Output* output = Finish(run, code.Terminated(), type, index, token);
  // A box with nothing to show shows the input as it came.
  return output ? output : new OutputNodeSubstitutionImp(input.c_str(), false);
}

Output* DefinitionMatchImp::Run(const ParsedInput& input, const NodeType& type, unsigned index, int sensitivity,
                                const std::string& token) {
  // Takes the input as well, because the run helper prepares the token array that is passed to the
  // engine below.
  TokenRowRun<zx_match_info_> run(*this, type, TRAITS, RUN, noSolution_, input);
  if (!run.Proceed()) return nullptr;
  CodeText code(CodeSize());
  const unsigned level = sensitivity < 0 ? 0u : static_cast<unsigned>(sensitivity);
  run.Ran(zx_aaaaoz(session_, name_.c_str(), level, run.Tokens(), run.Count(), code.Data(), run.Info()),
          HasParseDefinition());
  // Needs no replacement for null as the text run does: the preprocessing group, which can yield
  // null, is listed in NOT_ON_PARSED.
  return Finish(run, code.Terminated(), type, index, token);
}

Output* DefinitionMatchImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                const std::string& token) {
  return Run(input, type, index, DEFAULT_SENSITIVITY, token);
}

Output* DefinitionMatchImp::Run(const ParsedInput& input, const NodeType& type, unsigned index,
                                const std::string& token) {
  return Run(input, type, index, DEFAULT_SENSITIVITY, token);
}

// The caller owns the result. The empty token does no harm, because Finish answers the result box
// before it looks up a token.
OutputNodeSubstitution* DefinitionMatchImp::OutputOfDefinition(const std::string& input, int sensitivity) {
  // The layout box's run always builds a substitution.
  return static_cast<OutputNodeSubstitution*>(Run(input, TRAITS.result, 0, sensitivity, std::string()));
}

OutputNodeSubstitution* DefinitionMatchImp::OutputOfDefinition(const std::map<std::string, std::string>& input,
                                                               int sensitivity) {
  return static_cast<OutputNodeSubstitution*>(Run(input, TRAITS.result, 0, sensitivity, std::string()));
}

// The code buffer matters for the result box alone; other boxes are built from the filled record.
// The record must still be alive here, as RunHelper reads it through run.Info().
Output* DefinitionMatchImp::Finish(TokenRowRun<zx_match_info_>& run, const char* code, const NodeType& type,
                                   unsigned index, const std::string& token) const {
  if (type == TRAITS.result) return new OutputNodeSubstitutionImp(code, true);
  // The name becomes an index without throwing for a token that is not in use; RunHelper handles
  // that case itself.
  return RunHelper(type, TokenIndexFromName(token), index, run.Info());
}

// Compares two texts from the record rather than reading a flag, so a value that is already upper
// case counts as unchanged. Either pointer may be null when the caller wants the answer alone.
bool DefinitionMatchImp::RunHelperUppercasing(unsigned t, zx_match_info_* info, std::string* before,
                                              std::string* after) const {
  const std::string entering = Entering(session_, info, t);
  const std::string upper = Text(session_, [&](char* buffer) {
    return zx_match_info_uppercased_token_value_get(session_, info, static_cast<int>(t), buffer);
  });
  if (before) *before = entering;
  if (after) *after = upper;
  return entering != upper;
}

// Works in two parts: boxes that do not depend on a token are answered first, then the token
// boxes. A group box shows its stage's last entry, or calls this method again for the group before
// it when the stage has no libraries, so the stages form a chain from phonetics back to the
// entering value. The caller owns the result.
Output* DefinitionMatchImp::RunHelper(const NodeType& type, unsigned t, unsigned k, zx_match_info_* info) const {
  zx_session_info_* session = session_;
  const bool inUse = t != NOT_IN_USE;
  // Entry k of a token's library stage as a substitution.
  const auto substitution = [&](EntryCall call, unsigned entry) -> Output* {
    // An unused token still gets an Output of the type its box normally has, so callers can rely
    // on the type.
    if (!inUse) return new OutputNodeSubstitutionImp("", false);
    const Entry e = ReadEntry(session, info, call, t, entry);
    return new OutputNodeSubstitutionImp(e.text.c_str(), e.matched);
  };
  // Entry k of the regexlibs: (value as it entered, value after it).
  const auto regexlib = [&](unsigned entry) -> Output* {
    if (!inUse) return new OutputNodeMultiWordTransformImp(0);
    const std::string entering = Entering(session, info, t);
    const Entry e = ReadEntry(session, info, zx_match_info_normal_token_value_get_per_regex, t, entry);
    // Held by a unique_ptr until it is complete, so an exception in a later step does not leak it.
    // The noise and embedded parse outputs are built in the same way.
    auto output = std::make_unique<OutputNodeMultiWordTransformImp>(1);
    output->Add(entering.c_str(), e.text.c_str());
    output->Changed(e.matched);
    return output.release();
  };
  const auto noise = [&](unsigned entry) -> Output* {
    if (!inUse) return new OutputNodeLibVocabNoiseImp("", false);
    const Entry e = ReadEntry(session, info, zx_match_info_noise_token_value_get_per_vocab, t, entry);
    auto output = std::make_unique<OutputNodeLibVocabNoiseImp>(e.text.c_str(), e.matched);
    int all = 0;
    ZxCheck(session, zx_match_info_token_all_noise_flag_get_per_vocab(info, static_cast<int>(t),
                                                                      static_cast<int>(entry), &all));
    // Greater than 0 counts as true here, whereas Flag accepts exactly 1.
    output->AllNoise(all > 0);
    int words = 0;
    ZxCheck(session, zx_match_info_filtered_word_count_get_per_vocab(info, static_cast<int>(t),
                                                                     static_cast<int>(entry), &words));
    // Words are added in the order of the record; a count of 0 leaves the list empty.
    for (int w = 0; w < words; ++w) {
      const std::string word = Text(session, [&](char* buffer) {
        return zx_match_info_filtered_word_get_per_vocab(session, info, static_cast<int>(t), static_cast<int>(entry),
                                                         w, buffer);
      });
      output->AddFilteredWord(word.c_str());
    }
    return output.release();
  };

  switch (type) {
    case NODE_DEFINITION_EMBEDDED_PARSE: {
      // The embedded parse's tokens in record order.
      int n = 0;
      // A failed parse with no tokens gives an empty mapping here instead of an exception, as this
      // case is handled before noSolution_.Refuse.
      ZxCheck(session, zx_aaaagn(info, &n));
      auto output = std::make_unique<OutputNodeTokenMappingsImp>();
      for (int i = 0; i < n; ++i) {
        const std::string name = Text(session, [&](char* buffer) { return zx_aaaago(session, info, i, buffer); });
        const std::string value = Text(session, [&](char* buffer) { return zx_aaaagp(session, info, i, buffer); });
        output->Add(name, value);
      }
      return output.release();
    }
    case NODE_LIB_SCHEME_PREPROCESSING: {
      int matched = 0;
      // One call delivers both the text and the matched flag, so matched may be read only after
      // Text has returned.
      const std::string text = Text(session, [&](char* buffer) {
        return zx_match_info_preproc_string_get_per_scheme(session, info, static_cast<int>(k), &matched, buffer);
      });
      return new OutputNodeSubstitutionImp(text.c_str(), matched == 1);
    }
    case GROUP_LIB_SCHEME_PREPROCESSING: {
      unsigned n = 0;
      ZxCheck(session, zx_match_info_preproc_scheme_count_get(info, &n));
      int any = 0;
      // The flag is asked for when there is at least one scheme; otherwise any stays 0 and the
      // second function supplies null.
      if (n > 0) ZxCheck(session, zx_match_info_any_preproc_scheme_matched_get(session, info, &any));
      // Without schemes: null (the run shows the input unchanged).
      return LastEntryElseBefore<OutputNodeSubstitutionImp>(
          n, any == 1, [&](unsigned last) { return RunHelper(NODE_LIB_SCHEME_PREPROCESSING, t, last, info); },
          []() -> Output* { return nullptr; });
    }
    default:
      break;
  }

  // The token boxes.
  noSolution_.Refuse(SOURCE);
  switch (type) {
    case NODE_NORMALIZATION_UPPERCASE: {
      // A switched-off token's boxes show what its groups show: nothing ran.
      if (!inUse) return new OutputNodeMultiWordTransformImp(0);
      std::string before, after;
      const bool changed = RunHelperUppercasing(t, info, &before, &after);
      auto output = std::make_unique<OutputNodeMultiWordTransformImp>(1);
      output->Add(before.c_str(), after.c_str());
      output->Changed(changed);
      return output.release();
    }
    case NODE_LIB_REGEX_MATCH:
      return regexlib(k);
    case GROUP_NORMALIZATION_MATCH:
    case GROUP_LIB_REGEX_MATCH: {
      if (!inUse) return new OutputNodeMultiWordTransformImp(0);
      // Both group types share this path and differ in the Changed flag set at the end.
      const unsigned n = tokenrun::EntryCount(session, info, zx_match_info_token_norm_regex_count_get, t);
      const bool any = n > 0 && Flag(session, info, zx_match_info_any_regex_matched_per_token_get, t);
      // Without regexlibs: the value as it entered, unchanged.
      const auto same = [&]() -> Output* {
        const std::string entering = Entering(session, info, t);
        auto output = std::make_unique<OutputNodeMultiWordTransformImp>(1);
        output->Add(entering.c_str(), entering.c_str());
        return output.release();
      };
      // The downcast holds because regexlib and same both build an OutputNodeMultiWordTransformImp
      // for a token in use, and both add one pair. The front() call below relies on that pair.
      auto* pairs = static_cast<OutputNodeMultiWordTransformImp*>(
          LastEntryElseBefore<OutputNodeMultiWordTransformImp>(n, any, regexlib, same));
      if (type == GROUP_NORMALIZATION_MATCH) {
        const OutputWordTransform& pair = pairs->Result().front();
        // Replaces the match flag by a comparison of the texts. A regexlib that matches AB and
        // writes AB back leaves the normalization group unchanged, though the entry itself
        // reported a match.
        pairs->Changed(pair.word != pair.transformed);
      }
      return pairs;
    }
    case NODE_LIB_VOCAB_NOISE:
      return noise(k);
    case GROUP_LIB_VOCAB_NOISE: {
      if (!inUse) return new OutputNodeLibVocabNoiseImp("", false);
      const unsigned n = tokenrun::EntryCount(session, info, zx_match_info_token_vocab_count_get, t);
      const bool any = n > 0 && Flag(session, info, zx_match_info_any_noise_vocab_matched_per_token_get, t);
      // The regexlib group before it returns a transform list, so the last function rewraps its
      // text as a noise Output marked unchanged.
      return LastEntryElseBefore<OutputNodeLibVocabNoiseImp>(
          n, any, noise, [&] { return RunHelper(GROUP_LIB_REGEX_MATCH, t, 0, info); },
          [](const Output& before) -> Output* { return new OutputNodeLibVocabNoiseImp(ResultOf(before).c_str(), false); });
    }
    case NODE_LIB_SCHEME_MATCH:
      return substitution(zx_match_info_stdz_token_value_get_per_scheme, k);
    case GROUP_LIB_SCHEME_MATCH: {
      if (!inUse) return new OutputNodeSubstitutionImp("", false);
      const unsigned n = tokenrun::EntryCount(session, info, zx_match_info_token_stdz_scheme_count_get, t);
      const bool any = n > 0 && Flag(session, info, zx_match_info_any_stdz_scheme_matched_per_token_get, t);
      // SubstitutionOf turns the noise group's Output into the type that this box returns.
      return LastEntryElseBefore<OutputNodeSubstitutionImp>(
          n, any, [&](unsigned last) { return substitution(zx_match_info_stdz_token_value_get_per_scheme, last); },
          [&] { return RunHelper(GROUP_LIB_VOCAB_NOISE, t, 0, info); }, SubstitutionOf);
    }
    case NODE_LIB_PHONETICS:
      return substitution(zx_match_info_snvx_token_value_get_per_sonvex, k);
    case GROUP_LIB_PHONETICS: {
      if (!inUse) return new OutputNodeSubstitutionImp("", false);
      const unsigned n = tokenrun::EntryCount(session, info, zx_match_info_token_sonvex_count_get, t);
      const bool any = n > 0 && Flag(session, info, zx_match_info_any_snvx_matched_per_token_get, t);
      // Take a token with one regexlib that turns A into B and no other libraries: phonetics asks
      // the scheme group, that asks the noise group, and that asks the regexlib group, which gives
      // B. The groups on the way back pass B on as unchanged.
      return LastEntryElseBefore<OutputNodeSubstitutionImp>(
          n, any, [&](unsigned last) { return substitution(zx_match_info_snvx_token_value_get_per_sonvex, last); },
          [&] { return RunHelper(GROUP_LIB_SCHEME_MATCH, t, 0, info); }, SubstitutionOf);
    }
    case GROUP_TOKEN_MATCH: {
      if (!inUse) return new OutputNodeSubstitutionImp("", false);
      // Owned here because just its text is needed; the unique_ptr frees it even if a later record
      // read throws.
      std::unique_ptr<Output> last(RunHelper(GROUP_LIB_PHONETICS, t, 0, info));
      const std::string final = ResultOf(*last);
      bool changed = final != Entering(session, info, t);
      // Equal texts do not prove that nothing happened: a scheme may turn A into B and phonetics
      // turn B back into A. The stage flags catch this, and the tests stop at the first one that
      // is true.
      if (!changed) {
        changed = RunHelperUppercasing(t, info, nullptr, nullptr) ||
                  Flag(session, info, zx_match_info_any_regex_matched_per_token_get, t) ||
                  Flag(session, info, zx_match_info_any_stdz_scheme_matched_per_token_get, t) ||
                  Flag(session, info, zx_match_info_any_noise_vocab_matched_per_token_get, t) ||
                  Flag(session, info, zx_match_info_any_snvx_matched_per_token_get, t);
      }
      return new OutputNodeSubstitutionImp(final.c_str(), changed);
    }
    // Reached by a type with no case in either switch. The layout box does not come here, since
    // Finish has already answered it.
    default:
      throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
  }
}

}  // namespace TVPP
