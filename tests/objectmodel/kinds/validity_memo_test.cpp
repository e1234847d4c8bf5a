// A definition's kept "valid" against every change it stands on, through the
// real engine on the match-kind fixture (tests/kb/matchkind): "Name Match"
// embeds the parse definition "Names"; each names library files of its own
// (morph_norm.rgx is the embedded definition's alone).
//
// A check that really ran sets the engine's valid flag; the flag is cleared
// before each change, so a flag still clear afterwards means the kept answer
// was given without looking.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/ValidityMemo.h"
#include "objectmodel/zem/ImplementZem.h"
#include "token_row_kb.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

class ValidityMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    Load();
  }
  void TearDown() override { ReleaseZem(); }

  // A fresh copy of the fixture, its locale active.
  void Load() {
    kb_ = std::make_unique<tvpptest::Kb>();
    tvpptest::AddMatchKindKb(*kb_);
    zem_->Path(kb_->root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    match_ = dynamic_cast<DefinitionMatchImp*>(locale_->FindDefinition("Name Match", DEFINITION_MATCH));
    names_ = dynamic_cast<DefinitionImp*>(locale_->FindDefinition("Names", DEFINITION_PARSE));
    ASSERT_NE(match_, nullptr);
    ASSERT_NE(names_, nullptr);
  }

  // The library file of that name under the root (any extension the
  // fixture gave it).
  std::string LibraryFile(const std::string& name) const {
    for (const auto& entry : fs::recursive_directory_iterator(kb_->root()))
      if (entry.path().filename().string().rfind(name, 0) == 0) return entry.path().string();
    ADD_FAILURE() << "no file " << name;
    return std::string();
  }
  static void ClearEngineFlag(const DefinitionImp& definition) {
    ASSERT_EQ(zx_aaaaou(definition.Session(), static_cast<int>(definition.Index()), 0), 0);
  }
  static int EngineFlag(const DefinitionImp& definition) {
    int flag = -1;
    EXPECT_EQ(zx_aaaaes(definition.Session(), static_cast<int>(definition.Index()), &flag), 0);
    return flag;
  }
  // The first box of class Box in the diagram, depth first.
  template <class Box>
  static Box* Find(const std::vector<Node*>& nodes) {
    for (Node* node : nodes) {
      if (auto* box = dynamic_cast<Box*>(node)) return box;
      if (auto* group = dynamic_cast<Group*>(node))
        if (Box* inner = Find<Box>(group->Nodes())) return inner;
    }
    return nullptr;
  }

  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionMatchImp* match_ = nullptr;
  DefinitionImp* names_ = nullptr;
  std::unique_ptr<tvpptest::Kb> kb_;
};

TEST_F(ValidityMemoTest, KeptValidIsAskedAgainAfterEveryChangeItStandsOn) {
  struct Case {
    const char* change;
    std::function<void()> make;
    bool validAfter;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, true},
      {"an edit of the definition",
       [this] {
         match_->UseToken("Family", false);
         match_->UseToken("Given", false);
       },
       false},
      {"an edit of the embedded definition",
       [this] { Find<NodeLibRegexNormalization>(names_->Nodes())->Library("grow.rgx"); }, true},
      {"an edit of the datatype",
       [this] {
         for (Datatype* datatype : locale_->Datatypes())
           if (datatype->Name() == "Name") datatype->Example("Mary Jones");
       },
       true},
      {"its library file removed", [this] { fs::remove(LibraryFile("names.phx")); }, false},
      {"the embedded definition's library file removed",
       [this] { fs::remove(LibraryFile("morph_norm.rgx")); }, false},
      {"its library file rewritten",
       [this] {
         const std::string path = LibraryFile("names.phx");
         const std::string old = path + ".old";
         fs::rename(path, old);
         fs::copy_file(old, path);
         std::ofstream(path, std::ios::app) << "\n";
         fs::remove(old);
       },
       true},
      {"its library file replaced by a folder",
       [this] {
         const std::string path = LibraryFile("names.phx");
         fs::remove(path);
         fs::create_directory(path);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Load();
    std::string why;
    // The embedded definition first: its own kept answer must carry its
    // files into the one that embeds it.
    ASSERT_TRUE(names_->Valid(why)) << why;
    ASSERT_TRUE(match_->Valid(why)) << why;
    ClearEngineFlag(*match_);
    c.make();
    EXPECT_EQ(match_->Valid(why), c.validAfter) << why;
    if (c.validAfter) {
      // Kept only while nothing changed; asked again after any change.
      EXPECT_EQ(EngineFlag(*match_), std::string(c.change) == "nothing" ? 0 : 1);
    } else {
      EXPECT_NE(why, "");
      // A run refuses it too.
      EXPECT_THROW(std::unique_ptr<Output>(match_->OutputOfDefinition("Mary Jones", 85)), ExceptionConstraintViolated);
    }
  }
}

TEST_F(ValidityMemoTest, RemovedLibraryBroughtBackIsValidAgain) {
  std::string why;
  ASSERT_TRUE(match_->Valid(why)) << why;
  const std::string path = LibraryFile("morph_norm.rgx");
  fs::rename(path, path + ".away");
  EXPECT_FALSE(match_->Valid(why));
  EXPECT_FALSE(match_->Valid(why));  // an invalid answer is never kept
  fs::rename(path + ".away", path);
  EXPECT_TRUE(match_->Valid(why)) << why;
}

// Links: a watch follows neither a link's target nor a link switched on
// the way, so each case is run with folder watching and without it.  The
// library file (or its folder) is moved out of the root and reached back
// through a link before the first check.
TEST_F(ValidityMemoTest, KeptValidIsDroppedWhenWhatALinkReachesChanges) {
  struct Case {
    const char* change;
    bool folderLinked;  // else the file itself is the link
    std::function<void(const std::string& link, const std::string& target)> make;
  };
  const std::vector<Case> cases = {
      {"the linked file deleted", false, [](const std::string&, const std::string& target) { fs::remove(target); }},
      {"the linked file replaced by a folder", false,
       [](const std::string&, const std::string& target) {
         fs::remove(target);
         fs::create_directory(target);
       }},
      {"the link pointed at a missing file", false,
       [](const std::string& link, const std::string& target) {
         fs::remove(link);
         fs::create_symlink(target + ".none", link);
       }},
      {"the folder link switched to a folder without the file", false, nullptr},
  };
  for (const bool watch : {true, false}) {
    FolderWatchForTests(watch);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.change) + (watch ? ", watched" : ", looked at"));
      Load();
      const fs::path file = LibraryFile("names.phx");
      const fs::path away = fs::path(kb_->root()) / "away";
      fs::create_directories(away);
      if (c.make) {
        fs::rename(file, away / file.filename());
        fs::create_symlink(away / file.filename(), file);
      } else {
        // The library's folder becomes a link to a copy of it elsewhere.
        const fs::path folder = file.parent_path();
        fs::rename(folder, away / "full");
        fs::create_directories(away / "empty");
        fs::create_directory_symlink(away / "full", folder);
      }
      std::string why;
      ASSERT_TRUE(match_->Valid(why)) << why;
      ASSERT_TRUE(match_->Valid(why)) << why;
      if (c.make) {
        c.make(file.string(), (away / file.filename()).string());
      } else {
        fs::remove(file.parent_path());
        fs::create_directory_symlink(away / "empty", file.parent_path());
      }
      EXPECT_FALSE(match_->Valid(why));
      EXPECT_NE(why, "");
    }
  }
  FolderWatchForTests(true);
}

// A run takes an answer looked at within the trust it is given; Valid()
// always looks.  Each trust is set for the test, so that the timing of the
// machine does not decide.
TEST_F(ValidityMemoTest, ARunTakesAnAnswerLookedAtLatelyAndValidAlwaysLooks) {
  struct Trust {
    explicit Trust(std::chrono::steady_clock::duration trust) { RunTrustForTests(trust); }
    ~Trust() { RunTrustForTests(RUN_TRUST); }
  };
  const auto run = [this] { return std::unique_ptr<Output>(match_->OutputOfDefinition("Mary Jones", 85)); };
  for (const bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "looked at");
    FolderWatchForTests(watch);
    {
      const Trust trust(std::chrono::hours(1));
      Load();
      std::string why;
      ASSERT_TRUE(match_->Valid(why)) << why;
      fs::remove(LibraryFile("names.phx"));
      EXPECT_NO_THROW(run());
      EXPECT_FALSE(match_->Valid(why));
      EXPECT_THROW(run(), ExceptionConstraintViolated);
    }
    {
      const Trust trust(std::chrono::steady_clock::duration::zero());
      Load();
      std::string why;
      ASSERT_TRUE(match_->Valid(why)) << why;
      EXPECT_NO_THROW(run());
      fs::remove(LibraryFile("names.phx"));
      EXPECT_THROW(run(), ExceptionConstraintViolated);
    }
  }
  FolderWatchForTests(true);
}

// A search path set relative on the session itself (the knowledge-base
// object resolves a relative root) is read from the current folder: a kept
// answer holds in that folder, and only there.  The other folder holds a
// copy of the knowledge base under the same name, without a library file.
TEST_F(ValidityMemoTest, KeptValidAlongARelativeSearchPathHoldsInItsFolderOnly) {
  const fs::path root(kb_->root());
  tvpptest::Kb otherParent;
  const fs::path copy = fs::path(otherParent.root()) / root.filename();
  fs::copy(root, copy, fs::copy_options::recursive);
  fs::remove(copy / fs::relative(LibraryFile("names.phx"), root));
  for (const bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "looked at");
    FolderWatchForTests(watch);
    tvpptest::InFolder here(root.parent_path());
    ASSERT_GE(zx_zem_path_set(match_->Session(), root.filename().c_str()), 0);
    std::string why;
    ASSERT_TRUE(match_->Valid(why)) << why;
    ClearEngineFlag(*match_);
    ASSERT_TRUE(match_->Valid(why)) << why;
    EXPECT_EQ(EngineFlag(*match_), 0) << "not kept";
    here.Move(otherParent.root());
    EXPECT_FALSE(match_->Valid(why));
    here.Move(root.parent_path());
    EXPECT_TRUE(match_->Valid(why)) << why;
    ASSERT_GE(zx_zem_path_set(match_->Session(), root.c_str()), 0);
  }
  FolderWatchForTests(true);
}

TEST_F(ValidityMemoTest, KeptValidIsDroppedWhenTheSessionsSearchPathChanges) {
  tvpptest::Kb other;
  for (const bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "looked at");
    FolderWatchForTests(watch);
    Load();
    std::string why;
    ASSERT_TRUE(match_->Valid(why)) << why;
    ASSERT_TRUE(match_->Valid(why)) << why;
    // Set on the session itself, not through the knowledge-base object.
    ASSERT_GE(zx_path_set(match_->Session(), other.root().c_str()), 0);
    EXPECT_FALSE(match_->Valid(why));
    ASSERT_GE(zx_path_set(match_->Session(), kb_->root().c_str()), 0);
  }
  FolderWatchForTests(true);
}

}  // namespace
