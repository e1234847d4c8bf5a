// Builders of the Output of one box from a run's result record, shared by the
// kinds that show the same stages (parse, identification, extraction, the
// guesses, case; the entity scores of identification and gender).  Each
// takes the kind's engine accessors as a small table, so a kind adds only
// its table.  Every builder returns a heap Output that
// the caller owns; on a throw nothing it made is left behind.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/support/ImplementException.h"
#include "tarvex82.h"
#include "tvpp/OutputImp.h"

namespace TVPP {

namespace runbuild {

// Frees an engine rule handle when it goes.
struct RuleFree {
  zx_session_info_* session;
  void operator()(zx_solution_rule* rule) const { zx_solution_rule_free(session, rule); }
};
using RuleHandle = std::unique_ptr<zx_solution_rule, RuleFree>;

// The words a rule covers: the one call that differs between the kinds that
// copy rule trees.
using SubStringOf = std::function<std::string(zx_solution_rule*)>;

// The rule tree under handle, copied rule by rule (category, covered words,
// priority, right-hand side, children).  Every handle it opens is freed on
// every path.
std::unique_ptr<OutputSolutionRuleImp> CopyRule(zx_session_info_* session, zx_solution_rule* handle,
                                                const SubStringOf& subString);

// Test hook: the n-th rule copied from now throws "Out of memory" (0 off).
void FailNthRuleCopy(unsigned n);

// Reads one text of a record into a buffer of size bytes.
template <class F>
std::string RecordText(zx_session_info_* session, std::size_t size, F&& read) {
  std::string buffer(size, '\0');
  ZxCheck(session, read(&buffer[0]));
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

template <class Record>
struct PreprocessingCalls {
  int (*after)(zx_session_info_*, Record*, int, char*, int*);  // text after regexlib k, matched flag
  int (*anyMatched)(zx_session_info_*, Record*, int*);
};

// Regexlib k: its text and whether it matched.
template <class Record>
Output* PreprocessingNode(zx_session_info_* session, Record* record, const PreprocessingCalls<Record>& calls,
                          unsigned k) {
  int matched = 0;
  const std::string text = RecordText(session, ZX_PARSE_INFO_TEXT_SIZE, [&](char* buffer) {
    return calls.after(session, record, static_cast<int>(k), buffer, &matched);
  });
  return new OutputNodeSubstitutionImp(text.c_str(), matched == 1);
}

// The group of count regexlibs: the text after the last one, changed when
// any matched; the input unchanged when there is none.
template <class Record>
Output* PreprocessingGroup(zx_session_info_* session, Record* record, const PreprocessingCalls<Record>& calls,
                           const std::string& input, unsigned count) {
  if (count == 0) return new OutputNodeSubstitutionImp(input.c_str(), false);
  int flag = 0;
  const std::string text = RecordText(session, ZX_PARSE_INFO_TEXT_SIZE, [&](char* buffer) {
    return calls.after(session, record, static_cast<int>(count - 1), buffer, &flag);
  });
  calls.anyMatched(session, record, &flag);  // its status tells nothing more
  return new OutputNodeSubstitutionImp(text.c_str(), flag == 1);
}

template <class Record>
struct ChopCalls {
  int (*count)(Record*, int*);
  int (*word)(zx_session_info_*, Record*, int, char*);
  std::size_t textSize = ZX_PARSE_INFO_TEXT_SIZE;  // the record's word buffers
};

// The chopped words in the chopper's order (node and group alike).
template <class Record>
Output* ChoppedWords(zx_session_info_* session, Record* record, const ChopCalls<Record>& calls) {
  int n = 0;
  ZxCheck(session, calls.count(record, &n));
  auto output = std::make_unique<OutputNodeMultiStringsImp>(static_cast<unsigned>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    const std::string word =
        RecordText(session, calls.textSize, [&](char* buffer) { return calls.word(session, record, i, buffer); });
    output->Push(word.c_str());
  }
  return output.release();
}

template <class Record>
struct SolutionCalls {
  int (*count)(Record*, int*);
  int (*score)(zx_session_info_*, Record*, int, int*);
  int (*rule)(zx_session_info_*, Record*, int, zx_solution_rule**);
  int (*abandoned)(zx_session_info_*, Record*, int*);
  int (*subString)(zx_session_info_*, Record*, zx_solution_rule*, char*);
};

// Every solution with its rule tree, highest score first; Changed when there
// is one, Abandoned when the parser gave up at its resource limit.
template <class Record>
Output* PatternSolutions(zx_session_info_* session, Record* record, const SolutionCalls<Record>& calls) {
  int n = 0;
  ZxCheck(session, calls.count(record, &n));
  auto output = std::make_unique<OutputNodePatternParseImp>();
  int abandoned = 0;
  ZxCheck(session, calls.abandoned(session, record, &abandoned));
  output->Abandoned(abandoned == 1);
  output->Changed(n > 0);
  const SubStringOf subString = [&](zx_solution_rule* rule) {
    return RecordText(session, ZX_PARSE_INFO_TEXT_SIZE,
                      [&](char* buffer) { return calls.subString(session, record, rule, buffer); });
  };
  for (int i = 0; i < n; ++i) {
    auto solution = std::make_unique<OutputSolutionImp>();
    int score = 0;
    ZxCheck(session, calls.score(session, record, i, &score));
    solution->Score(static_cast<unsigned>(score > 0 ? score : 0));
    zx_solution_rule* raw = nullptr;
    const int status = calls.rule(session, record, i, &raw);
    RuleHandle top(raw, RuleFree{session});
    ZxCheck(session, status);
    solution->Rule(CopyRule(session, top.get(), subString).release());
    output->AddSolution(solution.release());
  }
  output->Sort();
  return output.release();
}

// The definition's tokens: how many, and token j's name and category count.
struct TokenCalls {
  int (*count)(zx_session_info_*, int, int*);
  int (*info)(zx_session_info_*, int, int, char*, int*);
};

// The output tokens' (name, value) pairs, at most ZX_TOKENS_MAX whatever
// count says; NoTokenMappings when no token of the definition has a
// category.
template <class Record>
Output* TokenMappings(zx_session_info_* session, Record* record, int (*nameOf)(zx_session_info_*, Record*, int, char*),
                      int count, const zx_token_* tokens, const TokenCalls& definition, int index) {
  auto output = std::make_unique<OutputNodeTokenMappingsImp>();
  const int n = count < ZX_TOKENS_MAX ? count : ZX_TOKENS_MAX;
  for (int i = 0; i < n; ++i) {
    const std::string name = RecordText(session, ZX_PARSE_INFO_TEXT_SIZE,
                                        [&](char* buffer) { return nameOf(session, record, i, buffer); });
    std::string value(tokens[i].value, sizeof tokens[i].value);
    value.resize(std::char_traits<char>::length(value.c_str()));
    output->Add(name, value);
  }
  int tokenCount = 0;
  ZxCall(session, definition.count, index, &tokenCount);
  bool none = true;
  for (int j = 0; j < tokenCount && none; ++j) {
    int categories = 0;
    RecordText(session, ZX_DEFN_NAME_SIZE,
               [&](char* buffer) { return definition.info(session, index, j, buffer, &categories); });
    none = categories <= 0;
  }
  output->NoTokenMappings(none);
  return output.release();
}

// The entities a run scored: how many, entity i's value and its score.  A
// kind whose engine takes other arguments adapts with captureless lambdas.
template <class Record>
struct EntityScoreCalls {
  int (*count)(zx_session_info_*, Record*, int*);
  int (*value)(zx_session_info_*, Record*, int, char*);
  int (*score)(zx_session_info_*, Record*, int, int*);
  std::size_t valueSize;  // bytes of a value buffer
};

// The entity scoring box: each scored entity with its score, in the
// engine's order (a negative score shows as 0), and the run's answer; no
// entity values, the flag false.
template <class Record>
Output* EntityScores(zx_session_info_* session, Record* record, const EntityScoreCalls<Record>& calls,
                     const std::string& answer) {
  auto output = std::make_unique<OutputNodeEntityImp>();
  int n = 0;
  ZxCheck(session, calls.count(session, record, &n));
  for (int i = 0; i < n; ++i) {
    const std::string value =
        RecordText(session, calls.valueSize, [&](char* buffer) { return calls.value(session, record, i, buffer); });
    int score = 0;
    ZxCheck(session, calls.score(session, record, i, &score));
    output->AddEntityScore(value, static_cast<unsigned>(score > 0 ? score : 0));
  }
  output->ResultText(answer);
  return output.release();
}

// The boxes of a language-guess diagram that a run answers: its
// preprocessing regexlibs (node and group), its language schemes (node and
// group), its language regexlibs (node and group) and the guess score.
// A locale guess shows the same boxes for each language it embeds.
extern const NodeType LANGUAGE_GUESS_RUN_TYPES[7];

// One scored text: the engine's record of the run, the input, the score,
// and the engine index of the language-guess definition (its scoring bias
// is read from it).
struct LanguageGuessRun {
  zx_session_info_* session;
  zx_lang_info* record;
  const std::string& input;
  unsigned score;
  int definition;
};

// The Output of box type (node index k where a list has several) from the
// run: null for a language scheme; a type outside LANGUAGE_GUESS_RUN_TYPES
// throws ExceptionInvalidInput "Node type is not valid for this definition"
// (from source).  A k past the record's list gives the engine's status.
Output* LanguageGuessOutput(const LanguageGuessRun& run, NodeType type, unsigned k, const char* source);

}  // namespace runbuild

}  // namespace TVPP
