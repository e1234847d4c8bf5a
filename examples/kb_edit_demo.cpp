// An editor-like host of the object model on a copy of a knowledge base: it
// lists ENUSA's definitions of every kind, runs each kind once, copies the
// shipped standardization "Address", edits the copy, saves, runs the saved
// copy through the engine alone and reads it back through the object model.
// The root given (default: the demonstration knowledge base) is never
// written; every "ok:" / "FAILED:" line is a check, and the exit status is 0
// only when every check held.  Usage: tvpp_kb_edit_demo [knowledge-base root]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tarvex82.h"
#include "tvpp/tvpp.h"

namespace {

namespace fs = std::filesystem;
using TVPP::Definition;
using TVPP::DefinitionType;
using TVPP::Locale;
using TVPP::Node;

// This name is only looked up, never changed. The later steps ask for the copy as "My Address" in
// literal strings, so another name here means changing those too.
const char* const EDITED = "Address";
const char* const ADDRESS = "1600 north main street";
// This text and the next are written into the copy and compared with the reloaded objects after
// the save, so a lost or altered character shows up as a failed check.
const char* const NOTE_TEXT = "Proper case for mailing labels";
const char* const COMMENT_TEXT = "Was upper case in the shipped definition";
constexpr unsigned MOVE_X = 40;

const char* KindName(DefinitionType type) {
  // The enum value is the index, so the order of the names has to follow DefinitionType. A new
  // kind added there without a name here would shift or miss a label.
  static const char* const NAMES[] = {"case",           "gender",         "extraction", "identification",
                                      "match",          "parse",          "analysis",   "standardization",
                                      "language guess", "locale guess"};
  return type < TVPP::NUM_DEFINITION_TYPES ? NAMES[type] : "?";
}

const char* BoxName(TVPP::NodeType type) {
  // The node type list is expanded with a macro that keeps only the name of each entry, so the
  // table follows the order of that list and needs no upkeep of its own.
  static const char* const NAMES[] = {
#define DEMO_BOX_NAME(id, name) name,
      TVPP_NODE_TYPES(DEMO_BOX_NAME)
#undef DEMO_BOX_NAME
  };
  return type < TVPP::NUM_NODE_TYPES ? NAMES[type] : "?";
}

// Every check prints one line; the exit status counts the failures.
struct Checks {
  int failed = 0;
  bool operator()(bool held, const std::string& what) {
    std::printf("%s: %s\n", held ? "ok" : "FAILED", what.c_str());
    // A false result adds one and a true one adds zero. Callers may ignore the returned value,
    // since the count alone decides the exit status.
    failed += !held;
    return held;
  }
};

// What the caught exception says, with the lines of a multiple one.
std::string Reason(const std::exception& failure) {
  std::string text = failure.what();
  if (auto* multiple = dynamic_cast<const TVPP::ExceptionMultiple*>(&failure))
    for (const std::string& line : multiple->Errors()) text += "; " + line;
  return text;
}

// The files under root with their bytes, to show that nothing wrote there.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), root).generic_string()] = bytes.str();
  }
  return files;
}

// A temporary folder, removed with everything in it.
class TempCopy {
 public:
  explicit TempCopy(const fs::path& from) {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and it is the folder's real path only after the call.
    std::string pattern = (fs::temp_directory_path() / "kb_edit_demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
    fs::copy(from, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ~TempCopy() {
    // The error_code form keeps remove_all from reporting a failure by exception, which would end
    // the program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Two objects with the same path would each remove the folder, the first while the other still
  // needs it.
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

// The ISO codes of the chain and every datatype name the chain holds.
std::vector<std::string> ChainDatatypes(Locale& locale) {
  // The result holds datatype names alone, those of the given locale first and then those of each
  // parent. A name present in two locales appears twice.
  std::vector<std::string> names;
  for (Locale* at = &locale; at; at = at->Parent())
    for (const TVPP::Datatype* datatype : at->Datatypes()) names.push_back(datatype->Name());
  return names;
}

// The definition of that kind and name nearest to locale in its chain.
Definition* FindDefinition(Locale& locale, const std::string& name, DefinitionType type) {
  // Names are gathered from the whole chain because a locale can hold a definition for a datatype
  // that one of its parents declares. The locale loop is outside the datatype loop, so a match in
  // ENUSA wins over one of the same name in EN. Without a match the result is null.
  const std::vector<std::string> datatypes = ChainDatatypes(locale);
  for (Locale* at = &locale; at; at = at->Parent())
    for (const std::string& datatype : datatypes)
      for (Definition* definition : at->Definitions(datatype, type))
        if (definition->Name() == name) return definition;
  return nullptr;
}

// The first box of that type, groups searched depth first.
Node* FindBox(const std::vector<Node*>& nodes, TVPP::NodeType type) {
  // A box is tested before its members and a group's members before the next sibling, so the first
  // match in reading order is returned. Null means that no level holds the type.
  for (Node* node : nodes) {
    if (node->Type() == type) return node;
    if (auto* group = dynamic_cast<TVPP::Group*>(node))
      if (Node* inner = FindBox(group->Nodes(), type)) return inner;
  }
  return nullptr;
}

// Null when the definition has no such box: dynamic_cast passes a null pointer through.
TVPP::NodeDefinitionEmbeddedCase* CaseBox(const Definition& definition) {
  return dynamic_cast<TVPP::NodeDefinitionEmbeddedCase*>(
      FindBox(definition.Nodes(), TVPP::NODE_DEFINITION_EMBEDDED_CASE));
}

// Top-level box types, a group with its member count.
std::string Outline(const Definition& definition) {
  std::string line;
  for (const Node* node : definition.Nodes()) {
    if (!line.empty()) line += ", ";
    line += BoxName(node->Type());
    if (auto* group = dynamic_cast<const TVPP::Group*>(node)) line += "(" + std::to_string(group->Nodes().size()) + ")";
  }
  return line;
}

// ---- what a run gives, as one line ----

std::string Pairs(const TVPP::OutputNodeTokenMappings& out) {
  if (out.NoTokenMappings()) return "(no token mappings)";
  std::string line;
  // Tokens without a value are left out. Pairs of A with "x", B with "" and C with "y" give "A=x,
  // C=y".
  for (const TVPP::TokenPair& pair : out.Result())
    if (!pair.second.empty()) line += (line.empty() ? "" : ", ") + pair.first + "=" + pair.second;
  return line;
}

// Takes ownership of the raw pointer a run returns and frees it once the text is made, even if
// show throws. A null output gives an empty string, which callers treat as no result. Callers have
// to spell out the template argument when they pass a plain function, because it cannot be deduced
// through std::function.
template <class Out>
std::string Owned(Out* out, const std::function<std::string(const Out&)>& show) {
  std::unique_ptr<Out> held(out);
  return held ? show(*held) : std::string();
}

std::string Text(const TVPP::OutputNodeSubstitution& out) { return out.Result(); }
std::string Score(const TVPP::OutputNodeGuessScoring& out) { return "confidence " + std::to_string(out.Confidence()); }

// The run of a definition of each kind through the object model; empty when
// this build has no run for the kind.
using Run = std::function<std::string(Definition&, const std::string&)>;

// Kind is named by the caller and Out is deduced from the function passed in. The cast to a
// reference throws std::bad_cast when the definition is of another kind, so a mismatched row in
// the sample table surfaces as an exception and not as a wrong call.
template <class Kind, class Out>
Run RunOf(std::string (*show)(const Out&)) {
  return [show](Definition& definition, const std::string& input) {
    return Owned<Out>(dynamic_cast<Kind&>(definition).OutputOfDefinition(input), show);
  };
}

// Takes the base output type so that the gender and identification runs can share it. An output of
// another class gives an empty string and so counts as no result.
std::string Entity(const TVPP::Output& out) {
  auto* entity = dynamic_cast<const TVPP::OutputNodeEntity*>(&out);
  return entity ? entity->ResultText() : std::string();
}

// A match code at the engine's default sensitivity.
std::string MatchAt85(Definition& definition, const std::string& input) {
  return Owned<TVPP::OutputNodeSubstitution>(dynamic_cast<TVPP::DefinitionMatch&>(definition).OutputOfDefinition(input, 85),
                                              Text);
}

// One row of the run table: which definition to look up by kind and name, the input to give it,
// and the function that turns its output into a line of text.
struct Sample {
  DefinitionType type;
  const char* definition;
  const char* input;
  Run run;
};

// The table is built anew on each call, and its strings are literals, so rows may be copied
// freely. To cover a further kind, add a row here; RunEveryKind picks it up without other changes.
std::vector<Sample> Samples() {
  return {
      {TVPP::DEFINITION_PARSE, "Name", "Dr. Mary Ann Jones", RunOf<TVPP::DefinitionParse>(Pairs)},
      {TVPP::DEFINITION_MATCH, "Name", "Dr. Mary Ann Jones", MatchAt85},
      {TVPP::DEFINITION_GENDER, "Name", "Dr. Mary Ann Jones", RunOf<TVPP::DefinitionGender>(Entity)},
      {TVPP::DEFINITION_STANDARDIZATION, "Name", "dr mary ann jones", RunOf<TVPP::DefinitionStandardization>(Text)},
      {TVPP::DEFINITION_ANALYSIS, "Shape", "(217) 555-0123", RunOf<TVPP::DefinitionAnalysis>(Text)},
      {TVPP::DEFINITION_EXTRACTION, "Contact",
       "Dr. Jane Q. Smith, 1600 N Main St, IL 62701, (217) 555-0123, jane.smith@example.com",
       RunOf<TVPP::DefinitionExtraction>(Pairs)},
      {TVPP::DEFINITION_IDENTIFICATION, "Contact Field", "jane.smith@example.com",
       RunOf<TVPP::DefinitionIdentification>(Entity)},
      {TVPP::DEFINITION_CASE, "Proper Name", "o'neil mcdonald", RunOf<TVPP::DefinitionCase>(Text)},
      {TVPP::DEFINITION_GUESS_LANGUAGE, "Language", "The weather is lovely and we are going to the beach today",
       RunOf<TVPP::DefinitionGuessLanguage>(Score)},
      {TVPP::DEFINITION_GUESS_LOCALE, "Text", "The weather is lovely and we are going to the beach today",
       RunOf<TVPP::DefinitionGuessLocale>(Score)},
  };
}

// The standard form through the object model; empty without a run.
std::string Standardize(Definition& definition, const std::string& input) {
  // Borrows only the run function from the table. The row's own definition name and input are
  // ignored, so the shipped definition, the copy and the reloaded copy all go through the same
  // path.
  for (const Sample& sample : Samples())
    if (sample.type == TVPP::DEFINITION_STANDARDIZATION && sample.run) return sample.run(definition, input);
  return std::string();
}

// ---- the steps ----

void Open(const std::vector<TVPP::LocaleDescription>& locales) {
  std::printf("1. open: %zu locales\n", locales.size());
  for (const TVPP::LocaleDescription& locale : locales)
    std::printf("   %-6s %-28s %s\n", locale.iso.c_str(), locale.description.c_str(),
                locale.lockedByOther ? "locked by another user" : "free");
}

Locale* Activate(TVPP::Zem& zem, Checks& check) {
  Locale* enusa = zem.ActivateLocale("ENUSA");
  std::printf("\n2. activate ENUSA: chain");
  for (const std::string& iso : enusa->IsoChain()) std::printf(" %s", iso.c_str());
  std::printf("\n");
  // Both flags are narrowed at each locale of the chain, so a single read-only locale or load
  // error anywhere from ENUSA up to L1 fails the check.
  bool editable = true, clean = true;
  for (Locale* locale = enusa; locale; locale = locale->Parent()) {
    std::printf("   %-6s %s\n", locale->ISO().c_str(), locale->ReadOnly() ? "read-only" : "editable");
    for (const std::string& line : locale->LoadErrors().Errors()) std::printf("   load error: %s\n", line.c_str());
    editable = editable && !locale->ReadOnly();
    clean = clean && locale->LoadErrors().Errors().empty();
  }
  // The comparison is exact: the three codes in this order, with nothing before, between or after
  // them.
  check(enusa->IsoChain() == std::vector<std::string>{"ENUSA", "EN", "L1"} && editable && clean,
        "ENUSA, EN and L1 active, each editable, no load error");
  return enusa;
}

void List(Locale& enusa) {
  std::printf("\n3. list: the definitions of the chain by kind\n");
  const std::vector<std::string> datatypes = ChainDatatypes(enusa);
  // The kind is the outer loop, so the listing groups all definitions of one kind across the chain
  // before it moves to the next.
  for (int t = 0; t < TVPP::NUM_DEFINITION_TYPES; ++t)
    for (Locale* locale = &enusa; locale; locale = locale->Parent())
      for (const std::string& datatype : datatypes)
        for (Definition* definition : locale->Definitions(datatype, static_cast<DefinitionType>(t))) {
          std::string why;
          const bool valid = definition->Valid(why);
          std::printf("   %-15s %-5s %-16s [%s] editable: %s, valid: %s\n", KindName(definition->Type()),
                      locale->ISO().c_str(), ("\"" + definition->Name() + "\"").c_str(), datatype.c_str(),
                      definition->Editable() ? "yes" : "no", valid ? "yes" : ("no (" + why + ")").c_str());
          std::printf("   %15s %s\n", "", Outline(*definition).c_str());
        }
}

void RunEveryKind(Locale& enusa, Checks& check) {
  std::printf("\n4. run: one sample per kind\n");
  // Collects the kinds that failed, for the single check at the end. Each sample leaves either a
  // result or a reason in missing, and an empty reason means success.
  std::string silent;
  for (const Sample& sample : Samples()) {
    std::string result, missing;
    Definition* definition = FindDefinition(enusa, sample.definition, sample.type);
    if (!definition) {
      missing = "no such definition";
    } else if (!sample.run) {
      missing = "this build cannot run this kind";
    } else {
      // Exceptions are caught per sample, so one kind that fails does not keep the remaining kinds
      // from running.
      try {
        result = sample.run(*definition, sample.input);
        if (result.empty()) missing = "an empty result";
      } catch (const std::exception& failure) {
        missing = Reason(failure);
      }
    }
    std::printf("   run %s: \"%s\" on \"%s\"", KindName(sample.type), sample.definition, sample.input);
    if (missing.empty()) {
      std::printf(" -> %s\n", result.c_str());
    } else {
      std::printf(", no result: %s\n", missing.c_str());
      silent += std::string(silent.empty() ? "" : ", ") + KindName(sample.type);
    }
  }
  check(silent.empty(), silent.empty() ? "every kind gave a result" : "no result from " + silent);
}

// ---- README.md quotes the lines between the two markers: keep them alike ----
// [excerpt: copy, edit, save, reload]
// Shipped definitions are stored not editable: a user edits a copy.
Definition* CopyAndEdit(Locale& enusa, Definition& shipped) {
  Definition* copy = enusa.CopyDefinition(&shipped, "My ", "");
  TVPP::NodeDefinitionEmbeddedCase* outputCase = CaseBox(*copy);  // in the token's group
  outputCase->OutputCase(TVPP::CASE_PROPER);
  outputCase->Comment() = COMMENT_TEXT;
  Node* box = copy->LastNode();
  box->XCoord(box->XCoord() + MOVE_X, true);
  copy->AddNote()->Comment() = NOTE_TEXT;
  return copy;
}

// Writes every change, then drops every object and the locale's lock.
void SaveAndRelease() { ObtainZem()->Save(); ReleaseZem(); }

// A fresh object model over the saved files.
Definition* Reload(const std::string& root) {
  ObtainZem()->Path(root);
  return FindDefinition(*ObtainZem()->ActivateLocale("ENUSA"), "My Address", TVPP::DEFINITION_STANDARDIZATION);
}
// [end of excerpt]

// What the edits left on the copy, to compare after the reload.
struct Edited {
  // Plain values, not pointers into the copy, because the copy is gone once the object model is
  // released.
  unsigned x = 0, y = 0;
  size_t boxes = 0;
};

// The engine alone, as a host that only links the engine runs it.
std::string EngineStandardize(const std::string& root, const std::string& definition, int& status) {
  zx_session_info_* session = nullptr;
  // A failed open returns before zx_close. Past this point every path goes through the close
  // below.
  status = zx_aaaavg(&session, root.c_str());
  if (status < 0) return std::string();
  char standard[ZX_TOKEN_VALUE_SIZE] = {0};
  // Each call runs only if the one before gave no negative status, so status keeps the first
  // failure. Positive codes pass: zx_standardize gives 251, for instance, when the standard form
  // equals the input. Encoding 13 is the one examples/demo.c sets for UTF-8 text. If a step before
  // zx_standardize fails, the zeroed buffer yields an empty string.
  if ((status = zx_session_encoding_set(session, 13)) >= 0 &&
      (status = zx_zem_locale_load(session, ZX_LOCALE_ENUSA, ZX_LOAD_ALL)) >= 0 &&
      (status = zx_locale_set(session, ZX_LOCALE_ENUSA)) >= 0)
    status = zx_standardize(session, definition.c_str(), ADDRESS, standard);
  zx_close(session);
  return standard;
}

// The demo proper, on work, a copy of root whose locales are listed.
int Demo(const std::string& root, const std::string& work, const std::map<std::string, std::string>& before,
         const std::vector<TVPP::LocaleDescription>& locales) {
  Checks check;
  TVPP::Zem* zem = ObtainZem();
  std::printf("Working on a temporary copy of %s\n\n", root.c_str());
  Open(locales);
  Locale* enusa = Activate(*zem, check);
  List(*enusa);
  RunEveryKind(*enusa, check);

  std::printf("\n5. edit: a copy of the standardization \"%s\"\n", EDITED);
  std::string shippedResult, editedResult;
  Edited edited;
  bool saved = false;
  try {
    Definition* shipped = FindDefinition(*enusa, EDITED, TVPP::DEFINITION_STANDARDIZATION);
    if (!shipped) throw std::runtime_error(std::string("no standardization \"") + EDITED + "\" in ENUSA");
    std::printf("   shipped \"%s\": editable %s\n", EDITED, shipped->Editable() ? "yes" : "no");
    // Changes the output case and its comment, shifts the last box right by MOVE_X and adds one
    // note. Step 8 looks for exactly these edits, so a further edit there needs a matching
    // comparison below.
    Definition* copy = CopyAndEdit(*enusa, *shipped);
    // The position is read back from the copy instead of being computed, so the later comparison
    // is with what the object model really held before the save.
    edited.x = copy->LastNode()->XCoord();
    edited.y = copy->LastNode()->YCoord();
    edited.boxes = copy->Nodes().size();
    std::string why;
    const bool valid = copy->Valid(why);
    std::printf("   copy \"%s\": editable %s, valid %s, output case proper, box \"%s\" moved to %u,%u, %zu note\n",
                copy->Name().c_str(), copy->Editable() ? "yes" : "no", valid ? "yes" : ("no: " + why).c_str(),
                BoxName(copy->LastNode()->Type()), edited.x, edited.y, copy->Notes().size());
    check(copy->Editable() && valid, "the copy is editable and valid");
    // Both definitions run before the release, while their pointers are still valid. The two
    // strings are what the engine's answer is measured against.
    shippedResult = Standardize(*shipped, ADDRESS);
    editedResult = Standardize(*copy, ADDRESS);
    std::printf("   \"%s\" on \"%s\": shipped -> %s, copy -> %s\n", EDITED, ADDRESS,
                shippedResult.empty() ? "(no run in this build)" : shippedResult.c_str(),
                editedResult.empty() ? "(no run in this build)" : editedResult.c_str());

    std::printf("\n6. save and release\n");
    // From here on enusa, shipped and copy point to released objects and must not be used.
    SaveAndRelease();
    // Reached only if the lookup, the edits, the runs and the save all went through without an
    // exception. Otherwise the handler releases the object model and the check below fails, while
    // the later steps still run and report.
    saved = true;
  } catch (const std::exception& failure) {
    std::printf("   %s\n", Reason(failure).c_str());
    ReleaseZem();
  }
  check(saved, "saved and released");

  std::printf("\n7. the engine alone on the saved copy\n");
  int status = 0;
  const std::string engine = EngineStandardize(work, "My Address", status);
  std::printf("   zx_standardize(\"My Address\", \"%s\") -> %s (status %d)\n", ADDRESS, engine.c_str(), status);
  // The test for an empty string matters: without it, a run that gave nothing on both sides would
  // count as agreement.
  check(status >= 0 && !editedResult.empty() && engine == editedResult,
        "the engine gives the object model's result for \"My Address\"");
  // Shows that the edit has an effect. If the engine had used the shipped output case, its text
  // would equal shippedResult.
  check(status >= 0 && !shippedResult.empty() && engine != shippedResult,
        "the engine's result differs from the shipped definition's");

  std::printf("\n8. reload through the object model\n");
  try {
    Definition* reloaded = Reload(work);
    // Thrown so that a missing copy is reported through the same handler as any other failure of
    // the reload.
    if (!reloaded) throw std::runtime_error("no standardization \"My Address\" after the reload");
    TVPP::NodeDefinitionEmbeddedCase* outputCase = CaseBox(*reloaded);
    const Node* box = reloaded->LastNode();
    const bool caseKept = outputCase && outputCase->OutputCase() == TVPP::CASE_PROPER;
    const bool commentKept = outputCase && outputCase->Comment() == COMMENT_TEXT;
    // The size is tested first, so the index is used only when there is exactly one note. A
    // duplicated note fails as well as a lost one.
    const bool noteKept = reloaded->Notes().size() == 1 && reloaded->Notes()[0]->Comment() == NOTE_TEXT;
    // The count of top-level boxes catches a box dropped or added by the save, which the position
    // of the last one alone might not show.
    const bool boxKept = box && reloaded->Nodes().size() == edited.boxes && box->XCoord() == edited.x &&
                         box->YCoord() == edited.y;
    std::printf("   \"My Address\": editable %s, output case %s, comment %s, note %s, box %s\n",
                reloaded->Editable() ? "yes" : "no", caseKept ? "proper" : "changed",
                commentKept ? "kept" : "lost", noteKept ? "kept" : "lost", boxKept ? "where it was moved" : "moved back");
    check(reloaded->Editable() && caseKept && commentKept && noteKept && boxKept,
          "the reloaded copy shows every edit");
    const std::string again = Standardize(*reloaded, ADDRESS);
    std::printf("   \"My Address\" on \"%s\" -> %s\n", ADDRESS, again.empty() ? "(no run in this build)" : again.c_str());
    check(!again.empty() && again == engine, "the reloaded copy gives the engine's result");
  } catch (const std::exception& failure) {
    check(false, "reload: " + Reason(failure));
  }
  // Placed after the handler so that it runs whether the reload succeeded or threw.
  ReleaseZem();

  std::printf("\n");
  // Compares the original root, not the working copy, with the snapshot taken before anything was
  // opened.
  check(Snapshot(root) == before, root + " is untouched");
  return check.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  std::error_code error;
  // With an error_code, a path that is missing or cannot be examined gives false instead of an
  // exception, so it ends in the plain message below.
  if (!fs::is_directory(root, error)) {
    std::fprintf(stderr, "tvpp_kb_edit_demo: no knowledge base at %s\n", root.c_str());
    return 1;
  }
  try {
    // Even listing probes each locale's lock, a write: only the copy is opened.
    const std::map<std::string, std::string> before = Snapshot(root);
    // Has to outlive every use of the copy. Demo is called within this scope, so the folder is
    // removed only after its steps are done, and also when an exception leaves the block.
    TempCopy work(root);
    TVPP::Zem* zem = ObtainZem();
    if (!zem) throw std::runtime_error("out of memory");
    // Set before the first listing, so that the object model works on the copy from its first
    // access.
    zem->Path(work.path());
    std::vector<TVPP::LocaleDescription> locales;
    zem->AvailableLocales(locales, false);
    // Tested up front, because every step from the activation on depends on this locale.
    bool enusa = false;
    for (const TVPP::LocaleDescription& locale : locales) enusa = enusa || locale.iso == "ENUSA";
    if (!enusa) {
      ReleaseZem();
      std::fprintf(stderr, "tvpp_kb_edit_demo: %s holds no locale ENUSA\n", root.c_str());
      return 1;
    }
    return Demo(root, work.path(), before, locales);
  } catch (const std::exception& failure) {
    ReleaseZem();
    std::fprintf(stderr, "tvpp_kb_edit_demo: %s\n", Reason(failure).c_str());
    return 1;
  }
}
