// What the runs of the kinds with a row of token groups (match,
// standardization, gender analysis) share, on top of the run kit
// (RunKit.h):
//   - TokenRowRun: a run on a string or on parsed input.  It is the run
//     kit's scope (validity, head box, box type, locale) plus the result
//     record, the parsed-input token array and the kind's no-solution rule;
//     the kind makes its own engine call in between and hands its status
//     to Ran.
//   - NoSolutionFlag: "the token stages did not run", which makes the token
//     boxes refuse until the next run clears it.
//   - tokenrun::ReadEntry, tokenrun::EntryCount: one entry of a token's
//     library stage in the record, and how many the stage has.
//   - LastEntryElseBefore: the result of a group of library entries, taken
//     from its last entry or else from the stage before it, owning and
//     deleting the outputs it asked for.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "tarvex82.h"

namespace TVPP {

// Set when the last run's token stages did not run (the embedded parse
// found no way to split the input); every run clears it first.
class NoSolutionFlag {
 public:
  void Clear() { set_ = false; }
  void Set(bool set) { set_ = set; }
  bool IsSet() const { return set_; }
  // ExceptionSingle "No processing was done in this token as no parse
  // solution was found" while set.
  void Refuse(const char* source) const {
    if (set_) throw ExceptionSingleImp(source, MSG_NO_PARSE_SOLUTION);
  }

 private:
  bool set_ = false;
};

// How a kind's definition tokens are read for parsed input: count, name of
// token t (ZX_DEFN_NAME_SIZE bytes), and the key the engine maps a value
// by.
struct ParsedInputCalls {
  int (*count)(zx_session_info_*, int index, int* count);
  int (*name)(zx_session_info_*, int index, int t, char* name);
  int (*key)(zx_session_info_*, int index, const char* token, int* key);
};

// The record a kind's run fills and the rule that reads the no-solution
// flag from it after a run on a string (embedsParse: the definition has an
// embedded parse definition).
template <class Record>
struct TokenRunCalls {
  int (*makeRecord)(Record**);
  int (*freeRecord)(Record*);
  ParsedInputCalls parsed;
  bool (*noSolution)(Record* record, bool embedsParse);
  // Boxes that answer null on parsed input (their stages do not run), the
  // head aside.
  TableRef<NodeType> notOnParsed;
};

namespace tokenrun {

// The definition's token names in token order.
std::vector<std::string> TokenNames(zx_session_info_* session, int index, const ParsedInputCalls& calls);

// Throws ExceptionInvalidInput "Token value is too long: <token>" for the
// first token whose value in input does not fit a zx_token_ value with its
// terminator (1,027 bytes); names that are not tokens are not looked at.
void CheckValues(const std::vector<std::string>& tokens, const ParsedInput& input, const char* source);

// Fills tokens[i] for token i of names: the engine's key of its name, the
// value of input (empty without an entry).  Values must have been checked.
void FillTokens(zx_session_info_* session, int index, const ParsedInputCalls& calls,
                const std::vector<std::string>& names, const ParsedInput& input, zx_token_* tokens);

// Entry k of token t's library stage in the record: its text (a token
// value's size at most) and whether it matched.
struct Entry {
  std::string text;
  bool matched;
};

template <class Record>
Entry ReadEntry(zx_session_info_* session, Record* info, int (*call)(zx_session_info_*, Record*, int, int, int*, char*),
                unsigned t, unsigned k) {
  int flag = 0;
  std::string text = runbuild::RecordText(session, ZX_TOKEN_VALUE_SIZE, [&](char* buffer) {
    return call(session, info, static_cast<int>(t), static_cast<int>(k), &flag, buffer);
  });
  return {text, flag == 1};
}

// The number of entries of token t's library stage (0 when the engine
// gives less).
template <class Record>
unsigned EntryCount(zx_session_info_* session, Record* info, int (*call)(Record*, int, int*), unsigned t) {
  int n = 0;
  ZxCheck(session, call(info, static_cast<int>(t), &n));
  return n > 0 ? static_cast<unsigned>(n) : 0u;
}

}  // namespace tokenrun

// One run of a token-row kind.  Construct, return null unless Proceed(),
// call the engine with Record() (and Tokens()/Count() on parsed input),
// hand its status to Ran, then build the box's Output.  Everything the run
// took (record, token array) is freed when it goes, a throw included.
template <class Record>
class TokenRowRun {
 public:
  // A run on a string.
  TokenRowRun(const DefinitionImp& definition, const NodeType& type, const KindTraits& traits,
              const TokenRunCalls<Record>& calls, NoSolutionFlag& flag)
      : scope_(definition, type, traits), calls_(calls), flag_(flag), session_(definition.Session()) {
    if (!scope_.Proceed()) return;
    record_ = scope_.MakeRecord<Record>(calls.makeRecord, calls.freeRecord);
    flag_.Clear();
  }
  // A run on parsed input: null also for the boxes of calls.notOnParsed;
  // the values are checked before anything is taken from the pool.
  TokenRowRun(const DefinitionImp& definition, const NodeType& type, const KindTraits& traits,
              const TokenRunCalls<Record>& calls, NoSolutionFlag& flag, const ParsedInput& input)
      : scope_(definition, type, traits), calls_(calls), flag_(flag), session_(definition.Session()), parsed_(true) {
    for (NodeType skipped : calls.notOnParsed)
      if (type == skipped) proceed_ = false;
    if (!Proceed()) return;
    const int index = static_cast<int>(definition.Index());
    const std::vector<std::string> names = tokenrun::TokenNames(session_, index, calls.parsed);
    tokenrun::CheckValues(names, input, traits.source);
    count_ = static_cast<int>(names.size());
    // At least one entry, so that the pool is asked for some bytes.
    const std::size_t entries = names.empty() ? 1 : names.size();
    tokens_ = static_cast<zx_token_*>(scope_.Tokens(static_cast<unsigned>(entries * sizeof(zx_token_))));
    tokenrun::FillTokens(session_, index, calls.parsed, names, input, tokens_);
    record_ = scope_.MakeRecord<Record>(calls.makeRecord, calls.freeRecord);
    flag_.Clear();
  }
  TokenRowRun(const TokenRowRun&) = delete;
  TokenRowRun& operator=(const TokenRowRun&) = delete;

  // False: the run answers null (head box, or a stage parsed input skips).
  bool Proceed() const { return proceed_ && scope_.Proceed(); }
  Record* Info() const { return record_; }
  const zx_token_* Tokens() const { return tokens_; }
  int Count() const { return count_; }
  bool Parsed() const { return parsed_; }

  // The engine's status: a failure throws ExceptionSingle; after a run on
  // a string the kind's rule sets the no-solution flag from the record.
  int Ran(int status, bool embedsParse) {
    ZxCheck(session_, status);
    if (!parsed_) flag_.Set(calls_.noSolution(record_, embedsParse));
    return status;
  }

 private:
  RunScope scope_;
  const TokenRunCalls<Record>& calls_;
  NoSolutionFlag& flag_;
  zx_session_info_* session_;
  bool parsed_ = false;
  bool proceed_ = true;
  Record* record_ = nullptr;
  zx_token_* tokens_ = nullptr;
  int count_ = 0;
};

// The result of a group of n library entries: the last entry's Output
// (entry(n - 1)) with Changed set to changed; without entries, the stage
// before (before()) made into the group's own Output by carry(const
// Output&), whose Changed is the carrier's business; a null from before()
// stays null.  O is the entries' Output class.  The Outputs asked for and
// not returned are deleted, also on a throw.
template <class O, class Entry, class Before, class Carry>
Output* LastEntryElseBefore(unsigned n, bool changed, Entry&& entry, Before&& before, Carry&& carry) {
  if (n > 0) {
    std::unique_ptr<Output> last(entry(n - 1));
    if (auto* own = dynamic_cast<O*>(last.get())) own->Changed(changed);
    return last.release();
  }
  std::unique_ptr<Output> previous(before());
  if (!previous) return nullptr;
  return carry(*previous);
}

// The same where before() already makes the group's own Output (with its
// own Changed): it is returned as it comes.
template <class O, class Entry, class Before>
Output* LastEntryElseBefore(unsigned n, bool changed, Entry&& entry, Before&& before) {
  if (n == 0) return before();
  return LastEntryElseBefore<O>(
      n, changed, std::forward<Entry>(entry), []() -> Output* { return nullptr; },
      [](const Output&) -> Output* { return nullptr; });
}

}  // namespace TVPP
