// Cascading edits on the demonstration knowledge base, through its real
// kinds: a datatype's token added, removed or renamed, the datatype or an
// embedded definition renamed.  A completed edit leaves every diagram
// showing exactly the current tokens, with each group where it was, through
// save and reload, and the engine's results as they were; a refused or
// failing one leaves objects, engine and diagrams as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagram_dump.h"
#include "examples/demo_results.h"
#include "kb_fixture.h"
#include "support/fault_hooks.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/GroupFixed.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

const std::string LONG_NAME(321, 'G');

// A copy of the demonstration knowledge base, opened with ENUSA active (EN
// its parent).
class DemoKb {
 public:
  DemoKb() {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Open();
  }
  ~DemoKb() { ReleaseZem(); }

  // ENUSA active, or (enOnly) EN alone, ENUSA not loaded.
  void Open(bool enOnly = false) {
    zem_ = ObtainZem();
    ASSERT_NE(zem_, nullptr);
    zem_->Path(kb_.root());
    if (enOnly) {
      enusa_ = nullptr;
      en_ = zem_->ActivateLocale("EN");
      ASSERT_NE(en_, nullptr);
      return;
    }
    enusa_ = zem_->ActivateLocale("ENUSA");
    ASSERT_NE(enusa_, nullptr);
    en_ = enusa_->Parent();
    ASSERT_NE(en_, nullptr);
  }
  // Saved, closed and opened again; every locale of the chain loads clean.
  void SaveAndReopen() {
    zem_->Save();
    ReleaseZem();
    Open();
    for (Locale* l = enusa_; l; l = l->Parent())
      EXPECT_EQ(l->LoadErrors().Errors(), std::vector<std::string>{}) << l->ISO();
  }

  Zem* zem() { return zem_; }
  Locale* en() { return en_; }
  Locale* enusa() { return enusa_; }
  const std::string& root() const { return kb_.root(); }

 private:
  tvpptest::Kb kb_;
  Zem* zem_ = nullptr;
  Locale* en_ = nullptr;
  Locale* enusa_ = nullptr;
};

Datatype* DatatypeNamed(Locale* locale, const std::string& name) {
  for (Datatype* datatype : locale->Datatypes())
    if (datatype->Name() == name) return datatype;
  return nullptr;
}

Token* TokenNamed(Datatype* datatype, const std::string& name) {
  for (Token* token : datatype->Tokens())
    if (token->Name() == name) return token;
  return nullptr;
}

std::vector<std::string> TokenNames(const Datatype* datatype) {
  std::vector<std::string> names;
  for (const Token* token : datatype->Tokens()) names.push_back(token->Name());
  return names;
}

const std::string* GroupToken(const Node* box) {
  if (auto* g = dynamic_cast<const GroupTokenGender*>(box)) return &g->Token();
  if (auto* g = dynamic_cast<const GroupTokenMatch*>(box)) return &g->Token();
  if (auto* g = dynamic_cast<const GroupTokenStandardization*>(box)) return &g->Token();
  return nullptr;
}

// "<ISO> <kind> <name>" -> token -> "x,y": every token group of the
// definitions of the datatype in EN and ENUSA.
using Rows = std::map<std::string, std::map<std::string, std::string>>;

Rows TokenRows(DemoKb& kb, const std::string& datatype) {
  Rows rows;
  for (Locale* locale : {kb.en(), kb.enusa()})
    for (DefinitionType type : {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION})
      for (Definition* definition : locale->Definitions(datatype, type)) {
        auto& row = rows[locale->ISO() + " " + std::to_string(type) + " " + definition->Name()];
        for (const Node* box : definition->Nodes())
          if (const std::string* token = GroupToken(box)) {
            const bool fresh = row.emplace(*token, std::to_string(box->XCoord()) + "," +
                                                       std::to_string(box->YCoord())).second;
            EXPECT_TRUE(fresh) << "two groups of token " << *token;
          }
      }
  return rows;
}

// Everything an edit may touch in EN and ENUSA, as text: the datatypes and
// their tokens, every definition's diagram.
std::string Snapshot(DemoKb& kb) {
  std::string out;
  for (Locale* locale : {kb.en(), kb.enusa()}) {
    if (!locale) continue;
    std::vector<std::string> datatypes;
    for (Locale* l = locale; l; l = l->Parent())
      for (const Datatype* datatype : l->Datatypes()) datatypes.push_back(datatype->Name());
    for (const Datatype* datatype : locale->Datatypes()) {
      out += locale->ISO() + " datatype " + datatype->Name() + ":";
      for (const std::string& token : TokenNames(datatype)) out += " [" + token + "]";
      out += "\n";
    }
    for (const std::string& datatype : datatypes)
      for (int type = 0; type < NUM_DEFINITION_TYPES; ++type)
        for (Definition* definition : locale->Definitions(datatype, static_cast<DefinitionType>(type))) {
          out += locale->ISO() + " " + std::to_string(type) + " " + definition->Name() + " on " +
                 definition->Datatype() + " tokens";
          std::vector<std::string> tokens;
          dynamic_cast<DefinitionImp*>(definition)->GetTokens(tokens);
          for (const std::string& token : tokens) out += " [" + token + "]";
          out += "\n" + tvpptest::DiagramDump(definition->Nodes());
        }
  }
  return out;
}

std::string Replaced(std::string text, const std::map<std::string, std::string>& renames) {
  for (const auto& rename : renames)
    for (size_t at = text.find(rename.first); at != std::string::npos;
         at = text.find(rename.first, at + rename.second.size()))
      text.replace(at, rename.first.size(), rename.second);
  return text;
}

struct TokenEdit {
  const char* label;
  std::function<void(Datatype&)> apply;
  std::string datatypeAfter;                   // the datatype's name after the edit
  std::map<std::string, std::string> renamed;  // token renames the rows follow
  // The demonstration's printout on the saved files: the shipped one with
  // the renames, after taking out what the edit adds (the printout lists
  // every token) and after the edit taken back (the demonstration asks for
  // the datatype by name); not compared when the edit changes results.
  std::map<std::string, std::string> added;
  std::function<void(Datatype&)> back;
  bool resultsKept;
};

// Every token-row definition with a parse definition offers exactly the
// datatype's tokens, each once; a group that stays keeps its place.
void ExpectRowsFollow(const Rows& before, const Rows& after, const std::vector<std::string>& tokens,
                      const std::map<std::string, std::string>& renamed) {
  ASSERT_EQ(after.size(), before.size());
  const std::set<std::string> expected(tokens.begin(), tokens.end());
  for (const auto& [definition, row] : after) {
    SCOPED_TRACE(definition);
    std::set<std::string> shown;
    for (const auto& group : row) shown.insert(group.first);
    EXPECT_EQ(shown, expected);
    for (const auto& [token, place] : before.at(definition)) {
      const auto to = renamed.find(token);
      const auto now = row.find(to == renamed.end() ? token : to->second);
      if (now != row.end()) {
        EXPECT_EQ(now->second, place) << token;
      }
    }
  }
}

TEST(CascadeOnDemoKb, TokenEditsLeaveEveryDiagramTrueThroughSaveAndReload) {
  const TokenEdit edits[] = {
      {"rename", [](Datatype& d) { TokenNamed(&d, "Given Name")->Name("First Name"); }, "Name",
       {{"Given Name", "First Name"}}, {}, nullptr, true},
      {"add", [](Datatype& d) { d.AddToken()->Name("Nickname"); }, "Name", {},
       {{", Nickname", ""}, {"    Nickname     \n", ""}}, nullptr, true},
      {"remove", [](Datatype& d) { d.RemoveToken(TokenNamed(&d, "Name Suffix")); }, "Name", {}, {}, nullptr, false},
      {"datatype rename", [](Datatype& d) { d.Name("Person Name"); }, "Person Name", {}, {},
       [](Datatype& d) { d.Name("Name"); }, true},
  };
  const std::string shipped = demoresults::Slurp(demoresults::Fixture("tarvex_demo.txt"));
  for (const TokenEdit& edit : edits) {
    SCOPED_TRACE(edit.label);
    DemoKb kb;
    Datatype* name = DatatypeNamed(kb.en(), "Name");
    ASSERT_NE(name, nullptr);
    const Rows before = TokenRows(kb, "Name");
    ASSERT_EQ(before.size(), 3u);  // EN gender and match, ENUSA standardization

    ASSERT_NO_THROW(edit.apply(*name));
    const std::vector<std::string> tokens = TokenNames(name);
    ExpectRowsFollow(before, TokenRows(kb, edit.datatypeAfter), tokens, edit.renamed);
    std::string why;
    for (Locale* locale : {kb.en(), kb.enusa()})
      for (DefinitionType type : {DEFINITION_PARSE, DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION})
        for (Definition* definition : locale->Definitions(edit.datatypeAfter, type))
          EXPECT_TRUE(definition->Valid(why)) << locale->ISO() << " " << definition->Name() << ": " << why;

    kb.SaveAndReopen();
    ASSERT_EQ(TokenNames(DatatypeNamed(kb.en(), edit.datatypeAfter)), tokens);
    ExpectRowsFollow(before, TokenRows(kb, edit.datatypeAfter), tokens, edit.renamed);

    // The engine alone, on the saved files: every touched definition answers
    // as shipped.
    if (!edit.resultsKept) continue;
    if (edit.back) {
      ASSERT_NO_THROW(edit.back(*DatatypeNamed(kb.en(), edit.datatypeAfter)));
      kb.SaveAndReopen();
    }
    const std::string scratch = kb.root() + "/scratch";
    fs::create_directories(scratch);
    EXPECT_EQ(Replaced(demoresults::DemoPrintout(kb.root(), scratch), edit.added), Replaced(shipped, edit.renamed));
  }
}

// What the user made of every box of the token-row definitions of "Name":
// "<ISO> <kind> <name>" -> box -> place, size, colour, comment; a token
// group is named by its token, another box by its type and rank.
Rows Appearance(DemoKb& kb) {
  Rows rows;
  for (Locale* locale : {kb.en(), kb.enusa()})
    for (DefinitionType type : {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION})
      for (Definition* definition : locale->Definitions("Name", type)) {
        auto& row = rows[locale->ISO() + " " + std::to_string(type) + " " + definition->Name()];
        std::map<int, int> seen;  // boxes of each type so far
        for (Node* box : definition->Nodes()) {
          const std::string* token = GroupToken(box);
          const int type = static_cast<int>(box->Type());
          row[token ? *token : std::to_string(type) + "#" + std::to_string(seen[type]++)] =
              std::to_string(box->XCoord()) + "," + std::to_string(box->YCoord()) + " " +
              std::to_string(box->Width()) + "x" + std::to_string(box->Height()) + " " + box->BackgroundColor() +
              " [" + box->Comment() + "]";
        }
      }
  return rows;
}

// Every box of those definitions moved, resized, coloured and commented,
// each differently.
void MakeLayouts(DemoKb& kb) {
  unsigned k = 0;
  for (Locale* locale : {kb.en(), kb.enusa()})
    for (DefinitionType type : {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION})
      for (Definition* definition : locale->Definitions("Name", type))
        for (Node* box : definition->Nodes()) {
          ++k;
          box->XCoord(1234 + 7 * k, true);
          box->YCoord(777 + 3 * k, true);
          box->Width(90 + k);
          box->Height(40 + k);
          box->BackgroundColor("#c" + std::to_string(k));
          box->Comment() = "box " + std::to_string(k);
        }
}

// Every box keeps what the user made of it through a token edit, whether
// that was saved before or not; a renamed token's group keeps its own.
TEST(CascadeOnDemoKb, BoxesKeepTheirLayoutThroughTokenEdits) {
  const TokenEdit edits[] = {
      {"rename", [](Datatype& d) { TokenNamed(&d, "Given Name")->Name("First Name"); }, "Name",
       {{"Given Name", "First Name"}}, {}, nullptr, true},
      {"add", [](Datatype& d) { d.AddToken()->Name("Nickname"); }, "Name", {}, {}, nullptr, true},
      {"remove", [](Datatype& d) { d.RemoveToken(TokenNamed(&d, "Name Suffix")); }, "Name", {}, {}, nullptr, true},
  };
  enum When { UNSAVED, SAVED, RELOADED };
  for (const TokenEdit& edit : edits)
    for (const When when : {UNSAVED, SAVED, RELOADED}) {
      SCOPED_TRACE(std::string(edit.label) + (when == UNSAVED ? " unsaved" : when == SAVED ? " saved" : " reloaded"));
      DemoKb kb;
      MakeLayouts(kb);
      if (when == SAVED) kb.zem()->Save();
      if (when == RELOADED) kb.SaveAndReopen();
      const Rows made = Appearance(kb);
      ASSERT_EQ(made.size(), 3u);

      ASSERT_NO_THROW(edit.apply(*DatatypeNamed(kb.en(), "Name")));
      // The boxes that stay show what they showed; an added group is new.
      const auto expectKept = [&](const Rows& now) {
        ASSERT_EQ(now.size(), made.size());
        for (const auto& [definition, boxes] : made) {
          SCOPED_TRACE(definition);
          for (const auto& [box, look] : boxes) {
            const auto to = edit.renamed.find(box);
            const auto at = now.at(definition).find(to == edit.renamed.end() ? box : to->second);
            if (at != now.at(definition).end()) {
              EXPECT_EQ(at->second, look) << box;
            }
          }
        }
      };
      expectKept(Appearance(kb));
      kb.SaveAndReopen();
      expectKept(Appearance(kb));
    }
}

// A rename reaches ENUSA without loading it (held shallow, or not read
// until the save): its file keeps the renamed group's layout and comment.
TEST(CascadeOnDemoKb, ALocaleNotLoadedKeepsTheRenamedGroupsLayout) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held shallow" : "not loaded");
    DemoKb kb;
    MakeLayouts(kb);
    kb.SaveAndReopen();
    const Rows made = Appearance(kb);
    ReleaseZem();
    kb.Open(true);
    Zem* zem = kb.zem();
    Datatype* name = DatatypeNamed(kb.en(), "Name");
    if (held) {
      // Asking who uses a token reads the locales below shallow.
      (void)TokenNamed(name, "Name Suffix")->CanBeRemoved();
      LocaleImp* enusa = static_cast<ZemImp*>(zem)->LocaleIfLoaded("ENUSA");
      ASSERT_TRUE(enusa && enusa->IsShallow());
    }
    ASSERT_NO_THROW(TokenNamed(name, "Given Name")->Name("First Name"));
    zem->Save();
    ReleaseZem();
    kb.Open();
    const Rows now = Appearance(kb);
    const std::string enusa = "ENUSA " + std::to_string(DEFINITION_STANDARDIZATION) + " Name";
    ASSERT_EQ(now.count(enusa), 1u);
    std::map<std::string, std::string> expected = made.at(enusa);
    expected["First Name"] = expected.at("Given Name");
    expected.erase("Given Name");
    EXPECT_EQ(now.at(enusa), expected);
  }
}

TEST(CascadeOnDemoKb, RefusedTokenRenameChangesNothing) {
  DemoKb kb;
  Datatype* name = DatatypeNamed(kb.en(), "Name");
  ASSERT_NE(name, nullptr);
  const std::string before = Snapshot(kb);
  // Too long for the definitions, another token's name, refused before
  // anything changes.
  for (const std::string& bad : {LONG_NAME, std::string("Family Name")}) {
    try {
      TokenNamed(name, "Given Name")->Name(bad);
      ADD_FAILURE() << "taken: " << bad.size() << " bytes";
    } catch (const ExceptionInvalidInput& refusal) {
      if (bad == LONG_NAME) {
        EXPECT_NE(refusal.Message().find("320"), std::string::npos) << refusal.Message();
      }
    }
    EXPECT_EQ(Snapshot(kb), before);
  }
  // The longest name the engine keeps goes through.
  const std::string longest(320, 'G');
  ASSERT_NO_THROW(TokenNamed(name, "Given Name")->Name(longest));
  ASSERT_NO_THROW(TokenNamed(name, longest)->Name("Given Name"));
  kb.SaveAndReopen();
}

// The locale files of the knowledge base, byte for byte.
std::map<std::string, std::string> LocaleFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(root + "/locale"))
    files[entry.path().filename().string()] = demoresults::Slurp(entry.path().string());
  return files;
}

// The allocations that can fail under an edit: the object pool's, the
// engine's.
struct FailureHook {
  const char* label;
  void (*arm)(int nth);  // 0 turns it off
};
const FailureHook HOOKS[] = {
    {"pool", [](int n) { ZxbMemPool::failNthGetBytes(static_cast<unsigned>(n)); }},
    {"engine", [](int n) { zx_fault_arm(n); }},
};

struct SweptEdit {
  const char* label;
  bool enOnly;                     // ENUSA held shallow under EN alone
  std::function<void(DemoKb&)> prepare;
  std::function<void(DemoKb&)> edit;
};

// Each edit under each allocation made to fail in turn: either it
// completes, or objects, engine and files are as they were, and a shallow
// child holds nothing more.
TEST(CascadeOnDemoKb, EditsFailingAtAnyAllocationAreUndoneCompletely) {
  const SweptEdit edits[] = {
      {"rename", false, nullptr,
       [](DemoKb& kb) { TokenNamed(DatatypeNamed(kb.en(), "Name"), "Given Name")->Name("First Name"); }},
      // A token not named yet: naming it adds it everywhere.
      {"add", false, [](DemoKb& kb) { ASSERT_NO_THROW(DatatypeNamed(kb.en(), "Name")->AddToken()); },
       [](DemoKb& kb) { DatatypeNamed(kb.en(), "Name")->Tokens().back()->Name("Nickname"); }},
      {"remove", false, nullptr,
       [](DemoKb& kb) {
         Datatype* name = DatatypeNamed(kb.en(), "Name");
         name->RemoveToken(TokenNamed(name, "Name Suffix"));
       }},
      {"parse rename", true,
       [](DemoKb& kb) {
         // Asking who uses a token reads the locales below shallow.
         (void)TokenNamed(DatatypeNamed(kb.en(), "Name"), "Name Suffix")->CanBeRemoved();
       },
       [](DemoKb& kb) { kb.en()->Definitions("Name", DEFINITION_PARSE).at(0)->Name("Name Parse"); }},
  };
  for (const FailureHook& hook : HOOKS)
    for (const SweptEdit& edit : edits) {
      // Nothing of a parse rename asks the pool.
      if (edit.enOnly && &hook == &HOOKS[0]) continue;
      SCOPED_TRACE(std::string(hook.label) + " " + edit.label);
      DemoKb kb;
      if (edit.enOnly) {
        ReleaseZem();
        kb.Open(true);
      }
      if (edit.prepare) edit.prepare(kb);
      auto* enusa = dynamic_cast<LocaleShallowImp*>(static_cast<ZemImp*>(kb.zem())->LocaleIfLoaded("ENUSA"));
      ASSERT_EQ(enusa != nullptr, edit.enOnly);
      const size_t held = enusa ? enusa->ChangesToWrite() : 0;
      const std::string before = Snapshot(kb);
      const auto files = LocaleFiles(kb.root());
      bool done = false;
      unsigned failures = 0;
      for (int n = 1; !done && n < 20000; ++n) {
        hook.arm(n);
        try {
          edit.edit(kb);
          done = true;
        } catch (const Exception&) {
          ++failures;
        } catch (const std::bad_alloc&) {
          ++failures;
        }
        hook.arm(0);
        if (!done) {
          ASSERT_EQ(Snapshot(kb), before) << "failing allocation " << n;
          ASSERT_EQ(LocaleFiles(kb.root()), files) << "failing allocation " << n;
          if (enusa) {
            ASSERT_EQ(enusa->ChangesToWrite(), held) << "failing allocation " << n;
          }
        }
      }
      EXPECT_TRUE(done);
      EXPECT_GT(failures, 0u);
      kb.SaveAndReopen();
    }
}

// A removal undone at its last step puts the token back in its place in
// every definition, with its settings: the saved files answer as shipped.
TEST(CascadeOnDemoKb, UndoneRemovalPutsTheTokenBackWithItsSettings) {
  // The last allocation that makes the removal fail, found first.
  int last = 0;
  {
    DemoKb kb;
    Datatype* name = DatatypeNamed(kb.en(), "Name");
    for (int n = 1; n < 2000 && last == 0; ++n) {
      ZxbMemPool::failNthGetBytes(static_cast<unsigned>(n));
      try {
        name->RemoveToken(TokenNamed(name, "Name Suffix"));
        last = n - 1;
      } catch (const Exception&) {
      }
      ZxbMemPool::failNthGetBytes(0);
    }
  }
  ASSERT_GT(last, 0);
  DemoKb kb;
  Datatype* name = DatatypeNamed(kb.en(), "Name");
  const std::vector<std::string> tokens = TokenNames(name);
  ZxbMemPool::failNthGetBytes(static_cast<unsigned>(last));
  EXPECT_THROW(name->RemoveToken(TokenNamed(name, "Name Suffix")), Exception);
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(TokenNames(name), tokens);
  kb.SaveAndReopen();
  EXPECT_EQ(TokenNames(DatatypeNamed(kb.en(), "Name")), tokens);
  const std::string scratch = kb.root() + "/scratch";
  fs::create_directories(scratch);
  EXPECT_EQ(demoresults::DemoPrintout(kb.root(), scratch),
            demoresults::Slurp(demoresults::Fixture("tarvex_demo.txt")));
}

TEST(CascadeOnDemoKb, CaseDefinitionRenameReachesTheStandardizationsCaseBox) {
  DemoKb kb;
  Definition* proper = nullptr;
  for (Definition* d : kb.enusa()->Definitions("Text", DEFINITION_CASE))
    if (d->Name() == "Proper Name") proper = d;
  ASSERT_NE(proper, nullptr);
  Definition* standardization = kb.enusa()->Definitions("Name", DEFINITION_STANDARDIZATION).at(0);
  // The case boxes' names, in diagram order.
  const std::function<void(const std::vector<Node*>&, std::string&)> walk = [&](const std::vector<Node*>& boxes,
                                                                                std::string& out) {
    for (const Node* box : boxes) {
      if (auto* embedded = dynamic_cast<const NodeDefinitionEmbeddedCase*>(box))
        out += "[" + embedded->DefinitionName() + "]";
      if (auto* group = dynamic_cast<const Group*>(box)) walk(group->Nodes(), out);
    }
  };
  const auto caseBox = [&] {
    std::string names;
    walk(standardization->Nodes(), names);
    return names;
  };
  const std::string shipped = caseBox();
  ASSERT_NE(shipped.find("[Proper Name]"), std::string::npos) << shipped;
  const std::string before = Snapshot(kb);
  EXPECT_THROW(proper->Name(LONG_NAME), ExceptionInvalidInput);
  EXPECT_EQ(Snapshot(kb), before);

  proper->Name("Proper Names");
  EXPECT_EQ(caseBox(), Replaced(shipped, {{"[Proper Name]", "[Proper Names]"}}));
  std::string why;
  EXPECT_TRUE(standardization->Valid(why)) << why;
  kb.SaveAndReopen();
  standardization = kb.enusa()->Definitions("Name", DEFINITION_STANDARDIZATION).at(0);
  EXPECT_EQ(caseBox(), Replaced(shipped, {{"[Proper Name]", "[Proper Names]"}}));
  // The demonstration asks for the case definition by name.
  for (Definition* d : kb.enusa()->Definitions("Text", DEFINITION_CASE))
    if (d->Name() == "Proper Names") d->Name("Proper Name");
  kb.SaveAndReopen();
  const std::string scratch = kb.root() + "/scratch";
  fs::create_directories(scratch);
  EXPECT_EQ(demoresults::DemoPrintout(kb.root(), scratch),
            demoresults::Slurp(demoresults::Fixture("tarvex_demo.txt")));
}

}  // namespace

// A refusal that adds no entry to the engine's error list shows no older
// entry's text, even one of the same status.
TEST(CascadeOnDemoKb, RefusalShowsItsOwnTextNotAnOlderEntrys) {
  DemoKb kb;
  std::vector<Definition*> guesses = kb.en()->Definitions("Text", DEFINITION_GUESS_LANGUAGE);
  ASSERT_FALSE(guesses.empty());
  auto* language = dynamic_cast<DefinitionImp*>(guesses.front());
  ASSERT_NE(language, nullptr);
  // An earlier refusal of the same status, with its entry: a null argument.
  zx_session_info_* session = language->Session();
  ASSERT_EQ(zx_lang_defn_window_size_get(session, 0, nullptr), -7000);
  try {
    language->SetWindowSize(1);
    FAIL() << "window size 1 taken";
  } catch (const ExceptionSingle& refusal) {
    EXPECT_NE(refusal.Message().find("-7000"), std::string::npos) << refusal.Message();
    EXPECT_EQ(refusal.Message().find("null"), std::string::npos) << refusal.Message();
  }
  // One with its own entry still shows it.
  try {
    ZxCall(session, zx_lang_defn_window_size_get, 0, static_cast<int*>(nullptr));
    FAIL();
  } catch (const ExceptionSingle& refusal) {
    EXPECT_NE(refusal.Message().find("null"), std::string::npos) << refusal.Message();
  }
}

// Every name setter refuses a name the engine would cut, naming the limit,
// before anything changes.
TEST(CascadeOnDemoKb, NamesTheEngineWouldCutAreRefused) {
  DemoKb kb;
  Datatype* name = DatatypeNamed(kb.en(), "Name");
  Definition* parse = kb.en()->Definitions("Name", DEFINITION_PARSE).at(0);
  const std::string before = Snapshot(kb);
  std::map<std::string, std::string> renames;
  std::vector<ImportLogLocale> log;
  const std::pair<const char*, std::function<void()>> setters[] = {
      {"definition", [&] { parse->Name(LONG_NAME); }},
      {"datatype", [&] { name->Name(LONG_NAME); }},
      {"token", [&] { name->Tokens().front()->Name(LONG_NAME); }},
      {"new definition", [&] { kb.en()->CreateDefinition(DEFINITION_CASE, LONG_NAME, "Name"); }},
      {"new datatype", [&] { kb.en()->AddDatatype(LONG_NAME); }},
      {"copy", [&] { kb.en()->CopyDefinition(parse, std::string(317, 'P'), ""); }},
      {"import prefix", [&] { kb.zem()->Import(kb.root(), {}, {"EN"}, std::string(400, 'P'), "", renames, log); }},
      {"import suffix", [&] { kb.zem()->Import(kb.root(), {}, {"EN"}, "", std::string(320, 'S'), renames, log); }},
  };
  for (const auto& [label, set] : setters) {
    SCOPED_TRACE(label);
    try {
      set();
      ADD_FAILURE() << "taken";
    } catch (const ExceptionInvalidInput& refusal) {
      EXPECT_NE(refusal.Message().find("320"), std::string::npos) << refusal.Message();
    }
    EXPECT_EQ(Snapshot(kb), before);
    EXPECT_EQ(log.size(), 0u);
  }
}

// A save refused for an invalid definition says which one and why.
TEST(CascadeOnDemoKb, RefusedSaveNamesTheLocaleTheDefinitionAndTheReason) {
  DemoKb kb;
  Definition* match = kb.en()->Definitions("Name", DEFINITION_MATCH).at(0);
  // Every token switched off.
  for (bool on = true; on;) {
    on = false;
    for (Node* box : match->Nodes())
      if (auto* group = dynamic_cast<GroupTokenMatch*>(box); group && group->Used()) {
        group->Used(false);
        on = true;
        break;
      }
  }
  std::string why;
  EXPECT_FALSE(match->Valid(why));
  try {
    kb.zem()->Save();
    FAIL() << "saved";
  } catch (const ExceptionSingle& refusal) {
    for (const std::string& part : {std::string("EN"), std::string("'Name'"), why})
      EXPECT_NE(refusal.Message().find(part), std::string::npos) << refusal.Message();
  }
}
