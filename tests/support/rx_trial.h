// One expression run through the engine as a user's knowledge base runs
// it: as the one rule of a chopper (zx_aaaaxb) and as the one element of a
// regexlib (zx_aaaali), one engine call each, with what the call charged
// to the expression budget, whether it ended with warning 4101, what it
// gave and how long it took.  Shared by the adversarial expression
// benchmark (bench/rx_adversarial.cpp) and its fuzz-stage run
// (fuzz/rx_generated.cpp).
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/call_budget.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/library/regexlib/regx.h"
#include "engine/locale/locl.h"
#include "support/rx_texts.h"
#include "tarvex82.h"

namespace rxgen {

enum class way { chop, regexlib };
constexpr way ways[] = {way::chop, way::regexlib};
inline const char* way_name(way w) { return w == way::chop ? "chop" : "regexlib"; }

struct call_outcome {
  int status = 0;
  uint64_t steps = 0;   // expression steps the call charged
  bool warned = false;  // warning 4101 was listed by the call
  bool spent = false;   // the call's expression budget ran out
  double ms = 0;        // wall time
  double cpu_ms = 0;    // thread CPU time
  std::string result;   // the words, one a line, or the regexlib's output
};

inline double clock_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class trial {
 public:
  trial() {
    // Texts and expressions cross the interface as UTF-8 (encoding 13).
    ok_ = zx_aaaavg(&s_, nullptr) >= 0 && zx_session_encoding_set(s_, 13) == 0;
    if (!ok_) return;
    // ENUSA as the current locale, as a load leaves it, so that a chopper
    // can be made without reading a file.
    int32_t at = -1;
    zx::locale_record_new(*s_, &at);
    zx::locale_record* r = zx::locale_record_at(*s_, at);
    r->code = zx::LOCALE_ENUSA;
    std::strcpy(r->iso, zx::locale_table_row_by_code(r->code)->iso);
    std::strcpy(r->description, zx::locale_table_row_by_code(r->code)->description);
    zx::locale_current_set(s_, r->code);
    ok_ = zx_chopper_create(s_, "generated.chp", &chopper_) == 0 &&
          zx_chopper_rules_enabled_set(s_, chopper_, 1) == 0 && zx_aaaalg(s_, &regexlib_index_) == 0 &&
          zx::regexlib_get_by_index(s_, regexlib_index_, &regexlib_) == 0;
  }
  ~trial() { zx_close(s_); }
  trial(const trial&) = delete;
  trial& operator=(const trial&) = delete;

  bool ok() const { return ok_; }
  zx_session_info_* session() const { return s_; }
  // The regexlib whose one element the expression is.
  const zx_regexlib* regexlib() const { return regexlib_; }

  // The expression as the chopper's one rule and the regexlib's one
  // element: the status each gave (0 taken; else it is not run that way).
  struct taken {
    int chop = -1;
    int regexlib = -1;
  };
  taken set(const std::string& expression) {
    taken t;
    int id = -1;
    t.chop = zx_chopper_rules_list_clear(s_, chopper_);
    if (t.chop == 0)
      t.chop = zx_chopper_regex_rule_add(s_, chopper_, expression.c_str(), nullptr, nullptr, 3, nullptr, &id);
    t.regexlib = zx_aaaalc(s_, regexlib_, 1);
    if (t.regexlib == 0) t.regexlib = zx_aaaald(s_, regexlib_, 0, expression.c_str(), "x", "");
    return t;
  }

  // Many expressions as the chopper's rules and the regexlib's elements,
  // in order (a rule set): the first status that is not 0 each way.
  taken set_many(const std::vector<std::string>& expressions) {
    taken t;
    int id = -1;
    t.chop = zx_chopper_rules_list_clear(s_, chopper_);
    for (size_t k = 0; k < expressions.size() && t.chop == 0; ++k)
      t.chop = zx_chopper_regex_rule_add(s_, chopper_, expressions[k].c_str(), nullptr, nullptr, 3, nullptr, &id);
    t.regexlib = zx_aaaalc(s_, regexlib_, static_cast<int>(expressions.size()));
    for (size_t k = 0; k < expressions.size() && t.regexlib == 0; ++k)
      t.regexlib = zx_aaaald(s_, regexlib_, static_cast<int>(k), expressions[k].c_str(), "x", "");
    return t;
  }

  // Calls that do once in a process what the first calls would: load the
  // case tables (wide text), chop a text into as many words as it may hold
  // (the allocator keeps such a list on its heap only once it has given
  // one back), touch the pages of the words' buffer (a megabyte); so that a
  // measured call pays only for itself.  The next set() replaces its
  // expression.
  void warm_up() {
    std::memset(words_.get(), 0, sizeof(char[ZX_CHOP_WORD_SIZE]) * (ZX_CHOP_TEXT_MAX + 1));
    std::string prose;
    size_t count = 0;
    const char* const* words = prose_words(&count);
    for (size_t k = 0; k < count; ++k) (prose += words[k]) += ' ';
    const std::string run(1024, 'a');
    for (const char* x : {"\\w+", "."}) {
      set(x);
      for (way w : ways) {
        this->run(w, prose);
        this->run(w, run);
      }
    }
  }

  // One call: the chop of text, or the regexlib applied to it.
  call_outcome run(way w, const std::string& text) {
    call_outcome out;
    const uint64_t mark = zx::errors_mark(*s_);
    const double cpu0 = clock_ms(CLOCK_THREAD_CPUTIME_ID), wall0 = clock_ms(CLOCK_MONOTONIC);
    int count = 0;
    if (w == way::chop) {
      count = ZX_CHOP_TEXT_MAX + 1;
      out.status = zx_aaaaxb(s_, chopper_, text.c_str(), words_.get(), &count);
    } else {
      out.status = zx_aaaali(s_, regexlib_, text.c_str(), output_);
    }
    out.ms = clock_ms(CLOCK_MONOTONIC) - wall0;
    out.cpu_ms = clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    const zx::call_budget& call = s_->call;
    out.steps = zx::CALL_EXPRESSION_STEPS - call.expressions.left;
    out.spent = call.expressions.spent;
    out.warned = zx::errors_listed_since(*s_, mark, zx::W_MATCH_LIMIT);
    if (w == way::chop) {
      for (int k = 0; k < count && out.status >= 0; ++k) (out.result += words_[k]) += '\n';
    } else {
      out.result = output_;
    }
    return out;
  }

 private:
  zx_session_info_* s_ = nullptr;
  bool ok_ = false;
  int chopper_ = -1;
  int32_t regexlib_index_ = -1;
  zx_regexlib* regexlib_ = nullptr;
  std::unique_ptr<char[][ZX_CHOP_WORD_SIZE]> words_{new char[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE]};
  char output_[ZX_REGEXLIB_OUTPUT_SIZE] = {0};
};

}  // namespace rxgen
