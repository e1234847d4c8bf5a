// Substitutions per second: a regexlib of 50 normalization expressions
// applied in chain to 10,000 short strings, interpreted and with machine code.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/library/regexlib/regx.h"
#include "engine/core/sess.h"
#include "tarvex82.h"

namespace {

// The ten general expressions stand first and the 40 whole words follow, 50 elements in all. Order
// matters because each element works on the text left by the one before: the capitalizing element
// precedes the words, so "OAK AVENUE" can reach them as "Oak Avenue".
std::vector<std::pair<std::string, std::string>> normalization_elements() {
  std::vector<std::pair<std::string, std::string>> el = {
      {R"(^\s+|\s+$)", ""},
      {R"(\s{2,})", " "},
      {R"([.,;:!?"])", ""},
      {R"((\d+)(ST|ND|RD|TH)\b)", R"(\1)"},
      {R"(\b(\w)(\w*)\b)", R"(\u\1\L\2)"},
      {R"(#\s*(\d+))", R"(No \1)"},
      {R"(\b([A-Z])\.([A-Z])\.)", R"(\1\2)"},
      {R"(\bP\s*O\s*BOX\b)", "PO Box"},
      {R"(-{2,})", "-"},
      {R"(\((.*?)\))", R"(\1)"},
  };
  const char* words[][2] = {
      {"Street", "St"},     {"Avenue", "Ave"},     {"Road", "Rd"},         {"Boulevard", "Blvd"},
      {"Drive", "Dr"},      {"Lane", "Ln"},        {"Court", "Ct"},        {"Place", "Pl"},
      {"Square", "Sq"},     {"Terrace", "Ter"},    {"Highway", "Hwy"},     {"Parkway", "Pkwy"},
      {"Apartment", "Apt"}, {"Suite", "Ste"},      {"Building", "Bldg"},   {"Floor", "Fl"},
      {"North", "N"},       {"South", "S"},        {"East", "E"},          {"West", "W"},
      {"Mount", "Mt"},      {"Saint", "St"},       {"Fort", "Ft"},         {"Heights", "Hts"},
      {"Junction", "Jct"},  {"Crossing", "Xing"},  {"Expressway", "Expy"}, {"Circle", "Cir"},
      {"Center", "Ctr"},    {"Department", "Dept"}, {"Company", "Co"},     {"Corporation", "Corp"},
      {"Incorporated", "Inc"}, {"Limited", "Ltd"}, {"Associates", "Assoc"}, {"Brothers", "Bros"},
      {"International", "Intl"}, {"Doctor", "Dr"}, {"Professor", "Prof"}, {"Junior", "Jr"},
  };
  // The \b on both sides keeps a word from matching inside a longer one: "East" leaves "Eastern"
  // alone.
  for (const auto& w : words) el.push_back({std::string("\\b") + w[0] + "\\b", w[1]});
  return el;
}

// Builds the strings from the index alone, so two fixtures get identical input and their results
// can be compared. Number, street and extra together repeat only after 997 x 5 x 7 = 34,895
// strings, well past the 10,000 made.
std::vector<std::string> subjects() {
  const char* streets[] = {"main street", "OAK AVENUE", "  elm   road ", "sunset boulevard", "PARK drive"};
  const char* extras[] = {"apartment 4", "suite 1200", "", "# 17", "(rear) building 2", "north", "P O BOX 5"};
  const char* names[] = {"Smith Brothers Incorporated", "j.r. doe, junior", "saint mary's center", "Fort Knox"};
  std::vector<std::string> out;
  out.reserve(10000);
  for (int i = 0; out.size() < 10000; ++i) {
    // For i = 1 this gives "2th OAK AVENUE suite 1200".
    std::string s = std::to_string(i % 997 + 1) + (i % 3 ? "th " : " ") + streets[i % 5] + " " + extras[i % 7];
    // Every fourth string gets a name in front. i / 4 steps by one from one such string to the
    // next, so the four names take turns: i = 4 gives "j.r. doe, junior, 5th PARK drive (rear)
    // building 2".
    if (i % 4 == 0) s = std::string(names[i % 4 ? 1 : (i / 4) % 4]) + ", " + s;
    out.push_back(s);
  }
  return out;
}

// Holds a session of its own, closed by the destructor, so a fixture must not be copied.
struct Fixture {
  zx_session_info_* s = nullptr;
  zx_regexlib lib;
  std::vector<std::string> input = subjects();
  explicit Fixture(bool jit) {
    zx_init(&s, nullptr);
    auto el = normalization_elements();
    // Sized once up front, since the elements are then initialized and compiled in place.
    lib.elements.resize(el.size());
    for (size_t i = 0; i < el.size(); ++i) {
      zx::regexlib_element_init(s, &lib.elements[i], el[i].first.c_str(), el[i].second.c_str(), nullptr, 1);
      zx::regexlib_element_compile(s, lib.elements[i], jit);
    }
  }
  ~Fixture() { zx_close(s); }
  // Results keep the order of the input, so two fixtures' vectors compare string by string.
  std::vector<std::string> run_all() {
    std::vector<std::string> out(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
      zx::call_begin(*s);
      zx::regexlib_apply_text(s, lib, input[i], out[i]);
    }
    return out;
  }
};

void BM_RegexlibApply(benchmark::State& state) {
  bool jit = state.range(0) != 0;
  // Setup and the comparison stay outside the timed loop. The second fixture is a temporary, gone
  // with its session before timing starts.
  Fixture f(jit);
  // The two ways of matching must agree before their speeds are compared.
  if (f.run_all() != Fixture(!jit).run_all()) {
    state.SkipWithError("results differ with and without machine code");
    return;
  }
  std::string out;
  // One iteration takes all 10,000 strings through 50 elements, which counts as 500,000 items.
  for (auto _ : state) {
    for (const std::string& in : f.input) {
      zx::call_begin(*f.s);  // as the export begins a call
      zx::regexlib_apply_text(f.s, f.lib, in, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // One substitution pass is one element applied to one string.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.input.size() * f.lib.elements.size()));
  state.SetLabel(jit ? "jit" : "interpreted");
}
// Argument 0 runs interpreted, 1 with machine code.
BENCHMARK(BM_RegexlibApply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
