// The gender run: one engine run with a result record, then the Output of
// the box asked for.  Boxes that show a chain build on the box before them:
// vocabulary k on vocabularies 0 to k-1, match regexlib k on the ones before
// it and on vocabulary 0, the groups on their last box.  found carries,
// between the vocabulary and match-regexlib boxes of one token, whether any
// of them gave a word a category.
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/TokenRowRun.h"
#include "objectmodel/kinds/gender/ImplementDefinitionGender.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionGender";
constexpr std::size_t TEXT_SIZE = ZX_TOKEN_VALUE_SIZE;  // the record's texts
constexpr int LIKELIHOOD = 5;                           // the engine's middle level: every gender category
constexpr int NONE = -1;                                // no regexlib: the uppercased words

// Boxes whose stage a run on parsed input skips: it answers them null.
const NodeType NOT_ON_PARSED[] = {NODE_DEFINITION_EMBEDDED_PARSE};

// The token stages did not run when the embedded parse failed (the record's
// flag: the run answers the default value with status 0 or a warning).
bool ParseFailed(zx_gender_info* info, bool) {
  int failed = 0;
  return zx_aaaaxn(info, &failed) == 0 && failed == 1;
}

const TokenRunCalls<zx_gender_info> RUN = {zx_aaaasw,
                                           zx_aaaasx,
                                           {zx_aaaaqm, zx_aaaaqn, zx_gender_defn_token_key_get_by_name},
                                           ParseFailed,
                                           Table(NOT_ON_PARSED)};

using Vocab = std::unique_ptr<OutputNodeLibVocabImp>;
using Transform = std::unique_ptr<OutputNodeMultiWordTransformImp>;

// The gender values of the definition scored in a run: the record's votes,
// the definition's texts.
struct Scored {
  zx_gender_info* info;
  int definition;
};

const runbuild::EntityScoreCalls<Scored> SCORES = {
    [](zx_session_info_* session, Scored* s, int* count) {
      return zx_gender_info_gender_value_count_get(session, s->info, count);
    },
    [](zx_session_info_* session, Scored* s, int k, char* value) {
      char description[ZX_GENDER_DESC_SIZE];
      int isDefault = 0;
      return zx_aaaadi(session, s->definition, k, value, description, &isDefault);
    },
    [](zx_session_info_* session, Scored* s, int k, int* score) {
      return zx_gender_info_score_get(session, s->info, k, score);
    },
    ZX_GENDER_VALUE_SIZE,
};

bool AnyCategory(const OutputNodeLibVocabImp& out) {
  for (const OutputWordCategories& entry : out.Result())
    if (!entry.categories.empty()) return true;
  return false;
}

// The boxes of one filled record.
class Reader {
 public:
  Reader(const DefinitionGenderImp& definition, zx_gender_info* info, bool noSolution, int definitionIndex)
      : definition_(definition), session_(definition.Session()), info_(info), noSolution_(noSolution),
        index_(definitionIndex) {
    ZxCheck(session_, zx_aaaasz(info_, &parsed_));
  }

  Output* Box(const NodeType& type, int t, unsigned index, const std::string& result) {
    bool found = false;
    // Every box but the embedded parse's and the scoring shows one token.
    if (noSolution_ && type != NODE_DEFINITION_EMBEDDED_PARSE && type != NODE_ENTITY_SCORING)
      throw ExceptionSingleImp(SOURCE, MSG_NO_PARSE_SOLUTION);
    switch (type) {
      case NODE_DEFINITION_EMBEDDED_PARSE: return EmbeddedParse().release();
      case NODE_LIB_CHOP:
      case GROUP_LIB_CHOP: return Chop(t).release();
      case NODE_NORMALIZATION_UPPERCASE: return Uppercased(t).release();
      case NODE_LIB_REGEX_NORMALIZATION: return Normalized(t, static_cast<int>(index)).release();
      case GROUP_NORMALIZATION:
      case GROUP_LIB_REGEX_NORMALIZATION: return NormalizationGroup(t, type).release();
      case NODE_LIB_VOCAB: return Vocabulary(t, index, found).release();
      case GROUP_LIB_VOCAB: return VocabularyGroup(t, found).release();
      case NODE_LIB_REGEX_CATEGORIZATION: return Match(t, index, found).release();
      case GROUP_LIB_REGEX_CATEGORIZATION: return MatchGroup(t, found).release();
      case GROUP_CATEGORIZATION: return Categorization(t, found).release();
      case GROUP_TOKEN_GENDER: return TokenGroup(t).release();
      case NODE_ENTITY_SCORING: return Scoring(result).release();
      default: throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
    }
  }

 private:
  bool Shown(int t) const { return t != -1 && parsed_ != 0; }

  template <class F>
  std::string Text(std::size_t size, F&& read) const {
    return runbuild::RecordText(session_, size, std::forward<F>(read));
  }
  int Words(int t) const {
    int w = 0;
    ZxCheck(session_, zx_gender_info_word_count_per_token_get(info_, t, &w));
    return w > 0 ? w : 0;
  }
  std::string Word(int t, int j) const {
    return Text(TEXT_SIZE, [&](char* b) { return zx_gender_info_word_get_by_token(session_, info_, t, j, b); });
  }
  std::string Uppercase(int t, int j) const {
    return Text(TEXT_SIZE,
                [&](char* b) { return zx_gender_info_word_uppercased_get_by_token(session_, info_, t, j, b); });
  }
  std::string AfterRegexlib(int t, int j, int k, int* matched) const {
    return Text(TEXT_SIZE, [&](char* b) {
      return zx_gender_info_word_norm_get_by_token(session_, info_, t, j, k, b, matched);
    });
  }
  int PerToken(int (*read)(zx_session_info_*, const zx_gender_info*, int, int*), int t) const {
    int n = 0;
    ZxCheck(session_, read(session_, info_, t, &n));
    return n;
  }

  std::unique_ptr<OutputNodeTokenMappingsImp> EmbeddedParse() const {
    auto out = std::make_unique<OutputNodeTokenMappingsImp>();
    for (int i = 0; i < parsed_; ++i) {
      std::pair<std::string, std::string> pair = ParsedToken(i);
      out->Add(pair.first, pair.second);
    }
    return out;
  }
  std::pair<std::string, std::string> ParsedToken(int i) const {
    std::string value(TEXT_SIZE, '\0');
    const std::string name = Text(TEXT_SIZE, [&](char* b) { return zx_aaaata(session_, info_, i, b, &value[0]); });
    value.resize(std::char_traits<char>::length(value.c_str()));
    return {name, value};
  }

  std::unique_ptr<OutputNodeMultiStringsImp> Chop(int t) const {
    if (!Shown(t)) return std::make_unique<OutputNodeMultiStringsImp>(0);
    const int w = Words(t);
    auto out = std::make_unique<OutputNodeMultiStringsImp>(static_cast<unsigned>(w));
    for (int j = 0; j < w; ++j) out->Push(Word(t, j).c_str());
    return out;
  }

  Transform Uppercased(int t) const {
    if (!Shown(t)) return std::make_unique<OutputNodeMultiWordTransformImp>(0);
    const int w = Words(t);
    auto out = std::make_unique<OutputNodeMultiWordTransformImp>(static_cast<unsigned>(w));
    for (int j = 0; j < w; ++j) out->Add(Word(t, j).c_str(), Uppercase(t, j).c_str());
    return out;
  }

  // The words after normalization regexlib k of the definition; NONE, or a
  // k the definition has no regexlib for, gives the uppercased words.
  Transform Normalized(int t, int k) const {
    if (!Shown(t)) return std::make_unique<OutputNodeMultiWordTransformImp>(0);
    std::string name;
    if (k != NONE) {
      std::string buffer(ZX_GENDER_REGEXLIB_NAME_SIZE, '\0');
      const int status = zx_gender_defn_normalization_regexlib_name_get_by_index(session_, index_, k, &buffer[0]);
      if (status != -2001) ZxCheck(session_, status);
      name = buffer.c_str();
    }
    const int w = Words(t);
    auto out = std::make_unique<OutputNodeMultiWordTransformImp>(static_cast<unsigned>(w));
    bool changed = false;
    for (int j = 0; j < w; ++j) {
      if (!name.empty()) {
        int matched = 0;
        const std::string after = AfterRegexlib(t, j, k, &matched);
        changed = changed || matched == 1;
        out->Add(Word(t, j).c_str(), after.c_str());
      } else {
        out->Add(Word(t, j).c_str(), Uppercase(t, j).c_str());
      }
    }
    out->Changed(changed);
    return out;
  }

  Transform NormalizationGroup(int t, const NodeType& type) const {
    if (!Shown(t)) return std::make_unique<OutputNodeMultiWordTransformImp>(0);
    const int k = PerToken(zx_gender_info_norm_regexlib_count_get, t);
    Transform out = Normalized(t, k > 0 ? k - 1 : NONE);
    if (type == GROUP_LIB_REGEX_NORMALIZATION) {
      out->Changed(PerToken(zx_gender_info_any_norm_regexlib_matched_get, t) == 1);
    } else {
      bool differs = false;
      for (const OutputWordTransform& pair : out->Result()) differs = differs || pair.word != pair.transformed;
      out->Changed(differs);
    }
    return out;
  }

  // The text the vocabularies looked up for word j: after the last
  // normalization regexlib, else uppercased.
  std::string LookedUp(int t, int j, int regexlibs) const {
    if (regexlibs == 0) return Uppercase(t, j);
    int matched = 0;
    return AfterRegexlib(t, j, regexlibs - 1, &matched);
  }

  // One entry per word with no category: where a chain starts when the
  // record holds no vocabulary for the token.
  Vocab Unlooked(int t) const {
    auto out = std::make_unique<OutputNodeLibVocabImp>(false);
    const int w = Words(t);
    const int q = PerToken(zx_gender_info_norm_regexlib_count_get, t);
    for (int j = 0; j < w; ++j) out->AddWord(LookedUp(t, j, q));
    out->Changed(false);
    return out;
  }

  // Vocabulary v: the entries of vocabularies 0 to v, one per word each;
  // Changed when vocabulary v itself gave a word a category.  A v past the
  // record's vocabularies gives the engine's range failure (none without
  // words).
  Vocab Vocabulary(int t, unsigned v, bool& found) const {
    auto out = std::make_unique<OutputNodeLibVocabImp>(false);
    if (!Shown(t)) return out;
    const int w = Words(t);
    if (w == 0) return out;
    const int q = PerToken(zx_gender_info_norm_regexlib_count_get, t);
    const int vocabularies = PerToken(zx_gender_info_vocab_count_get, t);
    if (v >= static_cast<unsigned>(vocabularies)) {
      int hits = 0;
      ZxCheck(session_, zx_gender_info_vocab_cat_by_token_count_get(session_, info_, t, 0, Clamped(v), &hits));
    }
    bool changed = false;
    for (int level = 0; level <= static_cast<int>(v); ++level) {
      found = found || changed;
      changed = false;
      for (int j = 0; j < w; ++j) {
        const std::string fuzzy = Text(TEXT_SIZE, [&](char* b) {
          return zx_gender_info_fuzzy_match_by_token_get(session_, info_, t, j, level, b);
        });
        int hits = 0;
        ZxCheck(session_, zx_gender_info_vocab_cat_by_token_count_get(session_, info_, t, j, level, &hits));
        const unsigned entry = out->AddWord(LookedUp(t, j, q));
        for (int h = 0; h < hits; ++h) {
          std::string value(ZX_GENDER_VALUE_SIZE, '\0');
          const std::string category = Text(TEXT_SIZE, [&](char* b) {
            return zx_gender_info_vocab_cat_by_token_get(session_, info_, t, j, h, level, b, &value[0]);
          });
          if (category.empty()) continue;
          out->AppendCategory(entry, fuzzy, category, LIKELIHOOD, value.c_str());
          changed = true;
        }
      }
    }
    out->Changed(changed);
    found = found || changed;
    return out;
  }

  // The chain's start: vocabulary 0, or one bare entry per word when the
  // record holds no vocabulary; Changed false.
  Vocab FirstVocabulary(int t, bool& found) const {
    Vocab out = PerToken(zx_gender_info_vocab_count_get, t) > 0 ? Vocabulary(t, 0, found) : Unlooked(t);
    out->Changed(false);
    return out;
  }

  // The last vocabulary's chain, Changed when any vocabulary gave a
  // category; null when the record holds no vocabulary.
  Vocab VocabularyGroup(int t, bool& found) const {
    if (!Shown(t)) return std::make_unique<OutputNodeLibVocabImp>(false);
    const int v = PerToken(zx_gender_info_vocab_count_get, t);
    if (v == 0) return nullptr;
    Vocab out = Vocabulary(t, static_cast<unsigned>(v - 1), found);
    out->Changed(found);
    return out;
  }

  // Match regexlib k on vocabulary 0's entries: the value each regexlib up
  // to k gave a word, as a category of that word; Changed when one of them
  // gave any word a value.  Skipped regexlibs show the vocabulary group.  A
  // k past the token's regexlibs gives the engine's range failure (none
  // without words).
  Vocab Match(int t, unsigned k, bool& found) const {
    if (!Shown(t)) return std::make_unique<OutputNodeLibVocabImp>(false);
    if (PerToken(zx_gender_info_cat_regexlibs_skipped_by_token_get, t) == 1) {
      Vocab group = VocabularyGroup(t, found);
      if (!group) group = std::make_unique<OutputNodeLibVocabImp>(false);
      group->Changed(false);
      return group;
    }
    Vocab out = FirstVocabulary(t, found);
    const int w = Words(t);
    if (w == 0) return out;
    int regexlibs = 0;
    ZxCheck(session_, zx_aaaaqq(session_, index_, t, &regexlibs));
    if (k >= static_cast<unsigned>(regexlibs)) Value(t, 0, Clamped(k));
    bool changed = false;
    for (int level = 0; level <= static_cast<int>(k); ++level) {
      for (int j = 0; j < w; ++j) {
        const std::string value = Value(t, j, level);
        if (value.empty()) continue;
        if (static_cast<std::size_t>(j) < out->Result().size()) {
          out->AddCategory(static_cast<unsigned>(j), std::string(), value, LIKELIHOOD);
        } else {
          const unsigned entry = out->AddWord(Word(t, j));
          out->AppendCategory(entry, std::string(), std::string(), LIKELIHOOD, value);
        }
        changed = true;
      }
    }
    out->Changed(changed);
    found = found || changed;
    return out;
  }
  // The value match regexlib k gave word j ("" when it did not match).
  std::string Value(int t, int j, int k) const {
    return Text(ZX_GENDER_VALUE_SIZE, [&](char* b) {
      return zx_gender_info_cat_regexlib_info_by_token_get(session_, info_, t, j, k, b);
    });
  }
  static int Clamped(unsigned i) { return i > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(i); }

  Vocab MatchGroup(int t, bool& found) const {
    if (!Shown(t)) return std::make_unique<OutputNodeLibVocabImp>(false);
    int r = 0;
    ZxCheck(session_, zx_aaaaqq(session_, index_, t, &r));
    if (r > 0) return Match(t, static_cast<unsigned>(r - 1), found);
    return FirstVocabulary(t, found);
  }

  Vocab Categorization(int t, bool& found) const {
    if (t == -1) return std::make_unique<OutputNodeLibVocabImp>(false);
    Vocab out = MatchGroup(t, found);
    out->Changed(found);
    return out;
  }

  Vocab TokenGroup(int t) const {
    if (!Shown(t)) return std::make_unique<OutputNodeLibVocabImp>(false);
    bool found = false;
    Vocab out = MatchGroup(t, found);
    out->Changed(AnyCategory(*out));
    return out;
  }

  // Every category of every word of the tokens the parse filled, then the
  // votes of each gender value; the answer also when the parse failed.
  std::unique_ptr<OutputNodeEntityImp> Scoring(const std::string& result) const {
    Scored scored{info_, index_};
    std::unique_ptr<OutputNodeEntityImp> out(
        static_cast<OutputNodeEntityImp*>(runbuild::EntityScores(session_, &scored, SCORES, result)));
    if (noSolution_) return out;
    for (int i = 0; i < parsed_; ++i) {
      const unsigned t = definition_.TokenIndexFromName(ParsedToken(i).first);
      if (t == ~0u) continue;
      Vocab words = TokenGroup(static_cast<int>(t));
      for (const OutputWordCategories& entry : words->Result())
        for (const OutputCategoryLikelihood* category : entry.categories)
          out->AddEntityValue(entry.word, category->Category());
    }
    return out;
  }

  const DefinitionGenderImp& definition_;
  zx_session_info_* session_;
  zx_gender_info* info_;
  bool noSolution_;
  int index_;
  int parsed_ = 0;
};

}  // namespace

Output* DefinitionGenderImp::OutputOfDefinition(const std::string& input) {
  return Run(input, NODE_ENTITY_SCORING, 0, std::string());
}

Output* DefinitionGenderImp::OutputOfDefinition(const ParsedInput& input) {
  return Run(input, NODE_ENTITY_SCORING, 0, std::string());
}

Output* DefinitionGenderImp::RunHelper(const NodeType& type, unsigned token, unsigned index, zx_gender_info* info,
                                       const std::string& result) const {
  Reader reader(*this, info, noSolution_.IsSet(), EngineIndex());
  return reader.Box(type, token == ~0u ? -1 : static_cast<int>(token), index, result);
}

Output* DefinitionGenderImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                 const std::string& token) {
  TokenRowRun<zx_gender_info> run(*this, type, TRAITS, RUN, noSolution_);
  if (!run.Proceed()) return nullptr;
  char answer[ZX_GENDER_VALUE_SIZE] = {0};
  run.Ran(zx_aaaatd(session_, name_.c_str(), input.c_str(), answer, run.Info()), HasParseDefinition());
  std::unique_ptr<Output> out(RunHelper(type, TokenIndexFromName(token), index, run.Info(), answer));
  if (!out) out = std::make_unique<OutputNodeSubstitutionImp>(input.c_str(), false);
  return out.release();
}

Output* DefinitionGenderImp::Run(const ParsedInput& input, const NodeType& type, unsigned index,
                                 const std::string& token) {
  TokenRowRun<zx_gender_info> run(*this, type, TRAITS, RUN, noSolution_, input);
  if (!run.Proceed()) return nullptr;
  char answer[ZX_GENDER_VALUE_SIZE] = {0};
  run.Ran(zx_aaaate(session_, name_.c_str(), run.Tokens(), run.Count(), answer, run.Info()), HasParseDefinition());
  return RunHelper(type, TokenIndexFromName(token), index, run.Info(), answer);
}

}  // namespace TVPP
