// Activating and releasing ENUSA of the demonstration knowledge base through
// the object model (the deep locale with EN and L1, their datatypes and
// tokens, the one lock, the child lists), beside the engine's own work under
// it: an edit load of ENUSA under a lock and its release.  Each iteration
// ends with nothing loaded or locked, so every activation reads and
// deciphers the files anew.  Every definition of the chain becomes an object
// of its kind (the counter "definitions"); a copy of the knowledge base with
// an edited, saved definition activates and releases as the editor finds it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tarvex82.h"
#include "tvpp/tvpp.h"

namespace {

constexpr int ENUSA = 29840;

// The definition objects of the chain, every kind.
size_t DefinitionObjects(TVPP::Locale& enusa) {
  std::vector<std::string> datatypes;
  for (TVPP::Locale* at = &enusa; at; at = at->Parent())
    for (const TVPP::Datatype* datatype : at->Datatypes()) datatypes.push_back(datatype->Name());
  size_t count = 0;
  for (TVPP::Locale* at = &enusa; at; at = at->Parent())
    for (const std::string& datatype : datatypes)
      for (int t = 0; t < TVPP::NUM_DEFINITION_TYPES; ++t)
        count += at->Definitions(datatype, static_cast<TVPP::DefinitionType>(t)).size();
  return count;
}

// The object model: activating ENUSA (timed), then releasing every locale
// object by setting the same root again (not timed: it also lists the
// root's locales anew, which BM_ReleaseByPath and BM_PathOnly show).
void BM_ActivateEnusa(benchmark::State& state) {
  TVPP::Zem* zem = ObtainZem();
  zem->Path(TARVEX_DEMO_KB);
  state.counters["definitions"] = static_cast<double>(DefinitionObjects(*zem->ActivateLocale("ENUSA")));
  zem->Path(TARVEX_DEMO_KB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zem->ActivateLocale("ENUSA"));
    state.PauseTiming();
    zem->Path(TARVEX_DEMO_KB);
    state.ResumeTiming();
  }
  ReleaseZem();
}
BENCHMARK(BM_ActivateEnusa)->Unit(benchmark::kMillisecond);

// Releasing ENUSA, EN and L1 (objects, engine copies, the lock) through a
// new Path, timed; the activation before it is not.
void BM_ReleaseByPath(benchmark::State& state) {
  TVPP::Zem* zem = ObtainZem();
  zem->Path(TARVEX_DEMO_KB);
  for (auto _ : state) {
    state.PauseTiming();
    zem->ActivateLocale("ENUSA");
    state.ResumeTiming();
    zem->Path(TARVEX_DEMO_KB);
  }
  ReleaseZem();
}
BENCHMARK(BM_ReleaseByPath)->Unit(benchmark::kMillisecond);

// A new Path with nothing active: the part of the release above that only
// lists the root's locales.
void BM_PathOnly(benchmark::State& state) {
  TVPP::Zem* zem = ObtainZem();
  for (auto _ : state) zem->Path(TARVEX_DEMO_KB);
  ReleaseZem();
}
BENCHMARK(BM_PathOnly)->Unit(benchmark::kMillisecond);

// A temporary copy of the demonstration knowledge base in which ENUSA holds
// "My Address", a copy of the standardization "Address" turned to proper
// case with a note, saved through the object model.
class EditedCopy {
 public:
  EditedCopy() {
    std::string pattern = (std::filesystem::temp_directory_path() / "activate_bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    std::filesystem::copy(TARVEX_DEMO_KB, root_, std::filesystem::copy_options::recursive);
    TVPP::Zem* zem = ObtainZem();
    try {
      zem->Path(root_);
      TVPP::Locale* enusa = zem->ActivateLocale("ENUSA");
      for (TVPP::Definition* address : enusa->Definitions("Text", TVPP::DEFINITION_STANDARDIZATION)) {
        if (address->Name() != "Address") continue;
        TVPP::Definition* copy = enusa->CopyDefinition(address, "My ", "");
        for (TVPP::Node* node : copy->Nodes())
          if (auto* group = dynamic_cast<TVPP::Group*>(node))
            for (TVPP::Node* inner : group->Nodes())
              if (auto* outputCase = dynamic_cast<TVPP::NodeDefinitionEmbeddedCase*>(inner))
                outputCase->OutputCase(TVPP::CASE_PROPER);
        copy->AddNote()->Comment() = "edited";
        zem->Save();
        saved_ = true;
      }
    } catch (const std::exception& failure) {
      why_ = failure.what();
    }
    ReleaseZem();
  }
  ~EditedCopy() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  EditedCopy(const EditedCopy&) = delete;
  EditedCopy& operator=(const EditedCopy&) = delete;
  bool saved() const { return saved_; }
  const std::string& root() const { return root_; }
  const std::string& why() const { return why_; }

 private:
  std::string root_, why_ = "no standardization Address";
  bool saved_ = false;
};

// The edited copy: ENUSA activated and every object, lock and engine copy
// released, both timed.
void BM_ActivateAndReleaseEdited(benchmark::State& state) {
  EditedCopy edited;
  if (!edited.saved()) {
    state.SkipWithError(edited.why().c_str());
    return;
  }
  for (auto _ : state) {
    TVPP::Zem* zem = ObtainZem();
    zem->Path(edited.root());
    benchmark::DoNotOptimize(zem->ActivateLocale("ENUSA"));
    ReleaseZem();
  }
}
BENCHMARK(BM_ActivateAndReleaseEdited)->Unit(benchmark::kMillisecond);

// The engine alone: ENUSA with its parents loaded for editing under a new
// lock, then unloaded and the lock freed.
void BM_EngineEditLoadAndUnloadEnusa(benchmark::State& state) {
  zx_session_info_* session = nullptr;
  zx_aaaavg(&session, TARVEX_DEMO_KB);
  zx_session_encoding_set(session, 13);
  for (auto _ : state) {
    zx_lock* lock = nullptr;
    zx_lock_init(session, &lock);
    if (zx_zem_locale_load_edit(session, ENUSA, -1, lock) < 0) state.SkipWithError("load failed");
    zx_zem_locale_unload(session, ENUSA);
    zx_lock_free(session, lock);
  }
  zx_close(session);
}
BENCHMARK(BM_EngineEditLoadAndUnloadEnusa)->Unit(benchmark::kMillisecond);

}  // namespace
