// Datatypes and tokens over a locale the engine loaded for editing, with a
// recording locale object in place of the deep locale.  What the engine
// holds is read back through its own exports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_locale.h"
#include "test_definition.h"
#include "test_locales.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::RecordingLocale;
using Strings = std::vector<std::string>;

// The code the engine knows the fixture locale by. It goes to the load, current-locale, count and
// unload calls, so it has to agree with the locale stored in the fixture file.
constexpr int L2_CODE = 800001;

// The fixture locale L2 of tests/kb/dtyp loaded for editing in an edit
// session, and one datatype object per engine datatype: "Name" (Given Name,
// Middle Name, Family Name; example and a two-line comment) and "Phone"
// (not editable).
class EditedLocale {
 public:
  // The session, its knowledge-base path and the lock must exist before the load for editing,
  // which takes the lock as an argument. The checks are EXPECT, because the ASSERT macros return
  // from the function and cannot be used in a constructor; a failed step is therefore reported but
  // does not stop the steps after it.
  EditedLocale() : kb_({{"l2", tvpptest::Form::Zem, "dtyp"}}) {
    EXPECT_EQ(zx_aaaavg(&session_, nullptr), 0);
    EXPECT_EQ(zx_session_encoding_set(session_, 13), 0);
    EXPECT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    EXPECT_EQ(zx_lock_init(session_, &lock_), 0);
    EXPECT_EQ(zx_zem_locale_load_edit(session_, L2_CODE, -1, lock_), 0);
    locale_ = std::make_unique<RecordingLocale>(session_, "L2");
    int count = 0;
    EXPECT_EQ(zx_datatype_count_get_by_locale(session_, L2_CODE, &count), 0);
    // Objects are made in engine index order, so position i in datatypes_ is engine datatype i.
    // name() and phone() depend on this for positions 0 and 1.
    for (int i = 0; i < count; ++i)
      datatypes_.emplace_back(DatatypeImp::PoolNewFromIndex(session_, static_cast<uint32_t>(i), locale_.get()));
  }
  // Teardown runs from the dependents down: the datatypes were made with the locale and session
  // pointers, so they go first, then the locale object, then the engine's locale, the lock and the
  // session. The pool count comes last, when nothing should be left, so a test that neither keeps
  // nor destroys a datatype it made fails here.
  ~EditedLocale() {
    datatypes_.clear();
    locale_.reset();
    zx_zem_locale_unload(session_, L2_CODE);
    zx_lock_free(session_, lock_);
    zx_close(session_);
    EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
  }
  // Not copyable: a second owner of the raw session and lock pointers would free them twice.
  EditedLocale(const EditedLocale&) = delete;
  EditedLocale& operator=(const EditedLocale&) = delete;

  zx_session_info_* session() const { return session_; }
  RecordingLocale& locale() { return *locale_; }
  DatatypeImp& name() { return *datatypes_.at(0); }
  DatatypeImp& phone() { return *datatypes_.at(1); }
  // Hands a datatype made inside a test to the fixture, which destroys it before the locale and
  // session go. It is appended, so positions 0 and 1 stay valid, and the returned pointer survives
  // growth of the vector because only the owning handles move.
  DatatypeImp* Keep(DatatypeImp* datatype) {
    datatypes_.emplace_back(datatype);
    return datatype;
  }

  // What the engine holds.
  int DatatypeCount() {
    // Starts at -1 so that a call that fails without writing a count cannot be mistaken for an
    // empty locale.
    int count = -1;
    zx_datatype_count_get_by_locale(session_, L2_CODE, &count);
    return count;
  }
  std::string EngineName(uint32_t index) {
    // The by-index exports take no locale argument and work on the session's current one, so it is
    // set before each read instead of relying on what the previous call left.
    zx_locale_set(session_, L2_CODE);
    char name[ZX_DATATYPE_NAME_SIZE] = {0};
    zx_datatype_name_get_by_index(session_, static_cast<int>(index), name);
    return name;
  }
  Strings EngineTokens(uint32_t index) {
    zx_locale_set(session_, L2_CODE);
    int count = 0;
    zx_datatype_token_count_get(session_, static_cast<int>(index), &count);
    Strings names;
    for (int i = 0; i < count; ++i) {
      // Zeroed afresh for each token, so a read that writes nothing shows up as an empty name and
      // not as the previous token's.
      char value[ZX_DATATYPE_TEXT_SIZE] = {0};
      zx_datatype_token_value_get(session_, static_cast<int>(index), i, value);
      names.push_back(value);
    }
    return names;
  }
  // Gives the engine's own comment block, or null when the datatype has none. The tests look at it
  // and do not free it.
  zx_xml_file* EngineComments(uint32_t index) {
    zx_locale_set(session_, L2_CODE);
    zx_xml_file* block = nullptr;
    zx_datatype_comments_get(session_, static_cast<int>(index), &block);
    return block;
  }

 private:
  // Declared first and so destroyed last: the fixture files outlast the session, which the
  // destructor body closes before any member goes.
  Kb kb_;
  zx_session_info_* session_ = nullptr;
  zx_lock* lock_ = nullptr;
  std::unique_ptr<RecordingLocale> locale_;
  std::vector<PoolPtr<DatatypeImp>> datatypes_;
};

// Keeps the order of Tokens(), so comparing the result checks positions as well as names.
Strings NamesOf(const Datatype& datatype) {
  Strings names;
  for (const Token* token : datatype.Tokens()) names.push_back(token->Name());
  return names;
}

// The index is read through TokenImp, so the cast requires that the tokens of the datatype really
// are TokenImp objects. Comparing the result with 0, 1, 2 shows whether an object's index still
// matches its position.
std::vector<uint32_t> IndicesOf(const Datatype& datatype) {
  std::vector<uint32_t> indices;
  for (Token* token : datatype.Tokens()) indices.push_back(static_cast<TokenImp*>(token)->TokenIndex());
  return indices;
}

// ---- reading ----

TEST(Datatype, FromIndexReadsWhatTheEngineHolds) {
  EditedLocale world;
  DatatypeImp& name = world.name();
  EXPECT_EQ(name.Name(), "Name");
  EXPECT_EQ(name.Example(), "Jo Smith");
  EXPECT_EQ(name.Comment(), "Checked by hand\n\rtwice");
  EXPECT_EQ(NamesOf(name), (Strings{"Given Name", "Middle Name", "Family Name"}));
  EXPECT_EQ(IndicesOf(name), (std::vector<uint32_t>{0, 1, 2}));
  // Reading from the engine must not count as a change, whereas a new or copied datatype starts
  // dirty.
  EXPECT_FALSE(name.Dirty());
  EXPECT_TRUE(name.Editable());

  DatatypeImp& phone = world.phone();
  EXPECT_EQ(phone.Index(), 1u);
  EXPECT_EQ(phone.Comment(), "");
  EXPECT_FALSE(phone.Editable());  // stored with "Editable" N
  EXPECT_TRUE(world.locale().calls.empty());
}

// ---- renames ----

TEST(Datatype, RenameTable) {
  struct Case {
    const char* name;
    bool accepted;
    const char* kept;  // the name object and engine hold afterwards
  };
  const Case cases[] = {
      {"Person", true, "Person"},
      {"  Person  ", true, "Person"},  // as the engine trims it
      {"Phone", false, "Name"},        // taken in the locale
      {"Na,me", false, "Name"},
      {"   ", false, "Name"},
      {"Name", true, "Name"},  // unchanged: nothing to do
  };
  // Each case gets a fresh locale, so an accepted rename cannot affect the next row.
  for (const Case& c : cases) {
    EditedLocale world;
    DatatypeImp& name = world.name();
    if (c.accepted) {
      EXPECT_NO_THROW(name.Name(c.name)) << c.name;
    } else {
      EXPECT_THROW(name.Name(c.name), ExceptionSingle) << c.name;
    }
    EXPECT_EQ(name.Name(), c.kept) << c.name;
    EXPECT_EQ(world.EngineName(0), c.kept) << c.name;
    // One test covers both the refused and the unchanged rows: when the kept name is still "Name"
    // no announcement is expected. For "  Person  " the expected entry is "UpdateDatatypeName Name
    // -> Person", with the trimmed name.
    const Strings announced = std::string(c.kept) == "Name" ? Strings{}
                                                            : Strings{"UpdateDatatypeName Name -> " + std::string(c.kept)};
    EXPECT_EQ(world.locale().calls, announced) << c.name;
  }
}

// Token names are compared ignoring case against the other tokens of the datatype, but not against
// the token itself. So "middle name" is a real, announced rename of "Middle Name", while "given
// name" collides with token 0.
TEST(Token, RenameTable) {
  struct Case {
    const char* name;
    bool accepted;
    const char* kept;
  };
  const Case cases[] = {
      {"Second Name", true, "Second Name"},
      {" Second Name\t", true, "Second Name"},
      {"middle name", true, "middle name"},  // its own name in another case
      {"Middle Name", true, "Middle Name"},  // unchanged: not announced
      {"given name", false, "Middle Name"},  // another token's, ignoring case
      {"Second, Name", false, "Middle Name"},
      {"  ", false, "Middle Name"},
  };
  for (const Case& c : cases) {
    EditedLocale world;
    Token* middle = world.name().Tokens()[1];
    if (c.accepted) {
      EXPECT_NO_THROW(middle->Name(c.name)) << c.name;
    } else {
      EXPECT_THROW(middle->Name(c.name), ExceptionSingle) << c.name;
    }
    EXPECT_EQ(middle->Name(), c.kept) << c.name;
    EXPECT_EQ(world.EngineTokens(0), (Strings{"Given Name", c.kept, "Family Name"})) << c.name;
    const Strings announced = std::string(c.kept) == "Middle Name"
                                  ? Strings{}
                                  : Strings{"RenameToken Name/Middle Name -> " + std::string(c.kept)};
    EXPECT_EQ(world.locale().calls, announced) << c.name;
  }
}

TEST(Token, RefusalsSayWhy) {
  EditedLocale world;
  Token* middle = world.name().Tokens()[1];
  // FAIL returns from the test when nothing is thrown. The first refusal carries the engine's
  // error text, recognised by its prefix (rfind from position 0 is a starts-with check) and by the
  // offending name; the empty name gets a fixed message and a different exception type.
  try {
    middle->Name("Family NAME");
    FAIL();
  } catch (const ExceptionSingle& e) {
    EXPECT_EQ(e.Message().rfind("TV error -", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("Family NAME"), std::string::npos) << e.Message();
  }
  try {
    middle->Name("");
    FAIL();
  } catch (const ExceptionInvalidInput& e) {
    EXPECT_EQ(e.Message(), "Error: Cannot set to empty string");
  }
}

TEST(Token, FirstNameIsAnAdditionLaterOnesRenames) {
  EditedLocale world;
  DatatypeImp& name = world.name();
  // AddToken gives an unnamed token the next index, 3 after the three loaded ones, and the locale
  // hears nothing until the token is named.
  Token* added = name.AddToken();
  EXPECT_EQ(added->Name(), "");
  EXPECT_EQ(static_cast<TokenImp*>(added)->TokenIndex(), 3u);
  EXPECT_TRUE(world.locale().calls.empty());
  EXPECT_TRUE(added->CanBeRemoved());
  EXPECT_TRUE(world.locale().calls.empty());  // nothing to ask about a token never named

  // The first name is announced as an addition, already trimmed to "Suffix"; the second finds a
  // name in place and is announced as a rename from it.
  added->Name(" Suffix ");
  added->Name("Title");
  EXPECT_EQ(world.locale().calls, (Strings{"AddToken Name/Suffix", "RenameToken Name/Suffix -> Title"}));
  EXPECT_EQ(world.EngineTokens(0), (Strings{"Given Name", "Middle Name", "Family Name", "Title"}));
  EXPECT_EQ(NamesOf(name), world.EngineTokens(0));
}

// ---- adding and removing tokens ----

TEST(Datatype, ThirtyThirdTokenRefused) {
  EditedLocale world;
  DatatypeImp* wide = world.Keep(DatatypeImp::PoolNew(world.session(), "Wide", &world.locale()));
  for (int i = 0; i < 32; ++i) wide->AddToken();
  // The limit is 32 tokens, and unnamed ones count towards it. The refused call must leave both
  // the object's list and the engine's at 32.
  EXPECT_THROW(wide->AddToken(), ExceptionSingle);
  EXPECT_EQ(wide->Tokens().size(), 32u);
  EXPECT_EQ(world.EngineTokens(wide->Index()).size(), 32u);
}

TEST(Datatype, RemovingTheMiddleTokenRenumbers) {
  EditedLocale world;
  DatatypeImp& name = world.name();
  // "Family Name" moves from index 2 to 1. The object's own index has to follow, since later edits
  // address the engine's token through it.
  name.RemoveToken(name.Tokens()[1]);
  EXPECT_EQ(NamesOf(name), (Strings{"Given Name", "Family Name"}));
  EXPECT_EQ(IndicesOf(name), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(world.EngineTokens(0), NamesOf(name));
  // The order matters: the locale is asked about users before the removal is announced.
  EXPECT_EQ(world.locale().calls,
            (Strings{"UsageOfToken Name/Middle Name", "RemoveToken Name/Middle Name"}));
  // The renumbered tokens still name the engine's own.
  name.Tokens()[1]->Name("Surname");
  // A stale index 2 would miss the token now at position 1, so this rename shows that the
  // renumbering reached the token object.
  EXPECT_EQ(world.EngineTokens(0), (Strings{"Given Name", "Surname"}));
}

TEST(Datatype, UsedTokenStays) {
  EditedLocale world;
  // Declared after world and so destroyed before it, while the session it was given is still open.
  tvpptest::TestDeepLocale userLocale(world.session(), "ENUSA", nullptr);
  tvpptest::TestKindImp<DefinitionParse> userDefinition;
  userDefinition.Name("Name Parse");

  RecordingLocale& locale = world.locale();
  DatatypeImp& name = world.name();
  Token* middle = name.Tokens()[1];
  // The first round has a user in a loaded locale and one in the files, and the loaded one is
  // reported. The second has just the user in the files, which must then be found.
  for (bool loaded : {true, false}) {
    locale.calls.clear();
    locale.tokenUsersLoaded.clear();
    locale.tokenUsersInFiles = {{"DEDEU", "Name Match", DEFINITION_MATCH, false}};
    if (loaded) locale.tokenUsersLoaded = {{&userLocale, &userDefinition, nullptr, false}};

    EXPECT_FALSE(middle->CanBeRemoved());
    try {
      name.RemoveToken(middle);
      FAIL();
    } catch (const ExceptionUsedByOther& e) {
      EXPECT_EQ(e.User().iso, loaded ? "ENUSA" : "DEDEU");
      EXPECT_EQ(e.User().definitionName, loaded ? "Name Parse" : "Name Match");
      EXPECT_EQ(e.User().definitionType, loaded ? DEFINITION_PARSE : DEFINITION_MATCH);
    }
    EXPECT_EQ(NamesOf(name), (Strings{"Given Name", "Middle Name", "Family Name"}));
    EXPECT_EQ(world.EngineTokens(0), NamesOf(name));
    // Compared through Announcements rather than calls, because the usage questions asked by
    // CanBeRemoved and RemoveToken are expected; what must be absent is an announced change.
    EXPECT_EQ(locale.Announcements(), Strings{});
  }
}

TEST(Datatype, ForeignTokenIsNoSuchToken) {
  EditedLocale world;
  // The "Phone" token has index 0, which is also a valid index in "Name". The refusal must
  // therefore come from matching the token object, not its index; null is refused the same way.
  for (Token* foreign : {world.phone().Tokens()[0], static_cast<Token*>(nullptr)}) {
    try {
      world.name().RemoveToken(foreign);
      FAIL();
    } catch (const ExceptionInvalidInput& e) {
      EXPECT_EQ(e.Message(), "Error: No such token");
    }
  }
  EXPECT_EQ(world.name().Tokens().size(), 3u);
  EXPECT_EQ(world.phone().Tokens().size(), 2u);
}

// ---- comments ----

TEST(Datatype, CommentsOneRecordPerLine) {
  struct Case {
    const char* comment;
    int records;
  };
  // The separator is exactly "\n\r". The reversed pair "\r\n" does not split, so "one\r\nline"
  // stays a single record with both characters kept.
  const Case cases[] = {
      {"first\n\rsecond", 2},
      {"first\n\rsecond\n\r", 3},  // the trailing separator: an empty last record
      {"one\r\nline", 1},
  };
  for (const Case& c : cases) {
    EditedLocale world;
    DatatypeImp& name = world.name();
    // Comment() gives a reference to the object's text. Assigning to it leaves the engine
    // untouched until WriteComment.
    name.Comment() = c.comment;
    name.WriteComment();
    const zx_xml_file* block = world.EngineComments(0);
    ASSERT_NE(block, nullptr) << c.comment;
    EXPECT_EQ(block->record_count, c.records) << c.comment;
    // The last record shows where the text was cut: "second" for the first case, an empty string
    // after the trailing separator, and the whole text for the third.
    EXPECT_STREQ(block->records[c.records - 1].value, c.records == 3 ? "" : SplitLines(c.comment).back().c_str());
    // Overwrites the object's text so that the next check can pass only if ReadComment fetched the
    // engine's records and joined them again.
    name.Comment() = "changed";
    name.ReadComment();
    EXPECT_EQ(name.Comment(), c.comment);
  }
}

TEST(Datatype, EmptyCommentLeavesNoBlock) {
  EditedLocale world;
  // A datatype with a block loses it; one without stays without.
  for (DatatypeImp* datatype : {&world.name(), &world.phone()}) {
    datatype->Comment().clear();
    datatype->WriteComment();
    // Null means no block at all, not a block with zero records, and ReadComment has to turn that
    // into an empty comment.
    EXPECT_EQ(world.EngineComments(datatype->Index()), nullptr);
    datatype->ReadComment();
    EXPECT_EQ(datatype->Comment(), "");
  }
  // Written again after being cleared.
  world.phone().Comment() = "back";
  world.phone().WriteComment();
  ASSERT_NE(world.EngineComments(1), nullptr);
}

// ---- new, copy, export, unload ----

TEST(Datatype, NewStartsDirtyWithTheTrimmedName) {
  EditedLocale world;
  DatatypeImp* address = world.Keep(DatatypeImp::PoolNew(world.session(), "  Address ", &world.locale()));
  EXPECT_EQ(address->Name(), "Address");
  EXPECT_EQ(address->Index(), 2u);
  EXPECT_TRUE(address->Dirty());
  EXPECT_TRUE(address->Tokens().empty());
  EXPECT_EQ(address->Comment(), "");

  // The count is 3 here, with "Address" added. A refused duplicate name must not leave a half-made
  // datatype behind in the engine.
  const int before = world.DatatypeCount();
  EXPECT_THROW(DatatypeImp::PoolNew(world.session(), "Phone", &world.locale()), ExceptionSingle);
  EXPECT_EQ(world.DatatypeCount(), before);
}

TEST(Datatype, CopyTakesExampleAndTokensNotComment) {
  EditedLocale world;
  // Renamed before copying, so the copy shows whether tokens are taken from the current state or
  // from what was loaded.
  world.name().Tokens()[0]->Name("First Name");
  DatatypeImp* copy = world.Keep(DatatypeImp::PoolNewCopy(&world.name(), "Person", &world.locale()));
  EXPECT_EQ(copy->Name(), "Person");
  EXPECT_EQ(copy->Example(), "Jo Smith");
  EXPECT_EQ(copy->Comment(), "");
  EXPECT_TRUE(copy->Dirty());
  EXPECT_EQ(NamesOf(*copy), (Strings{"First Name", "Middle Name", "Family Name"}));
  EXPECT_EQ(NamesOf(*copy), world.EngineTokens(copy->Index()));
  EXPECT_EQ(IndicesOf(*copy), (std::vector<uint32_t>{0, 1, 2}));
  // Each has its own tokens.
  copy->Tokens()[2]->Name("Surname");
  // The copy's token 2 was renamed; the source's token with the same index must keep its name in
  // the engine.
  EXPECT_EQ(world.EngineTokens(0)[2], "Family Name");
}

TEST(Datatype, ExportReadsBackFromAFile) {
  EditedLocale world;
  DatatypeImp& name = world.name();
  name.Comment() = "first\n\rsecond";
  // Writes the changed comment to the engine before the export, so the file can be checked against
  // it.
  name.WriteComment();
  zx_locale_set(world.session(), L2_CODE);
  zx_xml_file* container = nullptr;
  ASSERT_EQ(zx_locale_file_xml_create(world.session(), &container), 0);
  name.Export(container);
  const std::string path = (tvpptest::fs::temp_directory_path() / "tvpp-datatype-export.xml").string();
  ASSERT_EQ(zx_aaaaxd(world.session(), 13, path.c_str(), ZX_XML_NAME_AS_IS, container), 0);
  zx_aaaaxj(world.session(), container);

  zx_xml_file* read = nullptr;
  ASSERT_EQ(zx_xml_read(world.session(), path.c_str(), ZX_XML_NAME_AS_IS, &read), 0);
  // Removed as soon as it has been read, so a failing assertion further down leaves no file
  // behind.
  tvpptest::fs::remove(path);
  const zx_xml_file* datatype = nullptr;
  for (int i = 0; i < read->include_count; ++i)
    if (std::string(read->includes[i].name) == "Datatype") datatype = read->includes[i].file;
  ASSERT_NE(datatype, nullptr);
  char value[ZX_XML_VALUE_SIZE] = {0};
  zx_aaaaxh(world.session(), const_cast<zx_xml_file*>(datatype), "Name", value);
  EXPECT_STREQ(value, "Name");
  Strings tokens;
  // Tokens are stored as records of the "Datatype" block, with the token name as the key, in token
  // order.
  for (int i = 0; i < datatype->record_count; ++i) tokens.push_back(datatype->records[i].key);
  EXPECT_EQ(tokens, NamesOf(name));
  const zx_xml_file* comments = nullptr;
  for (int i = 0; i < datatype->include_count; ++i)
    if (std::string(datatype->includes[i].name) == "Comments") comments = datatype->includes[i].file;
  EXPECT_EQ(ReadCommentRecords(comments), "first\n\rsecond");
  // Done last, because datatype and comments point into what was read.
  zx_aaaaxj(world.session(), read);
}

TEST(Datatype, UnloadEmptiesTheEngineDatatypeInPlace) {
  EditedLocale world;
  world.name().Unload();
  // Unloading blanks the slot but does not close the gap, so "Phone" keeps index 1 and the count
  // stays 2. Indices held by other datatype objects remain right.
  EXPECT_EQ(world.EngineName(0), "");
  EXPECT_EQ(world.EngineName(1), "Phone");
  EXPECT_EQ(world.DatatypeCount(), 2);
  // As the locale removes one: unloaded, then destroyed with its tokens.
  DatatypeImp* address = DatatypeImp::PoolNew(world.session(), "Address", &world.locale());
  address->AddToken()->Name("Street");
  address->Unload();
  // This datatype was not given to Keep, so the test destroys it itself; doing both would destroy
  // it twice.
  address->Destroy();
  EXPECT_EQ(world.EngineName(2), "");
  EXPECT_EQ(world.DatatypeCount(), 3);
}

TEST(Datatype, RemovalAsksTheLocale) {
  EditedLocale world;
  EXPECT_TRUE(world.name().CanBeRemoved());
  world.locale().datatypeUsed = true;
  EXPECT_FALSE(world.name().CanBeRemoved());
  // Two entries for two questions: the answer is asked for afresh each time, which is why the
  // changed flag takes effect.
  EXPECT_EQ(world.locale().calls, (Strings{"UsageOfDatatype Name", "UsageOfDatatype Name"}));
}

TEST(Datatype, ExampleKeptAsStored) {
  EditedLocale world;
  world.phone().Example(" 555 0100 ");
  // Unlike names, the example is not trimmed: the surrounding spaces reach the engine too.
  EXPECT_EQ(world.phone().Example(), " 555 0100 ");
  char stored[ZX_DATATYPE_TEXT_SIZE] = {0};
  zx_datatype_example_get(world.session(), 1, stored);
  EXPECT_STREQ(stored, " 555 0100 ");
}

// ---- read-only locales ----

TEST(Datatype, ReadOnlyLocaleRefusesEdits) {
  EditedLocale world;
  world.locale().SetReadOnly(true);
  DatatypeImp& name = world.name();
  Token* middle = name.Tokens()[1];
  // One entry per way of editing, including making a new datatype and a copy. All must fail with
  // the same message, which names the locale.
  const std::vector<std::function<void()>> edits = {
      [&] { name.Name("Person"); },
      [&] { name.Example("Ann"); },
      [&] { name.AddToken(); },
      [&] { name.RemoveToken(middle); },
      [&] { middle->Name("Second Name"); },
      [&] { DatatypeImp::PoolNew(world.session(), "Address", &world.locale()); },
      [&] { DatatypeImp::PoolNewCopy(&name, "Person", &world.locale()); },
  };
  for (const auto& edit : edits) {
    try {
      edit();
      // ADD_FAILURE rather than FAIL, so an edit that gets through is reported and the remaining
      // ones are still tried.
      ADD_FAILURE();
    } catch (const ExceptionConstraintViolated& e) {
      EXPECT_EQ(e.Message(), "Error: Locale loaded read-only: L2");
    }
  }
  EXPECT_EQ(world.EngineName(0), "Name");
  EXPECT_EQ(world.EngineTokens(0), (Strings{"Given Name", "Middle Name", "Family Name"}));
  EXPECT_EQ(world.DatatypeCount(), 2);
  // Empty even though RemoveToken was tried: the read-only check comes before the locale is asked
  // about the token's users.
  EXPECT_TRUE(world.locale().calls.empty());
}

}  // namespace
