// The reader of expressions (platform/rx_traits) held against the library
// itself (support/rx_oracle.h): the bytes its far reads go over hold every
// byte the library matches there, item by item and whatever the item's
// kind, case rules or negation; it reads what the library reads; the
// machine code runs only what it counts; and the adapter's filters never
// change what the library finds.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/pcre_adapter.h"
#include "platform/rx_traits.h"
#include "support/rx_generator.h"
#include "support/rx_oracle.h"

namespace {

namespace rx = zx::rx;

// The ASCII bytes the reader says the expression's far reads go over.
std::bitset<128> reach_of(const std::string& x) {
  const rx::expression_traits t = rx::expression_traits_of(x);
  std::bitset<128> out;
  for (int k = 0; k < t.sets; ++k)
    for (unsigned b = 0; b < 128; ++b)
      if ((t.reach[k][b >> 6] >> (b & 63)) & 1u) out.set(b);
  return out;
}

std::string shown(const std::bitset<128>& b) {
  std::string out;
  for (unsigned c = 0; c < 128; ++c)
    if (b[c]) out += c > 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
  return out;
}

// Class items of every kind, as they stand in a class; those marked
// outside stand outside one too.
struct item {
  const char* text;
  bool outside;
};
const item items[] = {
    {"\\p{L}", true},  {"\\p{Lu}", true},   {"\\p{Ll}", true},    {"\\p{M}", true},     {"\\p{N}", true},
    {"\\p{Nd}", true}, {"\\p{P}", true},    {"\\p{S}", true},     {"\\p{Z}", true},     {"\\p{Zs}", true},
    {"\\p{C}", true},  {"\\p{Cc}", true},   {"\\p{Greek}", true}, {"\\p{Latin}", true}, {"\\p{Xan}", true},
    {"\\p{Xsp}", true}, {"\\p{Xwd}", true}, {"\\p{L&}", true},    {"\\p{Any}", true},   {"\\pS", true},
    {"\\pN", true},    {"\\P{L}", true},    {"\\P{Lu}", true},    {"\\P{P}", true},     {"\\p{^S}", true},
    {"\\P{Xwd}", true}, {"\\d", true},      {"\\D", true},        {"\\w", true},        {"\\W", true},
    {"\\s", true},     {"\\S", true},       {"\\h", true},        {"\\H", true},        {"\\v", true},
    {"\\V", true},     {"\\p{Xuc}", true}, {"\\P{Xuc}", true}, {"\\p{Xps}", true},
    {"[:alpha:]", false}, {"[:upper:]", false}, {"[:lower:]", false}, {"[:punct:]", false},
    {"[:graph:]", false}, {"[:print:]", false}, {"[:cntrl:]", false}, {"[:word:]", false}, {"[:^alpha:]", false},
    {"[:^punct:]", false}, {"[:space:]", false}, {"[:xdigit:]", false}, {"\\N{U+4B}", true}, {"\\N{U+212A}", true},
    {"\\N{U+17F}", true}, {"\\x{e9}", true}, {"\\x{3a9}", true},  {"\xC3\xA9", true},   {"\xCE\xA9", true},
    {"\xE2\x84\xAA", true}, {"\xC5\xBF", true}, {"k", true},      {"s", true},          {"Q", true},
    {"a-f", false},    {"K-S", false},      {"\\x{100}-\\x{2000}", false}, {"\\x{17F}-\\x{212A}", false},
    {"\\x{20}-\\x{7F}", false}, {"\\Q]^-\\E", false}, {"\\-", true}, {".", true},
};

// Expressions over the items: a class of a few (negated or not), or one
// item standing alone, repeated so that every step reads far; case-blind,
// under (*UCP), or both; in a scoped case setting, or beside an item of
// another case rule.  Deterministic.
std::vector<std::string> generated(size_t n) {
  std::mt19937 random(119);
  const size_t count = sizeof items / sizeof items[0];
  const char* repeats[] = {"+", "*+", "{17,}", "++", "+?", "{1,40}"};
  std::vector<std::string> out;
  while (out.size() < n) {
    std::string body;
    const unsigned form = random() % 4;
    if (form < 2) {
      body = form ? "[^" : "[";
      for (unsigned k = 0, m = 1 + random() % 3; k < m; ++k) body += items[random() % count].text;
      body += "]";
      if (body == "[.]" || body == "[^.]") continue;
    } else {
      const item& one = items[random() % count];
      if (!one.outside) continue;
      body = one.text;
    }
    body += repeats[random() % 6];
    const unsigned setting = random() % 6;
    std::string x = setting == 1 || setting == 3 ? "(*UCP)" : "";
    if (setting >= 2 && setting <= 3) x += "(?i)";
    if (setting == 4) x += "(?i:" + body + ")";  // case-blind inside a group only
    else if (setting == 5) x += "(?i:\\x{2603})?" + body;  // beside a case-blind item
    else x += body;
    if (rxoracle::compiled(x)) out.push_back(x);
  }
  return out;
}

// Every byte the library matches at a start is in the reach the reader
// gives; for one class or item alone the reach is exactly those bytes
// (negated classes included: their items' bytes are the library's own).
TEST(ReaderReach, HoldsEveryByteTheLibraryMatches) {
  for (const std::string& x : generated(3000)) {
    const std::bitset<128> library = rxoracle::ascii_taken_at_start(x);
    const std::bitset<128> reader = reach_of(x);
    EXPECT_EQ((library & ~reader).none(), true) << x << ": missing " << shown(library & ~reader);
    {
      EXPECT_EQ(reader, library) << x << ": reader " << shown(reader) << ", library " << shown(library);
    }
  }
}

// A POSIX class opens only where the library takes one ("[:" with ":]"
// before any "]"), and the non-atomic look-behind (?<* is a look-behind,
// not a name: what follows is read, not passed over up to a ":]" or ">".
TEST(ReaderReach, ReadsWhatTheLibraryReads) {
  // Far reads that take a byte at least, openers the reader could take
  // for more than they are, and after them what such a reader would look
  // for (none of them matches a run of one byte).
  const char* far_reads[] = {"[^\\pN\\pN]+", "[^\\pS]++", "\\P{L}+", "[^a]{17,}", "[[:^alpha:]b]+"};
  const char* openers[] = {"[[:a]?", "[[:a]*", "[[:]?", "[[:a[:digit:]]?", "[a[:]?", "[[:al]?",
                           "(?<*a|)", "(?<*)", "(?<*(?:b|c)|)", "(?<=|q)", "(?<!z)", "(*naplb:a|)"};
  const char* tails[] = {"(?:\\x01:])?", "(?:\\x01>)?", "[\\x01:][\\x02>]", "(?:\\x01|\\x02>)?"};
  for (const char* opener : openers)
    for (const char* far : far_reads)
      for (const char* tail : tails) {
        const std::string x = std::string(opener) + far + tail;
        ASSERT_TRUE(rxoracle::compiled(x)) << x;
        const std::bitset<128> library = rxoracle::ascii_taken_at_start(x);
        EXPECT_TRUE((library & ~reach_of(x)).none()) << x << ": missing " << shown(library & ~reach_of(x));
      }
}

// The machine code counts a step in repeats, calls and repeated back
// references only, so it may try every way through alternatives between
// two counts; the interpreter counts a step wherever it keeps a frame to go
// back to.  Whichever the reader lets run, the items it passes (a callout
// before each) stay within its counted steps times the reader's bound on
// the work between two of them (each item costs that bound a zero-width
// item's sixty-fourths at least); and the families that try exponentially
// many ways between two counts run on the interpreter.
TEST(MachineCode, RunsOnlyWhereItCountsTheWaysItTries) {
  std::mt19937 random(4101);
  const char* groups[] = {"(a|a)", "(?:a|aa)", "(?:a|a|b)", "(?<n%d>a|a)", "(?>a|a)", "(?=a|a)", "(?*a|a)",
                          "(?|a|a)", "(?:a|a)?", "(?:a|a)+", "(a|a){2}", "a?", "(?:a|[ab])*", "(?(1)a|a)",
                          "(?:(a)|a)", "(?:a|a)(?=a)", "[ab]", "(?:a(?=a*))", "(?:ab?){3}", "a*+", "(?>a*)",
                          "(?:a|\\x{100})", "(?:a){30}", "a{30}", "(?:a(?:a(?:a(?:a)?)))",
                          "(?:a|a)++", "(?>(?:a|[ab])+)", "(?=(?:a|a)*)", "(?:aa)*+", "(?!(?:a|b)+$)"};
  // Ends that no byte of the subject ends a match at (none of them a
  // byte the library would look for first).
  const char* ends[] = {"[\\x01\\x02]", "(?:\\x01|\\x02)", "\\b[\\x01\\x02]", "$"};
  const std::string subject(90, 'a');
  size_t interpreted = 0, machine = 0;
  for (int round = 0; round < 300; ++round) {
    std::string x = "(a)?";  // for the conditions
    const unsigned n = 1 + random() % 14;
    for (unsigned k = 0; k < n; ++k) {
      std::string g = groups[random() % (sizeof groups / sizeof groups[0])];
      const size_t at = g.find("%d");
      if (at != std::string::npos) g.replace(at, 2, std::to_string(round * 20 + static_cast<int>(k)));
      x += g;
    }
    x += ends[random() % 4];
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(x.data(), x.size(), true, err);
    ASSERT_TRUE(p) << x << ": " << err.text;
    const bool by_machine = rx::machine_code(*p);
    ++(by_machine ? machine : interpreted);
    const rx::expression_traits& t = rx::traits_of(*p);
    const uint64_t per_step = (by_machine ? t.machine.fixed : t.interpreted.fixed) / 4;
    const rxoracle::passes run = rxoracle::items_passed(x, subject, by_machine, 1u << 16);
    if (run.least_limit == 0) continue;  // past the most
    EXPECT_LE(run.items, (uint64_t{run.least_limit} + 1) * per_step)
        << x << (by_machine ? " (machine code)" : " (interpreter)") << ": " << run.least_limit << " steps";
  }
  EXPECT_GT(interpreted, 0u);
  EXPECT_GT(machine, 0u);
  // The families of many neighbouring groups, none of them counted.
  for (const char* g : {"(a|a)", "(?:a|a|b)", "(?:a|aa)", "(?=(?:a|a)"}) {
    std::string x;
    for (int k = 0; k < 20; ++k) x += g;
    if (x[2] == '=') x += std::string(20, ')');
    x += "[\\x01\\x02]";
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(x.data(), x.size(), true, err);
    ASSERT_TRUE(p) << x;
    EXPECT_FALSE(rx::machine_code(*p)) << x;
  }
  // Ordinary expressions keep the machine code.
  for (const char* x : {"[\\p{L}\\p{M}]+-Smith", "\\P{L}+Smith", "(*UCP)\\w+-Smith", "^\\s+|\\s+$",
                        "^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)*\\.\\p{L}{2,}$", "(?i)\\b(the|and|of|to|in)\\b",
                        "(19|20)\\d\\d[- /.](0[1-9]|1[012])[- /.](0[1-9]|[12][0-9]|3[01])", "(\\w+)\\s+\\1\\b"}) {
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(x, std::strlen(x), true, err);
    ASSERT_TRUE(p) << x;
    EXPECT_TRUE(rx::machine_code(*p)) << x;
  }
}

// The machine code scans a greedy repeat back for the character that
// follows it without counting, and counts only where it finds one: where
// the library counts fewer steps than the characters given back, the
// reader reads the run twice a step (forward and back) or leaves the
// expression to the interpreter.  Repeats of every kind, then what may or
// may not compile to one literal character, the repeat entered at every
// step.
TEST(MachineCode, RepeatsScannedBackUncountedReadTheirRunTwice) {
  const char* const repeats[] = {"[^x]*", "\\w*", ".*", "[a-z]+", "[^x]{3,}", "[^x]{2,90}", "\\S*", "[^x]*?", "[^x]*+"};
  const char* const followers[] = {"b",     "(?i)b", "[b]",  "\\x62",     "\\Qb\\E",       "(?#c)b",
                                   "[bc]",  "(?:b)", "b+",   "\\bb",      "b{2}",       "(?i:b)",
                                   "\\N{U+62}", "\\Eb",  "(?x) b", "(?x)(?-x)#", "(?x)(?^)#"};
  std::string text;
  for (int k = 0; k < 67; ++k) text += "a#b";
  auto run_reads = [](const std::string& x) {
    const rx::expression_traits t = rx::expression_traits_of(x);
    uint64_t n = 0;
    for (int k = 0; k < t.sets; ++k)
      if ((t.reach[k]['a' >> 6] >> ('a' & 63)) & 1u) n += t.machine.per_char[k];
    return std::make_pair(n, t.machine_counts);
  };
  for (const char* r : repeats)
    for (const char* f : followers) {
      const std::string x = std::string(r) + f + "\\d";
      const uint32_t counted = rxoracle::least_limit(x, text, true, 1u << 20);
      ASSERT_GT(counted, 0u) << x;
      // A count a character given back, as where a digit follows:
      const uint32_t each = rxoracle::least_limit(std::string(r) + "\\d", text, true, 1u << 20);
      if (counted * 4 > each * 3) continue;
      // Entered at every step: inside a look-ahead after a repeat.
      const auto [reads, machine] = run_reads(".+(?!" + x + ")");
      const uint64_t once = run_reads(".+(?!" + std::string(r) + "\\d)").first;
      EXPECT_TRUE(!machine || reads >= 2 * once) << x << ": " << counted << " steps, reads " << reads << " vs " << once;
    }
}

// Inside a non-atomic look-around the machine code goes round a repeated
// group forward without counting, and counts the rounds only when it gives
// them back, after what follows the look-around has run: the library's
// count does not grow with the rounds when the look-around holds, so the
// reader weighs the rounds in the step (or leaves it to the interpreter).
TEST(MachineCode, RoundsInsideNonAtomicLookAroundsAreWeighedInTheStep) {
  const std::string pair = "\r\n";
  std::string text;
  for (int k = 0; k < 100; ++k) text += pair;
  for (const char* look :
       {"(*napla:(?:(?s:.)\\R)*$)", "(?*(?:\\r\\n|\\n)*\\z)", "(*non_atomic_positive_lookahead:(?:.\\n)+$)"}) {
    // Three hold at the start, a count each at most: a hundred rounds went
    // uncounted.
    const std::string x = std::string(look) + look + look;
    ASSERT_LE(rxoracle::least_limit(x + "!?", text, true, 1u << 20), 4u) << x;
    const rx::expression_traits t = rx::expression_traits_of(x + "\\d");
    uint64_t per_char = 0;
    for (uint64_t c : t.machine.per_char) per_char += c;
    EXPECT_TRUE(!t.machine_counts || per_char > 0) << x;
  }
}

// A back reference compares what its group took: the reader bounds it by
// the longest match of the group it names (by number, relative number or
// name, every spelling), and only where that is known (a group closed
// before it, groups numbered in order, one group of the name).  Here each
// reference stands alone in a look-behind, whose length the reader takes
// as the reference's: it is at least the characters the library's match
// of the named group took (the group named is always the longer one).
TEST(ReaderTraits, ReferencesAreBoundedByTheGroupTheyName) {
  struct Case {
    const char* expression;
    const char* text;
    int group;
  } cases[] = {
      {"(b{5})(a{3})(?<!\\1)!", "bbbbbaaa!", 1},
      {"(b{5})(a{3})(?<!\\g1)!", "bbbbbaaa!", 1},
      {"(b{5})(a{3})(?<!\\g{1})!", "bbbbbaaa!", 1},
      {"(b{5})(a{3})(?<!\\g{-2})!", "bbbbbaaa!", 1},
      {"(a{3})(b{5})(?<=\\g-1)!", "aaabbbbb!", 2},
      {"(?<l>b{5})(?<s>a{3})(?<!\\k<l>)!", "bbbbbaaa!", 1},
      {"(?'l'b{5})(?<s>a{3})(?<!\\k'l')!", "bbbbbaaa!", 1},
      {"(?P<l>b{5})(?<s>a{3})(?<!(?P=l))!", "bbbbbaaa!", 1},
      {"(?<l>b{5})(?<s>a{3})(?<!\\k{l})!", "bbbbbaaa!", 1},
      {"(?<l>b{5})(?<s>a{3})(?<!\\g{l})!", "bbbbbaaa!", 1},
      {"(?i)(k{3})(a)(?<!\\1)!", "\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA" "a!", 1},
  };
  for (const Case& c : cases) {
    const rxoracle::code_ptr code = rxoracle::compiled(c.expression);
    ASSERT_TRUE(code) << c.expression;
    std::unique_ptr<pcre2_match_data, rxoracle::data_free> md(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const std::string text = c.text;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    ASSERT_GT(pcre2_match(code.get(), subject, text.size(), 0, 0, md.get(), nullptr), 0) << c.expression;
    const PCRE2_SIZE* o = pcre2_get_ovector_pointer(md.get());
    size_t taken = 0;
    for (size_t k = o[2 * c.group]; k < o[2 * c.group + 1]; ++k)
      taken += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    EXPECT_GE(rx::expression_traits_of(c.expression).behind, taken) << c.expression;
  }
  // Known, the bound is the group's, not the rest of the text; references
  // one after another still compare up to the rest.
  EXPECT_EQ(rx::expression_traits_of("(b{5})(a{3})(?<!\\1)!").behind, 5u);
  // Not known past a branch reset or under (?n) (groups numbered otherwise),
  // nor for a name two groups have.
  for (const char* x : {"(a{3})\\1+!", "(a)(?|(b)|(cc))\\2!", "(?J)(?<n>a)(?<n>bb)\\k<n>!", "(?n)(a)(?<m>bb+)\\1!"}) {
    uint64_t rest = 0;
    for (uint64_t c : rx::expression_traits_of(x).machine.per_char) rest += c;
    EXPECT_GT(rest, 0u) << x;
  }
}

// What else the reader takes from an expression: the literal bytes every
// match starts with or holds, whether a search is a match at each position
// in turn, whether a match may start after the position tried, and which
// expressions it cannot read (taken at their dearest: the interpreter).
TEST(ReaderTraits, LiteralsAndSearchesAreReadFromTheExpression) {
  struct Case {
    const char* expression;
    const char* prefix;
    const char* required;
    bool by_position, moves_start, machine;
  } cases[] = {
      {"zq971x", "zq971x", "zq971x", true, false, true},
      {"\\bqzx976\\b", "qzx976", "qzx976", true, false, true},
      {"(?i)\\bVAN\\b", "VAN", "", true, false, true},
      {"a\\.b-c", "a.b-c", "a.b-c", true, false, true},
      {"abc?d", "ab", "ab", true, false, true},
      {"ab|cd", "", "", true, false, true},
      {"[\\p{L}\\p{M}]+-Smith", "", "-Smith", true, false, true},
      {"\\P{L}+Smith\\b", "", "Smith", true, false, true},
      {"(*UCP)\\w+-Smith", "", "-Smith", true, false, true},
      {"(?i:x)Smith", "", "Smith", true, false, true},
      {"x(?i)Smith", "", "x", true, false, true},
      {"ab\\Kc", "ab", "ab", true, true, true},
      {"\\Gab|b", "", "", false, false, true},
      {"a(*SKIP)b|c", "", "", false, false, true},
      {"a(*MARK:m)b", "", "a", true, false, true},
      {"(*NOTEMPTY_ATSTART)a*", "", "", false, false, true},
      {"(*NO_JIT)ab", "ab", "ab", true, false, false},
      {"(?x) a b", "", "b", true, false, true},
      {"(?x)a{2, 3}", "", "", false, true, false},
      {"\\Qa.b\\E+c", "", "c", true, false, true},
  };
  for (const Case& c : cases) {
    const rx::expression_traits t = rx::expression_traits_of(c.expression);
    EXPECT_EQ(std::string(t.prefix, t.prefix_length), c.prefix) << c.expression;
    EXPECT_EQ(std::string(t.required, t.required_length), c.required) << c.expression;
    EXPECT_EQ(t.by_position, c.by_position) << c.expression;
    EXPECT_EQ(t.moves_start, c.moves_start) << c.expression;
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(c.expression, std::strlen(c.expression), true, err);
    ASSERT_TRUE(p) << c.expression;
    EXPECT_EQ(rx::machine_code(*p), c.machine) << c.expression;
  }
}

// Extended mode is read as the library reads it: white space (the wide
// kinds too) and comments between items and before quantifiers mean
// nothing, up to where the setting ends.  Each expression is the same to
// the library as its plain form (same finds, same least step limits on
// texts of its letters) and to the reader (same traits); a comment ends
// where the expression's newline convention ends a line.  Blanks inside
// classes under (?xx) and a brace with blanks are not followed: dearest.
bool same_bound(const rx::work_bound& a, const rx::work_bound& b) {
  if (a.fixed != b.fixed) return false;
  for (int k = 0; k < rx::reach_sets_max; ++k)
    if (a.per_char[k] != b.per_char[k] || a.per_square[k] != b.per_square[k]) return false;
  return true;
}
bool same_traits(const rx::expression_traits& a, const rx::expression_traits& b) {
  return same_bound(a.machine, b.machine) && same_bound(a.interpreted, b.interpreted) &&
         same_bound(a.machine_entries, b.machine_entries) && same_bound(a.interpreted_entries, b.interpreted_entries) &&
         same_bound(a.machine_success, b.machine_success) && a.machine_counts == b.machine_counts &&
         a.sets == b.sets && std::memcmp(a.reach, b.reach, sizeof a.reach) == 0 && a.guarded == b.guarded &&
         a.by_position == b.by_position && a.moves_start == b.moves_start && a.behind == b.behind &&
         a.reads_to_start == b.reads_to_start && a.recurses == b.recurses && a.nesting == b.nesting;
}
TEST(ReaderTraits, ExtendedModeIsReadAsItsPlainForm) {
  uint32_t newline = 0;  // the convention the reader takes where none is given
  pcre2_config(PCRE2_CONFIG_NEWLINE, &newline);
  ASSERT_EQ(newline, static_cast<uint32_t>(PCRE2_NEWLINE_LF));
  struct Case {
    const char* extended;
    const char* plain;
  } cases[] = {
      {"(?x) a +  b", "a+b"},
      {"(?x)a #c*\n*b", "a*b"},
      {"(?x)(?: a | b ) + # rounds\n c", "(?:a|b)+c"},
      {"(?x)a\xE2\x80\xA8+\xC2\x85" "b\xE2\x80\x8E*", "a+b*"},
      {"(?x)\t(a\x0B)\f\\1\r+", "(a)\\1+"},
      {"(?x: a +) b +", "(?:a+) b +"},
      {"(?x)a(?-x) +", "a(?-x) +"},
      {"(?x)\\ + \\#+ [ #]+", "\\ +\\#+[ #]+"},
      {"(?x)\\Q a \\E+ b", "\\Q a \\E+b"},
      {"(?xi) s + # x\n k *", "(?i)s+k*"},
      {"(?x)(?<= a {3} ) b # end", "(?<=a{3})b"},
      {"(?x)(*sr: [^!] + ) (?= a * \\z)", "(*sr:[^!]+)(?=a*\\z)"},
      {"(?x) (?>(a|b) *+) \\g{1} ++", "(?>(a|b)*+)\\g{1}++"},
      {"(?x)a{,3} b", "a{,3}b"},
      {"(*CR)(?x)a #c\n*\r+", "(*CR)a+"},
      {"(*CRLF)(?x)a #c\n\r*\r\n+", "(*CRLF)a+"},
      {"(*ANYCRLF)(?x)a #c\r+ #\nb", "(*ANYCRLF)a+b"},
      {"(*ANY)(?x)a #c\xE2\x80\xA8+ #\x0B" "b", "(*ANY)a+b"},
      {"(*CR)(*LF)(?x)a #c\r*\n+", "(*LF)a+"},
      {"(?x)a #c\r*b", "a"},
      {"(?x)a #c\xC2\x85" "*b", "a"},
  };
  const char* const texts[] = {"aaab", "aaaaaaaaaaaaaaaaaaaab", "a a  b", "  ab\\#", "# b", "ssskkk", "ba" };
  for (const Case& c : cases) {
    ASSERT_TRUE(rxoracle::compiled(c.extended)) << c.extended;
    for (const std::string text : texts) {
      const rxoracle::found e = rxoracle::search(c.extended, text, 0), p = rxoracle::search(c.plain, text, 0);
      EXPECT_TRUE(e.matched == p.matched && e.start == p.start && e.end == p.end) << c.extended << " on " << text;
      for (bool machine : {true, false})
        EXPECT_EQ(rxoracle::least_limit(c.extended, text, machine, 1u << 20),
                  rxoracle::least_limit(c.plain, text, machine, 1u << 20))
            << c.extended << " on " << text;
    }
    EXPECT_TRUE(same_traits(rx::expression_traits_of(c.extended), rx::expression_traits_of(c.plain))) << c.extended;
  }
  for (const char* x : {"(?xx)[ a]+", "(?x)a{2, 3}"}) {
    const rx::expression_traits t = rx::expression_traits_of(x);
    EXPECT_TRUE(!t.machine_counts && !t.by_position && t.behind == UINT32_MAX) << x;
  }
}

// A step's cost follows what it reads: a class of many properties costs as
// many item tests a character read; a case-blind back reference more than
// a plain one; a repeat of a group of alternatives costs its ways through
// one round, not the product of all rounds.
TEST(ReaderTraits, WhatAStepCostsFollowsWhatItReads) {
  std::string numbers = "[^";
  for (int i = 0; i < 300; ++i) numbers += "\\pN";
  numbers += "]";
  // What a character read costs, in a step or at a repeat's entry.
  auto per_char = [](const std::string& x) {
    const rx::expression_traits t = rx::expression_traits_of(x);
    uint64_t n = 0;
    for (int k = 0; k < rx::reach_sets_max; ++k) n += t.machine.per_char[k] + t.machine_entries.per_char[k];
    return n;
  };
  EXPECT_GT(per_char(numbers + "*+x"), 30 * per_char("[^\\d]*+x"));
  EXPECT_GT(per_char("(?i)(a+)\\1"), per_char("(a+)\\1"));
  EXPECT_EQ(per_char("\\d{3}[.-]\\d{16}"), 0u);  // short runs read near
  EXPECT_GT(per_char("(?<=a{100})b"), 0u);      // a long one reads a run
  const rx::expression_traits round = rx::expression_traits_of("(?:ab|cd|ef)*x");
  const rx::expression_traits rounds = rx::expression_traits_of("(?:ab|cd|ef){12}x");
  EXPECT_LT(round.machine.fixed, 16 * round.interpreted.fixed);
  EXPECT_GT(rounds.machine.fixed, 1000 * rounds.interpreted.fixed);
}

// What a character read by an entry into a repeat costs, over every set.
uint64_t entry_reads(const rx::expression_traits& t, bool machine) {
  uint64_t n = 0;
  for (int k = 0; k < rx::reach_sets_max; ++k)
    n += (machine ? t.machine_entries : t.interpreted_entries).per_char[k];
  return n;
}

// A repeat the reader takes as entered a known number of times at a start
// position (what stands before it, none of it taken again, goes on only so
// often) is entered no more often by either matcher, whatever the text
// before its run: its reads are charged once for each entry, not at each
// step.  Generated from pieces that go on in one or several ways, the
// repeat greedy, lazy, possessive or counted, the match failing after it.
TEST(RepeatEntries, AreNoMoreThanTheReaderTakes) {
  const char* const pieces[] = {"a",        "(?:a|b)", "(?:a|ab)", "a?",      "(?=a)",    "a{2}",   "(?>a|ab)",
                                "(a|b)",    "\\b",     "[ab]",     "a{0,3}",  "(?:a|b){2}", "(?:ab|a|b)?",
                                "(?:a|b)?+", "(?(1)a|b)", "a??"};
  const char* const repeats[] = {"[m-q]+", "[m-q]*", "[m-q]+?", "[m-q]{2,}", "[m-q]*+", "(?:[m-q]+)"};
  const char* const befores[] = {"", "a", "b", "ab", "aab", "abab", "aaaa", "bbab", "aaab"};
  std::mt19937 random(119124);
  size_t checked = 0;
  for (int round = 0; round < 300; ++round) {
    std::string prefix;
    for (unsigned k = 0, n = random() % 4; k < n; ++k) prefix += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    const std::string repeat = repeats[random() % (sizeof repeats / sizeof repeats[0])];
    const std::string x = prefix + repeat + "(?!)";
    for (bool machine : {true, false}) {
      const uint64_t each = entry_reads(rx::expression_traits_of(repeat + "(?!)"), machine);
      const uint64_t all = entry_reads(rx::expression_traits_of(x), machine);
      if (all == 0 || each == 0) continue;  // taken as entered at every step
      const uint64_t most = all / each;
      for (const char* before : befores) {
        const std::string subject = std::string(before) + "mnopqmnopqmnopq!";
        const std::vector<size_t> entered = rxoracle::entries_at(x, subject, 0, prefix.size(), machine);
        EXPECT_LE(entered.size(), most) << x << " on " << subject << (machine ? " (machine code)" : " (interpreter)");
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

// A repeat that follows an item taking a character starts right after one
// of that item's bytes: each time either matcher enters it, the byte before
// is in the guard the reader gives its run, whatever the text (items alone,
// repeated, in a group that goes round or a group entered once).
TEST(RepeatRuns, StartRightAfterWhatMustPrecedeThem) {
  // Some take no character: no guard.
  const char* const guards[] = {"-", "[-_]", "\\s", "x+", "[^m-q]", "\\.", "\xC3\xA9", "x{2}", "[x\xC3\xA9]+",
                                "\\W", "(?i)x", "x*", "-?", "[-_]{0,2}"};
  const char* const shapes[] = {"%[m-q]+(?!)",          "(?:%[m-q]+)*(?!)", "%([m-q]*)(?!)", "a?%[m-q]{3,}+\\d",
                                "(?:%\\b[m-q]+)+$",      "%(?:[m-q]+)*(?!)", "%(?:x|[m-q]+)+(?!)"};
  const char* const letters[] = {"-", "_", " ", "x", "\xC3\xA9", ".", "m", "n", "q", "X"};
  std::mt19937 random(4124);
  size_t checked = 0;
  for (const char* guard : guards)
    for (const char* shape : shapes) {
      std::string x = shape;
      x.replace(x.find('%'), 1, guard);
      const rx::expression_traits t = rx::expression_traits_of(x);
      // The guarded set that holds the repeat's letters.
      int set = -1;
      for (int k = 0; k < t.sets; ++k)
        if ((t.guarded >> k) & 1u && (t.reach[k]['m' >> 6] >> ('m' & 63)) & 1u) set = k;
      if (set < 0) continue;
      const size_t at = x.find("[m-q]");
      for (int round = 0; round < 20; ++round) {
        std::string subject;
        while (subject.size() < 40) subject += letters[random() % (sizeof letters / sizeof letters[0])];
        for (bool machine : {true, false})
          for (size_t start = 0; start < subject.size(); ++start) {
            if ((static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) continue;
            for (size_t where : rxoracle::entries_at(x, subject, start, at, machine)) {
              ASSERT_GT(where, 0u) << x;
              const auto before = static_cast<unsigned char>(subject[where - 1]);
              EXPECT_TRUE((t.guard[set][before >> 6] >> (before & 63)) & 1u)
                  << x << " on " << subject << " at " << where << (machine ? " (machine code)" : " (interpreter)");
              ++checked;
            }
          }
      }
    }
  EXPECT_GT(checked, 1000u);
}

// A grapheme cluster goes on past its first character only over
// characters past ASCII, but for one ASCII character after any first one
// (a line feed after a carriage return, a letter after a prefix mark), and
// walks back over the regional indicators before it: the set the reader
// weighs a repeat of clusters by, its run squared, holds every byte of
// every character two of which the library joins into one cluster and three
// of which it does not (its regional indicators), over the whole code
// space.
TEST(ReaderReach, ClustersGoOnOverWhatTheReaderWeighs) {
  const rx::expression_traits t = rx::expression_traits_of("\\X*");
  int set = -1;
  for (int k = 0; k < t.sets; ++k)
    if (t.machine.per_square[k] && t.interpreted.per_square[k]) set = k;
  ASSERT_GE(set, 0);
  EXPECT_TRUE(t.reads_to_start);
  rxoracle::clusters clusters;
  size_t regional = 0;
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string one = rxgen::utf8(cp);
    EXPECT_LE(clusters.length(one + "ab"), 2u) << std::hex << cp;
    if (clusters.length(one + one + one) != 2) continue;
    ++regional;
    for (unsigned char b : one) EXPECT_TRUE((t.reach[set][b >> 6] >> (b & 63)) & 1u) << std::hex << cp;
  }
  EXPECT_EQ(regional, 26u);
}

// The adapter's filters (first bytes, literal prefix, held literal, least
// length) rule out only what the library itself does not find.
TEST(Prefilters, NeverChangeWhatTheLibraryFinds) {
  const char* expressions[] = {"[\\p{L}\\p{M}]+-Smith", "\\P{L}+Smith", "[^\\p{L}\\p{N}]+Smith\\b",
                               "(*UCP)\\w+-Smith", "Smith\\K-x", "ab(?=c)cd", "a\\Qb.c\\E", "(?i:s)mith",
                               "x(?:y|z)Smith", "\\bSm(?:ith|yth)\\b", "[^a]+b\\.c", "(?<=a)bc", "\\x{e9}t\\x{e9}",
                               "(*ACCEPT)Smith!", "Sm(?:(*ACCEPT)|x)ith", "(?(DEFINE)(a(*ACCEPT)))(?1)bc"};
  const char* subjects[] = {"Anne-Smith", "Anne Smith", "Anne-Smyth", " Smith", "-Smith", "Smith-x", "abcd abccd",
                            "ab.c", "smith Smith", "xySmith xzSmith", "b.c ab.c", "abc bc", "\xC3\xA9t\xC3\xA9",
                            "\xC3\xA9-Smith", ""};
  for (const char* x : expressions) {
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(x, std::strlen(x), true, err);
    ASSERT_TRUE(p) << x;
    for (const std::string subject : subjects)
      for (size_t start = 0; start <= subject.size(); ++start) {
        if (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) continue;
        const rxoracle::found want = rxoracle::search(x, subject, start);
        rx::captures caps;
        rx::step_budget budget{UINT64_MAX / 2, false};
        const rx::match_result got = rx::match(*p, subject.data(), subject.size(), start, 0, caps, budget);
        ASSERT_EQ(got == rx::match_result::matched, want.matched) << x << " on " << subject << " from " << start;
        if (want.matched) {
          EXPECT_EQ(caps.start0(), want.start) << x << " on " << subject;
          EXPECT_EQ(caps.end0(), want.end) << x << " on " << subject;
        }
      }
  }
}

// A caller that matches an expression anchored at each position in turn
// tries it only where anchored_last and anchored_next leave a start (the
// least length, the bytes every match holds, the first bytes, the literal
// prefix), and skips the held bytes' test there: it finds at each position
// what the library finds there, over the rules a search cannot stand for,
// the expressions above and generated ones, on their texts (long enough
// for every test the adapter makes on a long subject).
TEST(Prefilters, AnchoredStartsLeaveEveryPositionTheLibraryMatchesAt) {
  std::vector<std::pair<std::string, std::vector<std::string>>> cases;  // expression, texts
  const std::string run = rxgen::rule_shape_text(100);
  for (const rxgen::rule_shape& shape : rxgen::rule_shapes)
    cases.push_back({rxgen::shape_rule(shape, 0), {run, run.substr(0, 98) + "x0", "x0" + run}});
  const char* plain[] = {"Smith\\K-x", "ab(?=c)cd", "a\\Qb.c\\E", "(?i:s)mith", "x(?:y|z)Smith", "\\Gab+c",
                         "(*COMMIT)(?i)sm\\w+", "(?:a|bc)(*PRUNE)d", "\\x{e9}+(*SKIP)t"};
  std::string names;
  while (names.size() < 100) names += "abcd Smith-x smith \xC3\xA9\xC3\xA9t xzSmith abbbc ";
  for (const char* x : plain) cases.push_back({x, {names}});
  for (uint64_t i = 0; i < 150; ++i) {
    const rxgen::generated g = rxgen::expression_at(3, i);
    std::string near;
    while (near.size() < 100 && !g.near.empty()) near += g.near;
    std::string letters;
    while (letters.size() < 100 && !g.letters.empty()) letters += g.letters;
    cases.push_back({g.text, {near, letters}});
  }
  constexpr uint32_t most = 20000;  // steps a position: deeper ones are left out
  for (const auto& [x, texts] : cases) {
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(x.data(), x.size(), true, err);
    if (!p) continue;
    for (const std::string& subject : texts) {
      if (!rx::utf8_valid(subject.data(), subject.size())) continue;
      const size_t n = subject.size();
      rx::captures caps;
      rx::step_budget scans{UINT64_MAX / 2, false};
      bool held = false;
      const size_t last = rx::anchored_last(*p, subject.data(), n, scans, &held);
      size_t next = rx::anchored_next(*p, subject.data(), n, 0, last, scans);
      for (size_t at = 0; at < n; ++at) {
        if ((static_cast<unsigned char>(subject[at]) & 0xC0) == 0x80) continue;
        if (next != SIZE_MAX && next < at) next = rx::anchored_next(*p, subject.data(), n, at, last, scans);
        const rxoracle::held want = rxoracle::held_at(x, subject, at, rx::machine_code(*p), most);
        if (want.limited) continue;
        if (want.f.matched) {
          ASSERT_EQ(next, at) << x << " on " << subject << " at " << at;
        }
        if (next != at) continue;
        rx::step_budget budget{uint64_t{most} * 64, false};
        const unsigned flags = rx::ANCHORED | rx::SUBJECT_CHECKED | (held ? unsigned{rx::HELD_CHECKED} : 0u);
        const rx::match_result got = rx::match(*p, subject.data(), n, at, flags, caps, budget);
        if (got == rx::match_result::limit) continue;
        ASSERT_EQ(got == rx::match_result::matched, want.f.matched) << x << " on " << subject << " at " << at;
        if (want.f.matched) {
          EXPECT_EQ(caps.start0(), want.f.start) << x << " on " << subject << " at " << at;
          EXPECT_EQ(caps.end0(), want.f.end) << x << " on " << subject << " at " << at;
        }
      }
    }
  }
}

}  // namespace

// The machine code goes round a repeated group forward without counting
// and counts a round only as it gives it back; between two of those counts
// it does some two rounds' work (measured: 10.9 ns a step weighed one
// round).  Every round the library goes round is weighed twice within the
// steps it counts, over generated repeats of rounds that hold assertions,
// look-arounds and choices, on a text each round takes all of.
TEST(MachineCode, RoundsGivenBackWeighTwoRounds) {
  const char* const rounds[] = {"(?=.\\b)(?s:.)", "(?=.\\B).",    "(?=\\w)\\w",    "\\b.",         "(?!\\d).",
                                "(?:a|-)",        "(?=[a-])[a-]", "(?:(?=a)a|-)", "(?<=.)(?s:.)", "(?=..)(?:.|\\n)",
                                "(?:a(?=-)|-)",   "(?>a|-)",      "(?=.(?=.)).",  "(?:\\b|\\B)."};
  const char* const repeats[] = {"*", "+", "{2,}", "{0,40}"};
  const char* const heads[] = {"", "(*UCP)", "(?i)"};
  const char* const ends[] = {"[\\x01\\x02]", "\\x01", "(?:\\x01|\\x02)"};
  std::string text;
  for (int k = 0; k < 45; ++k) text += "a-";
  std::mt19937 random(124);
  size_t checked = 0;
  for (int n = 0; n < 200; ++n) {
    const std::string head = heads[random() % 3];
    std::string round = rounds[random() % (sizeof rounds / sizeof rounds[0])];
    if (random() % 3 == 0) round += rounds[random() % (sizeof rounds / sizeof rounds[0])];
    const std::string x = head + "(?:" + round + ")" + repeats[random() % 4] + ends[random() % 3];
    zx::rx::compile_error err;
    const rx::pattern_ptr p = rx::compile(x.data(), x.size(), true, err);
    ASSERT_TRUE(p) << x << ": " << err.text;
    if (!rx::machine_code(*p)) continue;
    const uint32_t counted = rxoracle::least_limit(x, text, true, 1u << 20);
    ASSERT_GT(counted, 0u) << x;
    const uint64_t gone = rxoracle::entries_at(x, text, 0, head.size() + 3, true).size();
    const uint64_t one = rx::expression_traits_of(head + round).machine.fixed;
    EXPECT_LE(2 * gone * one, (counted + 1) * rx::traits_of(*p).machine.fixed)
        << x << ": " << gone << " rounds, " << counted << " steps";
    ++checked;
  }
  EXPECT_GT(checked, 100u);
}

// A match held to one start by an offset limit (as the adapter anchors
// one) is, under the machine code, tried at later starts past a skip: the
// reader marks every expression the library does so for, from verbs put
// in alternatives, groups, repeats and look-arounds.
TEST(MachineCode, MatchesHeldToAStartGoOnOnlyPastASkip) {
  const char* const verbs[] = {"(*SKIP)", "(*SKIP:m)", "(*MARK:m)(*SKIP:m)", "(*PRUNE)", "(*COMMIT)",
                               "(*THEN)", "(*MARK:m)", "(*PRUNE:m)",          "(*ACCEPT)", "(*FAIL)"};
  const char* const shapes[] = {"a|.%sx",      "a|\\d%sx",      ".%sx|a",     "(?:a|.%s)x", "a|(?:.%sx)",
                                "a|.(?:%s)+?x", "a|\\h*.%s\\d{3}x", "(?=.)%sx",  "a|(?=.%s)x", "(?:a|.%s)+x"};
  const std::string text(64, '1');
  bool walked = false;
  for (const char* v : verbs)
    for (const char* shape : shapes) {
      std::string x = shape;
      x.replace(x.find("%s"), 2, v);
      if (rxoracle::furthest_start_held(x, text) == 0) continue;
      walked = true;
      EXPECT_TRUE(rx::expression_traits_of(x).skips) << x;
    }
  EXPECT_TRUE(walked);
}
