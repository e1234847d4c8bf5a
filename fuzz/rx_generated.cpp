// Generated adversarial expressions (tests/support/rx_generator.h) at a small
// count, each as the one rule of a chopper and as the one element of a
// regexlib, one engine call each on texts it nearly matches and on a text
// of the worst input of a construct it holds; the same
// expressions the benchmark bench/rx_adversarial.cpp runs by the
// ten-thousand.  Under the sanitizers this finds what a hostile expression
// can break; and every call must:
//   - charge no more than the call's expression budget, and report warning
//     4101 when it spends it;
//   - give valid UTF-8 (the words of a chop, the regexlib's output) and a
//     status that is not a failure;
//   - give the same again when made again: status, result, steps charged
//     and warning (no timer and no earlier call decides a result);
//   - where it ended without 4101, find a match somewhere in the text
//     (zx_aaaalh) exactly where the library itself does, asked directly
//     (its interpreter, under a limit of its own: past that limit nothing
//     is compared; nor where a verb that skips start positions stands,
//     whose answer the library's own start optimisations change);
//   - end: a call that runs 10 s of CPU time stops the run (a sanity cap
//     far above any bound, not a measure).
//
//   rx_generated [--count N] [--seed S] [--from I]   (default: 300 from 0, seed 1)
//   rx_generated --charges 1   (the generator's digest and the table of exact
//                               charges, support/rx_charges.h, checked in this
//                               build as in the others)
//
// Exits 0 when every call held, 1 (naming the seed, index and expression)
// at the first that did not.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>

#include "support/rx_charges.h"
#include "support/rx_texts.h"
#include "support/rx_trial.h"

namespace {

// What the handler of the CPU cap writes: set before each call.
char stopped[600];

void cap_reached(int) {
  ssize_t ignored = ::write(2, stopped, std::strlen(stopped));
  (void)ignored;
  _exit(1);
}

void cap(int seconds) {
  itimerval t{};
  t.it_value.tv_sec = seconds;
  setitimer(ITIMER_PROF, &t, nullptr);
}

bool utf8_valid(const std::string& t) {
  for (size_t at = 0; at < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[at]);
    const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || at + len > t.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(t[at + k]) & 0xC0) != 0x80) return false;
    at += len;
  }
  return true;
}

// The library's own answer, asked directly: 1 when the expression matches
// somewhere in text, 0 when nowhere, -1 when it stopped at its limit.
class library_search {
 public:
  explicit library_search(const std::string& expression) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), PCRE2_UTF, &code, &offset,
                          nullptr);
    if (code_) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    // Small: the limit holds at each start position, and one step of an
    // adversarial expression can be dear.  What passes it is not compared.
    if (context_) pcre2_set_match_limit(context_, 1000);
  }
  ~library_search() {
    pcre2_match_data_free(data_);
    pcre2_match_context_free(context_);
    pcre2_code_free(code_);
  }
  library_search(const library_search&) = delete;
  library_search& operator=(const library_search&) = delete;

  int finds(const std::string& text) const {
    if (!code_ || !data_ || !context_) return -1;
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_, context_);
    return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1, from = 0, count = 300;
  bool charges = false;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string a = argv[k];
    const uint64_t v = std::strtoull(argv[k + 1], nullptr, 10);
    if (a == "--seed")
      seed = v;
    else if (a == "--from")
      from = v;
    else if (a == "--count")
      count = v;
    else if (a == "--charges")
      charges = v != 0;
  }
  signal(SIGPROF, cap_reached);
  rxgen::trial t;
  if (!t.ok()) {
    std::fprintf(stderr, "no session\n");
    return 1;
  }
  if (charges) {
    if (rxgen::generator_digest() != rxgen::generator_digest_made) {
      std::fprintf(stderr, "the generator made other expressions or texts in this build\n");
      return 1;
    }
    const std::string differences = rxgen::charge_differences(t);
    if (differences.empty()) {
      std::printf("rx_generated: %zu charges as in every build\n", std::size(rxgen::charge_rows));
      return 0;
    }
    std::fprintf(stderr, "charges that differ from the table:\n%s", differences.c_str());
    return 1;
  }
  uint64_t calls = 0, warned = 0, refused = 0, compared = 0;
  for (uint64_t i = from; i < from + count; ++i) {
    const rxgen::generated g = rxgen::expression_at(seed, i);
    const rxgen::trial::taken taken = t.set(g.text);
    refused += (taken.chop != 0) + (taken.regexlib != 0);
    const library_search library(g.text);
    const bool comparable = g.text.find("(*COMMIT") == std::string::npos &&
                            g.text.find("(*PRUNE") == std::string::npos && g.text.find("(*SKIP") == std::string::npos &&
                            g.text.find("(*THEN") == std::string::npos;
    // The text it nearly matches, the worst input of a construct it holds,
    // and one of the others in turn.
    const rxgen::subject_kind kinds[] = {rxgen::subject_kind::near, rxgen::subject_kind::worst,
                                         i % 2 ? rxgen::subject_kind::run : rxgen::subject_kind::prose};
    for (rxgen::subject_kind kind : kinds) {
      const std::string text = rxgen::subject(g, kind, i);
      if (taken.regexlib == 0 && comparable) {
        std::snprintf(stopped, sizeof stopped,
                      "a search ran 10 s of CPU time: seed %" PRIu64 " index %" PRIu64 " %s text, expression: %.400s\n", seed, i,
                      rxgen::subject_label(g, kind, i).c_str(), g.text.c_str());
        cap(10);
        zx_session_info_* s = t.session();
        const uint64_t mark = zx::errors_mark(*s);
        const int engine = zx_aaaalh(s, t.regexlib(), text.c_str());
        const bool limited = zx::errors_listed_since(*s, mark, zx::W_MATCH_LIMIT);
        // Asked only where the engine's search ended within its budget: the
        // library's own reads (a grapheme cluster's walk back) count toward
        // no limit of its own.
        const int own = limited ? -1 : library.finds(text);
        cap(0);
        if (!limited && own >= 0) {
          ++compared;
          if (engine != own) {
            std::fprintf(stderr, "%s: seed %" PRIu64 " index %" PRIu64 " %s text, expression: %s\n",
                         own ? "found no match where the library finds one" : "found a match the library does not",
                         seed, i, rxgen::subject_label(g, kind, i).c_str(), g.text.c_str());
            return 1;
          }
        }
      }
      for (rxgen::way w : rxgen::ways) {
        if ((w == rxgen::way::chop ? taken.chop : taken.regexlib) != 0) continue;
        auto fail = [&](const char* what) {
          std::fprintf(stderr, "%s: seed %" PRIu64 " index %" PRIu64 " %s %s text, expression: %s\n", what, seed, i,
                       rxgen::way_name(w), rxgen::subject_label(g, kind, i).c_str(), g.text.c_str());
          return 1;
        };
        std::snprintf(stopped, sizeof stopped,
                      "a call ran 10 s of CPU time: seed %" PRIu64 " index %" PRIu64 " %s %s text, expression: %.400s\n", seed, i,
                      rxgen::way_name(w), rxgen::subject_label(g, kind, i).c_str(), g.text.c_str());
        cap(10);
        const rxgen::call_outcome first = t.run(w, text);
        const rxgen::call_outcome again = t.run(w, text);
        cap(0);
        ++calls;
        warned += first.warned;
        if (first.steps > zx::CALL_EXPRESSION_STEPS) return fail("charged past the budget");
        if (first.spent && !first.warned) return fail("spent the budget without warning 4101");
        if (first.status < 0) return fail(("failed with status " + std::to_string(first.status)).c_str());
        if (!utf8_valid(first.result)) return fail("gave text that is not UTF-8");
        if (again.status != first.status || again.result != first.result || again.steps != first.steps ||
            again.warned != first.warned)
          return fail("gave another result when made again");
      }
    }
  }
  std::printf("rx_generated: seed %" PRIu64 ", expressions %" PRIu64 "..%" PRIu64 ": %" PRIu64 " calls held (%" PRIu64
              " ended with 4101), %" PRIu64 " searches as the library's; %" PRIu64 " refused\n",
              seed, from, from + count - 1, calls, warned, compared, refused);
  return 0;
}
