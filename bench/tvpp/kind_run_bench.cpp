// One definition of each kind of the demonstration knowledge base (ENUSA
// active, EN and L1 with it) run on one sample: the object model's
// OutputOfDefinition, result object made and deleted, beside the engine's
// plain run of the same definition in a session of its own.  Each pair is
// BM_ObjectModel/<kind> and BM_Engine/<kind>.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvex82.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;

// An engine session with ENUSA loaded and current.
struct EngineSide {
  zx_session_info_* session = nullptr;
  // Filled by the constructor's last call and read only by the locale guess run, which passes it
  // to the engine beside the input.
  int en = 0;
  // The order matters: the encoding and path are set on the new session before the load, which
  // depends on the path, and ENUSA is loaded before it is made current.
  EngineSide() {
    zx_init(&session, nullptr);
    zx_session_encoding_set(session, 13);
    zx_zem_path_set(session, TARVEX_DEMO_KB);
    zx_zem_locale_load(session, ZX_LOCALE_ENUSA, ZX_LOAD_ALL);
    zx_locale_set(session, ZX_LOCALE_ENUSA);
    zx_locale_code_get_by_iso_name(session, "EN", &en);
  }
  ~EngineSide() { zx_close(session); }
};

// The engine's plain run; its status.
using EngineRun = std::function<int(EngineSide&, const char* definition, const char* input)>;
// The object model's run, result deleted; false when this build has none.
using ObjectRun = std::function<bool(Definition&, const char* input)>;

// Makes the object model's run for a kind whose OutputOfDefinition takes the input alone. The cast
// is to a reference, so a definition of another kind throws std::bad_cast, which ObjectModel turns
// into a skipped benchmark.
template <class Kind>
ObjectRun Outputs() {
  return [](Definition& definition, const char* input) {
    // The result is deleted when the lambda returns, so each timed iteration pays for making and
    // deleting it.
    std::unique_ptr<Output> output(dynamic_cast<Kind&>(definition).OutputOfDefinition(input));
    benchmark::DoNotOptimize(output.get());
    return true;
  };
}

// One row of the table, giving both sides the same definition name and input. The text pointers
// refer to string literals, so copies of a row stay usable after the vector from Runs is gone.
struct KindRun {
  const char* kind;
  DefinitionType type;
  const char* definition;
  const char* input;
  ObjectRun object;
  EngineRun engine;
};

const char* const SENTENCE = "The weather is lovely and we are going to the beach today";

std::vector<KindRun> Runs() {
  return {
      {"parse", DEFINITION_PARSE, "Name", "Dr. Mary Ann Jones", Outputs<DefinitionParse>(),
       [](EngineSide& e, const char* name, const char* input) {
         // Allocated and cleared inside the run, so the cost of ZX_TOKENS_MAX tokens counts in the
         // engine's time at every iteration.
         std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
         int count = 0;
         return zx_aaaagz(e.session, name, input, tokens.data(), &count);
       }},
      {"match", DEFINITION_MATCH, "Name", "Dr. Mary Ann Jones",
       [](Definition& definition, const char* input) {
         // Written out because this call also takes a sensitivity, which Outputs does not pass.
         // The 85 has to equal the one given to zx_match below, or the two sides would time
         // different work.
         std::unique_ptr<Output> output(dynamic_cast<DefinitionMatch&>(definition).OutputOfDefinition(input, 85));
         benchmark::DoNotOptimize(output.get());
         return true;
       },
       [](EngineSide& e, const char* name, const char* input) {
         char code[ZX_TOKEN_VALUE_SIZE];
         return zx_match(e.session, name, 85, input, code);
       }},
      {"gender", DEFINITION_GENDER, "Name", "Dr. Mary Ann Jones", Outputs<DefinitionGender>(),
       [](EngineSide& e, const char* name, const char* input) {
         char gender[ZX_GENDER_VALUE_SIZE];
         return zx_gender_determine(e.session, name, input, gender);
       }},
      {"standardization", DEFINITION_STANDARDIZATION, "Address", "1600 north main street",
       Outputs<DefinitionStandardization>(),
       [](EngineSide& e, const char* name, const char* input) {
         char standard[ZX_TOKEN_VALUE_SIZE];
         return zx_standardize(e.session, name, input, standard);
       }},
      {"analysis", DEFINITION_ANALYSIS, "Shape", "(217) 555-0123", Outputs<DefinitionAnalysis>(),
       [](EngineSide& e, const char* name, const char* input) {
         char pattern[ZX_PATTERN_SIZE];
         return zx_pattern_analyze(e.session, name, input, pattern);
       }},
      {"extraction", DEFINITION_EXTRACTION, "Contact",
       "Dr. Jane Q. Smith, 1600 N Main St, IL 62701, (217) 555-0123, jane.smith@example.com",
       Outputs<DefinitionExtraction>(),
       [](EngineSide& e, const char* name, const char* input) {
         std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
         int count = 0;
         return zx_extract(e.session, name, input, tokens.data(), &count);
       }},
      {"identification", DEFINITION_IDENTIFICATION, "Contact Field", "jane.smith@example.com",
       Outputs<DefinitionIdentification>(),
       [](EngineSide& e, const char* name, const char* input) {
         char value[ZX_IDENT_VALUE_SIZE];
         return zx_identify(e.session, name, input, value);
       }},
      {"case", DEFINITION_CASE, "Proper Name", "o'neil mcdonald", Outputs<DefinitionCase>(),
       [](EngineSide& e, const char* name, const char* input) {
         char text[ZX_TOKEN_VALUE_SIZE];
         return zx_propercase_nonsurfaced(e.session, name, input, text, ZX_TOKEN_VALUE_SIZE);
       }},
      {"language guess", DEFINITION_GUESS_LANGUAGE, "Language", SENTENCE, Outputs<DefinitionGuessLanguage>(),
       [](EngineSide& e, const char* name, const char* input) {
         int score = 0;
         return zx_language_guess_score(e.session, name, input, &score);
       }},
      {"locale guess", DEFINITION_GUESS_LOCALE, "Text", SENTENCE, Outputs<DefinitionGuessLocale>(),
       [](EngineSide& e, const char* name, const char* input) {
         int score = 0;
         return zx_guess_locale_score(e.session, name, input, e.en, &score);
       }},
  };
}

// The definition of that kind and name in ENUSA's chain, or null.
Definition* Find(Locale& enusa, DefinitionType type, const std::string& name) {
  // Datatype names are gathered from the whole chain before any definition is looked up, so a
  // definition held by ENUSA under a datatype that only a parent lists is still found. A name
  // listed by two locales is merely searched twice.
  std::vector<std::string> datatypes;
  for (Locale* at = &enusa; at; at = at->Parent())
    for (const Datatype* datatype : at->Datatypes()) datatypes.push_back(datatype->Name());
  // The walk starts at ENUSA and goes up through the parents, so where two locales hold the same
  // kind and name, the one nearest ENUSA wins.
  for (Locale* at = &enusa; at; at = at->Parent())
    for (const std::string& datatype : datatypes)
      for (Definition* definition : at->Definitions(datatype, type))
        if (definition->Name() == name) return definition;
  return nullptr;
}

void ObjectModel(benchmark::State& state, const KindRun& run) {
  // Tested before ObtainZem, so this early return has nothing to release.
  if (!run.object) {
    state.SkipWithError("no run of this kind in the object model");
    return;
  }
  Zem* zem = ObtainZem();
  zem->Path(TARVEX_DEMO_KB);
  Definition* definition = Find(*zem->ActivateLocale("ENUSA"), run.type, run.definition);
  if (!definition) {
    state.SkipWithError("no such definition");
  } else {
    try {
      // One run outside the timing takes any first-use cost, and a definition that throws is
      // reported before the loop starts.
      run.object(*definition, run.input);
      for (auto _ : state) run.object(*definition, run.input);
    } catch (const std::exception& failure) {
      state.SkipWithError(failure.what());
    }
  }
  // Reached after a missing definition, a finished loop and a caught exception alike, so it
  // balances ObtainZem in each of these cases.
  ReleaseZem();
}

void Engine(benchmark::State& state, const KindRun& run) {
  EngineSide engine;
  // An untimed first run that also checks the status: only a negative value is a failure, so zero
  // and positive results go on to the loop. On the early return the destructor of EngineSide
  // closes the session.
  if (run.engine(engine, run.definition, run.input) < 0) {
    state.SkipWithError("the engine's run failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run.engine(engine, run.definition, run.input));
}

// The initializer runs for its side effect, registering the benchmarks during static
// initialization so that they exist when the library's main looks for them. The value itself
// carries no information.
const bool registered = [] {
  for (const KindRun& run : Runs()) {
    // The row is copied into the registration, since the vector it comes from is gone before any
    // benchmark runs.
    benchmark::RegisterBenchmark((std::string("BM_ObjectModel/") + run.kind).c_str(), ObjectModel, run)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_Engine/") + run.kind).c_str(), Engine, run)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
