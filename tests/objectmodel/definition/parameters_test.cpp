// Notes, category likelihoods, parse-optimisation settings and entity
// lists over a recording definition: what each writes through to its
// owner, and what a refused value leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_session.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "test_group.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::EngineSession;
using tvpptest::RecordingLog;
using RecordingDefinition = tvpptest::RecordingKind<DefinitionParse>;
using Strings = std::vector<std::string>;

// The pool must hold no blocks once a test is over. Objects local to a test body are gone by
// TearDown, but members of a derived fixture are still alive then and have to be released there
// first.
class PoolEmptyAfter : public ::testing::Test {
 protected:
  // The log is shared by the recording objects of different tests, so each test starts by emptying
  // it.
  void SetUp() override { RecordingLog().clear(); }
  void TearDown() override { EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u); }
};

// The owners' calls since the last look; looking empties the log.
Strings TakeCalls() {
  // Swapping with an empty vector reads and clears the log in one step, so the next look sees only
  // newer calls.
  Strings calls;
  calls.swap(RecordingLog());
  return calls;
}

// ---- notes ----

// A layout block built with the engine's own calls.
class LayoutBlock {
 public:
  // Owns the container for the length of a test. The recording definition is only lent the pointer
  // through layoutBlock, so the block has to stay alive while notes are made from it.
  explicit LayoutBlock(zx_session_info_* session) : session_(session) {
    EXPECT_EQ(zx_aaaaxe(session_, "Layouts", "1.0", &block_), 0);
  }
  ~LayoutBlock() { zx_aaaaxj(session_, block_); }
  // Two copies would free the same container.
  LayoutBlock(const LayoutBlock&) = delete;
  LayoutBlock& operator=(const LayoutBlock&) = delete;

  // Without a parent the element goes directly into the block. With one it is nested, which is how
  // the group test places a note under its group.
  zx_xml_file* Element(const char* type, const std::vector<std::pair<const char*, const char*>>& properties,
                       const Strings& records = {}, zx_xml_file* parent = nullptr) {
    zx_xml_file* element = nullptr;
    EXPECT_EQ(zx_aaaaxe(session_, type, "1.0", &element), 0);
    for (const auto& [name, value] : properties) EXPECT_EQ(zx_aaaaxf(session_, element, name, value), 0);
    for (const std::string& record : records)
      EXPECT_EQ(zx_xml_addrec(session_, element, "", record.c_str(), nullptr), 0);
    EXPECT_EQ(zx_aaaaxg(session_, parent ? parent : block_, type, ZX_XML_INCLUDE_EMBEDDED, element), 0);
    return element;
  }
  zx_xml_file* get() const { return block_; }

 private:
  zx_session_info_* session_;
  zx_xml_file* block_ = nullptr;
};

// Sets the note defaults for one test and puts the old ones back.
class NoteDefaults {
 public:
  // The initialisers save the current defaults before the body overwrites them. The defaults are
  // static and would otherwise carry over into later tests.
  NoteDefaults()
      : border_(Note::DefaultBorderColor()),
        background_(Note::DefaultBackgroundColor()),
        title_(Note::DefaultTitle()),
        comment_(Note::DefaultComment()),
        height_(Note::DefaultHeight()),
        width_(Note::DefaultWidth()) {
    Note::DefaultBorderColor("0x111");
    Note::DefaultBackgroundColor("0x222");
    Note::DefaultTitle("Note");
    // The default comment is reached through a reference and assigned, while the other defaults
    // have setters.
    Note::DefaultComment() = "Write here";
    Note::DefaultHeight(40);
    Note::DefaultWidth(80);
  }
  // Runs also when a test leaves early through ASSERT or FAIL, so the old defaults come back in
  // that case too.
  ~NoteDefaults() {
    Note::DefaultBorderColor(border_);
    Note::DefaultBackgroundColor(background_);
    Note::DefaultTitle(title_);
    Note::DefaultComment() = comment_;
    Note::DefaultHeight(height_);
    Note::DefaultWidth(width_);
  }

 private:
  std::string border_, background_, title_, comment_;
  unsigned height_, width_;
};

struct NoteFields {
  std::string border, background, title, comment;
  unsigned x, y, height, width;
};

// Comment() hands out a reference that tests also assign through, so the fields are read from a
// non-const note. They are copied into the result and the note stays as it was.
NoteFields FieldsOf(const NoteImp& constNote) {
  NoteImp& note = const_cast<NoteImp&>(constNote);
  return {note.BorderColor(), note.BackgroundColor(), note.Title(), note.Comment(),
          note.XCoord(),      note.YCoord(),          note.Height(), note.Width()};
}

// One check for each field, labelled with the case, so that a failure names both the field and the
// note.
void ExpectFields(const NoteImp& note, const NoteFields& expected, const std::string& what) {
  const NoteFields got = FieldsOf(note);
  EXPECT_EQ(got.border, expected.border) << what;
  EXPECT_EQ(got.background, expected.background) << what;
  EXPECT_EQ(got.title, expected.title) << what;
  EXPECT_EQ(got.comment, expected.comment) << what;
  EXPECT_EQ(got.x, expected.x) << what;
  EXPECT_EQ(got.y, expected.y) << what;
  EXPECT_EQ(got.height, expected.height) << what;
  EXPECT_EQ(got.width, expected.width) << what;
}

// These have to match the values NoteDefaults sets. The position has no default to set and starts
// at 0, 0. Border comes before background here, although the layout entries below list them the
// other way round.
const NoteFields DEFAULTS{"0x111", "0x222", "Note", "Write here", 0, 0, 40, 80};

using NoteTest = PoolEmptyAfter;

TEST_F(NoteTest, WithoutAnEntryKeepsTheDefaults) {
  NoteDefaults defaults;
  EngineSession session;
  LayoutBlock block(session);
  // The entry is for index 1 while the note asked for below is 0. Its position of 9 would show up
  // if the index were ignored.
  block.Element("Note", {{"Index", "1"}, {"XCoord", "9"}});
  RecordingDefinition owner;
  // The first round has no block at all, the second a block without the right entry; both must end
  // in the same defaults. The cast gives the braced list a single element type.
  for (zx_xml_file* layout : {static_cast<zx_xml_file*>(nullptr), block.get()}) {
    owner.layoutBlock = layout;
    // The block is set on the owner before the note is made, because the fields are checked right
    // after creation with no call in between that could load them.
    PoolPtr<NoteImp> note(NoteImp::PoolNew(session, &owner, 0));
    ExpectFields(*note, DEFAULTS, layout ? "other index" : "no block");
    EXPECT_EQ(note->Index(), 0u);
  }
}

TEST_F(NoteTest, AnEntryOverridesEachFieldItHolds) {
  NoteDefaults defaults;
  EngineSession session;
  LayoutBlock block(session);
  block.Element("Note", {{"Index", "0"},
                         {"BackgroundColor", "0xbg"},
                         {"BorderColor", "0xbd"},
                         {"XCoord", "15"},
                         {"YCoord", "25"},
                         {"Height", "35"},
                         {"Width", "45"},
                         {"Title", "Read me"}},
                {"line one", "line two"});
  block.Element("Note", {{"Index", "1"}, {"XCoord", "7"}, {"Width", ""}, {"Title", ""}});
  RecordingDefinition owner;
  owner.layoutBlock = block.get();

  PoolPtr<NoteImp> full(NoteImp::PoolNew(session, &owner, 0));
  // The two records become one comment, joined by line feed and carriage return.
  ExpectFields(*full, {"0xbd", "0xbg", "Read me", "line one\n\rline two", 15, 25, 35, 45}, "full entry");
  // Empty values keep the defaults; the note's text is its records, here none.
  PoolPtr<NoteImp> sparse(NoteImp::PoolNew(session, &owner, 1));
  // Position 7 comes from the entry, while 0, 40 and 80 are defaults. The default comment is not
  // kept, because an entry was found and it has no records.
  ExpectFields(*sparse, {"0x111", "0x222", "Note", "", 7, 0, 40, 80}, "sparse entry");
}

TEST_F(NoteTest, AGroupsNoteIsFoundUnderItsGroupOnly) {
  NoteDefaults defaults;
  EngineSession session;
  LayoutBlock block(session);
  // Each place has its own position, so the result tells which element was read: 5 for the
  // definition's note, 1 for the group itself, 50 for the note inside the group, and 0 when none
  // was found.
  block.Element("Note", {{"Index", "0"}, {"XCoord", "5"}});
  zx_xml_file* group =
      block.Element("Vocab Group", {{"Index", "0"}, {"Token", "Given Name"}, {"XCoord", "1"}});
  block.Element("Note", {{"Index", "0"}, {"XCoord", "50"}}, {}, group);
  RecordingDefinition owner;
  owner.layoutBlock = block.get();

  using tvpptest::TestGroup;
  // The group comes back as a plain pointer, and the table holds it until the loop takes it over.
  const auto vocab = [&](const std::string& token) -> GroupImp* {
    return TestGroup<GROUP_LIB_VOCAB>::PoolNew(session, &owner, nullptr, "G", 0, 0, std::vector<unsigned>{}, token);
  };
  struct Case {
    GroupImp* parent;
    unsigned index;
    unsigned x;
  };
  // Type, index and token of the group choose the element, and then the index chooses the note in
  // it. The noise group has the right token but the wrong type, and the last row has the right
  // group but no note 1, so both keep position 0.
  const Case cases[] = {
      {vocab("Given Name"), 0, 50},
      {vocab(""), 0, 50},             // no token: the first of type and index
      {vocab("Family Name"), 0, 0},   // another group's
      {TestGroup<GROUP_LIB_VOCAB_NOISE>::PoolNew(session, &owner, nullptr, "G", 0, 0, std::vector<unsigned>{},
                                                 "Given Name"),
       0, 0},
      {vocab("Given Name"), 1, 0},
  };
  for (const Case& c : cases) {
    // The group is taken over before the note is made, so the note ends first and never outlives
    // its parent.
    PoolPtr<GroupImp> parent(c.parent);
    PoolPtr<NoteImp> note(NoteImp::PoolNewInGroup(session, c.index, c.parent, &owner));
    EXPECT_EQ(note->XCoord(), c.x);
    EXPECT_EQ(note->Parent(), c.parent);
  }
  // Also index 0, but made on the definition: it finds the note lying directly in the block and
  // not the nested one.
  PoolPtr<NoteImp> onDefinition(NoteImp::PoolNew(session, &owner, 0));
  EXPECT_EQ(onDefinition->XCoord(), 5u);
}

TEST_F(NoteTest, SettersStoreCopiesKeepValues) {
  NoteDefaults defaults;
  EngineSession session;
  RecordingDefinition owner, other;
  PoolPtr<GroupImp> group(
      tvpptest::TestGroup<GROUP_LIB_CHOP>::PoolNew(session, &owner, nullptr, "G", 0, 0, std::vector<unsigned>{}));
  PoolPtr<NoteImp> note(NoteImp::PoolNew(session, &owner, 3));
  // The flag in the second argument makes no difference to a note: the value is stored with true
  // as well as with false.
  note->XCoord(7, true);
  note->YCoord(8, false);
  note->XCoord(9, false);
  note->Height(10);
  note->Width(11);
  note->BorderColor("b");
  note->BackgroundColor("g");
  note->Title("T");
  note->Comment() = "c";
  EXPECT_EQ(note->XCoord(), 9u);
  EXPECT_EQ(note->YCoord(), 8u);
  // Setting a note's fields does not call the owner, unlike the parameter classes tested below.
  EXPECT_TRUE(TakeCalls().empty());

  // The copy takes the fields and index 3 from the source, but its parent and owner come from the
  // arguments, so a note can be copied into another definition.
  PoolPtr<NoteImp> copy(NoteImp::PoolNewCopy(note.get(), group.get(), &other));
  ExpectFields(*copy, {"b", "g", "T", "c", 9, 8, 10, 11}, "copy");
  EXPECT_EQ(copy->Index(), 3u);
  EXPECT_EQ(copy->Owner(), &other);
  EXPECT_EQ(copy->Parent(), group.get());
}

// ---- category likelihoods ----

using CategoryLikelihoodTest = PoolEmptyAfter;

TEST_F(CategoryLikelihoodTest, EmptyPairAndSetThroughTheOwner) {
  RecordingDefinition owner;
  // Index 2 is set below, so the owner needs three entries first. The calls this records are then
  // thrown away.
  for (int i = 0; i < 3; ++i) owner.AddDefaultCategory();
  TakeCalls();
  PoolPtr<CategoryLikelihoodImp> empty(CategoryLikelihoodImp::PoolNewEmpty(2, &owner));
  EXPECT_EQ(empty->Category(), "");
  EXPECT_EQ(empty->Likelihood(), LIKELIHOOD_NONE);
  EXPECT_EQ(empty->Index(), 2u);

  // Set writes to the owner at the object's own index. Only entry 2 changes there; the other two
  // keep their empty names.
  empty->Set("NAME", LIKELIHOOD_HIGH);
  EXPECT_EQ(empty->Category(), "NAME");
  EXPECT_EQ(empty->Likelihood(), LIKELIHOOD_HIGH);
  EXPECT_EQ(TakeCalls(), Strings{"SetDefaultCategory(2, {NAME 3})"});
  EXPECT_EQ(owner.EntryTexts("DefaultCategory"), (Strings{" 5", " 5", "NAME 3"}));

  owner.Refuse("SetDefaultCategory");
  // The owner is asked before the object's own fields change, so after a refusal both the name and
  // the likelihood are still the old ones.
  EXPECT_THROW(empty->Set("WORD", LIKELIHOOD_LOW), ExceptionInvalidInput);
  EXPECT_EQ(empty->Category(), "NAME");
  EXPECT_EQ(empty->Likelihood(), LIKELIHOOD_HIGH);

  // Making a filled pair only stores its values; writing to the owner is left to Set.
  PoolPtr<CategoryLikelihoodImp> pair(CategoryLikelihoodImp::PoolNew("ADDR", LIKELIHOOD_VERY_LOW, 0, &owner));
  EXPECT_EQ(pair->Category(), "ADDR");
  EXPECT_EQ(pair->Likelihood(), LIKELIHOOD_VERY_LOW);
}

// ---- parse optimisation ----

TEST(ParseOptimization, ResourceLimitTableBothWays) {
  // The position in this table is the level. Each level must give its limit and come back from it,
  // for example 3 to 10000 and back to 3.
  const int limits[] = {2000, 2800, 7000, 10000, 25000, 50000};
  for (unsigned level = 0; level < 6; ++level) {
    EXPECT_EQ(ParameterParseOptimizationImp::ResourceLimitToCore(level), limits[level]);
    EXPECT_EQ(ParameterParseOptimizationImp::ResourceLimitFromCore(limits[level]), level);
  }
  // A limit has to match exactly: 3000 lies between two table values and 2001 is just above one,
  // and neither is rounded.
  for (int limit : {3000, 0, -1, 2001}) {
    try {
      ParameterParseOptimizationImp::ResourceLimitFromCore(limit);
      ADD_FAILURE() << limit;
    } catch (const ExceptionInvalidInput& e) {
      EXPECT_EQ(e.Message(), "Error: Invalid value for optimization resources");
    }
  }
  // Six levels run from 0 to 5, so 6 is the first one refused.
  EXPECT_THROW(ParameterParseOptimizationImp::ResourceLimitToCore(6), ExceptionInvalidInput);
  for (unsigned length : {0u, 1u, 2u}) EXPECT_EQ(ParameterParseOptimizationImp::CheckedInputLength(length), length);
  EXPECT_THROW(ParameterParseOptimizationImp::CheckedInputLength(3), ExceptionInvalidInput);
}

TEST(ParseOptimization, SettersCheckThenWriteThenKeep) {
  RecordingLog().clear();
  RecordingDefinition owner;
  // The 3 is the index that the settings pass on with each write; it appears as the second
  // argument in the recorded calls.
  ParameterParseOptimizationImp settings(&owner, 3);
  EXPECT_EQ(settings.ResourceLimit(), ParameterParseOptimization::DEFAULT_RESOURCE_LIMIT);
  EXPECT_EQ(settings.Levels(), ParameterParseOptimization::DEFAULT_LEVELS);
  EXPECT_EQ(settings.InputLength(), ParameterParseOptimization::DEFAULT_INPUT_LENGTH);

  struct Refused {
    std::function<void()> set;
    const char* message;
  };
  // Levels run from 5 to 10, so 4 and 11 are the nearest refused values; the limits themselves are
  // accepted further down.
  const Refused refused[] = {
      {[&] { settings.Levels(4); }, "Error: Invalid value for optimization levels"},
      {[&] { settings.Levels(11); }, "Error: Invalid value for optimization levels"},
      {[&] { settings.ResourceLimit(6); }, "Error: Invalid value for optimization resources"},
      {[&] { settings.InputLength(3); }, "Error: Invalid value for input length"},
  };
  for (const Refused& r : refused) {
    try {
      r.set();
      ADD_FAILURE() << r.message;
    } catch (const ExceptionInvalidInput& e) {
      EXPECT_EQ(e.Message(), r.message);
    }
  }
  // The check comes before the write: a bad value must not reach the owner, and the three defaults
  // 6, 1 and 2 stay.
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(settings.Levels(), 6u);
  EXPECT_EQ(settings.ResourceLimit(), 1u);
  EXPECT_EQ(settings.InputLength(), 2u);

  settings.Levels(5);
  settings.Levels(10);
  settings.ResourceLimit(5);
  settings.InputLength(0);
  // Each setter sends all three settings, in the order resource limit, levels, input length. After
  // Levels(5) that is 1 5 2, and the last call carries what the earlier ones stored: 5 10 0.
  EXPECT_EQ(TakeCalls(), (Strings{"SetParseOptimization({1 5 2}, 3)", "SetParseOptimization({1 10 2}, 3)",
                                  "SetParseOptimization({5 10 2}, 3)", "SetParseOptimization({5 10 0}, 3)"}));

  // The owner's refusal keeps the old value too.
  owner.Refuse("SetParseOptimization");
  // The value 7 is allowed, so this refusal comes from the owner. The earlier 10 has to stay,
  // since a new value is kept only once the owner has taken it.
  EXPECT_THROW(settings.Levels(7), ExceptionInvalidInput);
  EXPECT_EQ(settings.Levels(), 10u);
}

TEST(ParseOptimization, NotApplicableToAKindWithoutParser) {
  // A kind that leaves the base's answer.
  class Gender : public tvpptest::RecordingKind<DefinitionGender> {
   public:
    // The recording kind has its own version of this method, so the override goes around it to
    // reach the answer of DefinitionImp, which is to throw.
    void SetParseOptimization(const ParameterParseOptimization* settings, unsigned index) const override {
      DefinitionImp::SetParseOptimization(settings, index);
    }
  } owner;
  ParameterParseOptimizationImp settings(&owner, 0);
  try {
    settings.Levels(7);
    FAIL();
  } catch (const ExceptionConstraintViolated& e) {
    EXPECT_EQ(e.Message(), "Error: Method is not applicable for this definition");
  }
  // The exception leaves Levels before the new value is kept, so the default of 6 is still there.
  EXPECT_EQ(settings.Levels(), 6u);
}

// ---- entities ----

class EntityTest : public PoolEmptyAfter {
 protected:
  void SetUp() override {
    // An override replaces the base version, so the base has to be called for the log to be
    // emptied.
    PoolEmptyAfter::SetUp();
    owner.Entries("Entity") = {{std::string("M"), std::string("Male"), false},
                               {std::string("F"), std::string("Female"), false},
                               {std::string("U"), std::string("Unknown"), true}};
    // The list starts without entries. GetEntities makes triples that belong to it, and
    // EntriesToFill puts them in without writing anything back to the definition.
    list.reset(ParameterEntityValuesImp::PoolNew(&owner));
    std::vector<ParameterEntityTriple*> held;
    owner.GetEntities(held, list.get());
    list->EntriesToFill() = held;
    // The calls made while filling the list are dropped, so tests see only their own.
    RecordingLog().clear();
  }
  void TearDown() override {
    // The fixture's members outlive TearDown, so the list has to be freed here or its blocks would
    // be counted as left over.
    list.reset();
    PoolEmptyAfter::TearDown();
  }
  ParameterEntityTriple* At(size_t i) const { return list->Entities().at(i); }
  // Shows each entry's name if it is flagged and a dash if not, so one comparison checks the whole
  // list for a single flag.
  Strings Flags() const {
    Strings flags;
    for (ParameterEntityTriple* entity : list->Entities()) flags.push_back(entity->Flag() ? entity->Name() : "-");
    return flags;
  }

  RecordingDefinition owner;
  PoolPtr<ParameterEntityValuesImp> list;
};

TEST_F(EntityTest, SettingAFlagClearsItOnTheOthers) {
  // U holds the flag at first. Flagging M clears it, and the recorded write already shows U with
  // false.
  At(0)->Set("M", "Man", true);
  EXPECT_EQ(Flags(), (Strings{"M", "-", "-"}));
  // A change to one entry rewrites the whole list: remove all, add each in order, then report the
  // rename. That report comes even when the name stays, as M to M.
  EXPECT_EQ(TakeCalls(), (Strings{"RemoveAllEntities()", "AddEntity(M, Man, true)", "AddEntity(F, Female, false)",
                                  "AddEntity(U, Unknown, false)", "UpdateRenameEntity(M, M)"}));
  EXPECT_EQ(owner.EntryTexts("Entity"), (Strings{"M Man true", "F Female false", "U Unknown false"}));
  // Setting an entry without the flag leaves the flag of another one alone, so M keeps it.
  At(1)->Set("F", "Female", false);
  EXPECT_EQ(Flags(), (Strings{"M", "-", "-"}));
}

TEST_F(EntityTest, RenamesCheckTheDefinitionsNames) {
  try {
    At(0)->Set("F", "Male", false);
    FAIL();
  } catch (const ExceptionInvalidInput& e) {
    EXPECT_EQ(e.Message(), "Error: Duplicate name");
  }
  EXPECT_EQ(At(0)->Name(), "M");
  // A changed name is first looked up among the definition's own entities. That is one read, and
  // the duplicate is refused before any write.
  EXPECT_EQ(TakeCalls(), Strings{"GetEntities(_)"});

  At(0)->Set("X", "Other", false);
  EXPECT_EQ(At(0)->Name(), "X");
  // The rename is reported last, with the old name first, once the rewritten list is in the
  // definition.
  EXPECT_EQ(TakeCalls().back(), "UpdateRenameEntity(M, X)");
}

TEST_F(EntityTest, NewEntriesReachTheDefinitionOnceSet) {
  // A new entry exists only in the list until it is set; adding it makes no call to the
  // definition.
  ParameterEntityTriple* added = list->AddEntity();
  ParameterEntityTriple* unset = list->AddEntity();
  EXPECT_EQ(added->Name(), "");
  EXPECT_EQ(added->Value(), "");
  EXPECT_FALSE(added->Flag());
  EXPECT_TRUE(TakeCalls().empty());

  added->Set("N", "Neuter", false);
  // The new name is checked first, then the whole list is written. The second new entry is left
  // out because it was never set, and no rename is reported because N had no name before.
  EXPECT_EQ(TakeCalls(), (Strings{"GetEntities(_)", "RemoveAllEntities()", "AddEntity(M, Male, false)",
                                  "AddEntity(F, Female, false)", "AddEntity(U, Unknown, true)",
                                  "AddEntity(N, Neuter, false)"}));

  // Removing what the definition never heard of changes nothing there.
  list->RemoveEntity(unset);
  // This entry is called M like a held one but belongs to another list. Entries are matched by
  // identity and not by name, so the real M stays.
  ParameterEntityValuesImp foreignList(&owner);
  ParameterEntityTripleImp foreign("M", "Male", false, &foreignList);
  list->RemoveEntity(&foreign);
  list->RemoveEntity(nullptr);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(list->Entities().size(), 4u);

  list->RemoveEntity(At(1));
  // Removing a known entry rewrites the remaining ones, with U still flagged, and then reports the
  // name that is gone.
  EXPECT_EQ(TakeCalls(), (Strings{"RemoveAllEntities()", "AddEntity(M, Male, false)", "AddEntity(U, Unknown, true)",
                                  "AddEntity(N, Neuter, false)", "UpdateRemoveEntity(F)"}));
}

TEST_F(EntityTest, ARefusedWriteLeavesListAndDefinitionAsTheyWere) {
  // The entry after M is refused once: the one that would be Z.
  owner.Refuse("AddEntity", 2);
  // The write fails after the old entities were removed and M was added back, so restoring means
  // putting the former entries into the definition again as well as undoing the change in the
  // list.
  EXPECT_THROW(At(1)->Set("Z", "Zed", true), ExceptionInvalidInput);
  EXPECT_EQ(At(1)->Name(), "F");
  EXPECT_EQ(At(1)->Value(), "Female");
  // Z asked for the flag, so U had lost it for a moment; it must have it back.
  EXPECT_EQ(Flags(), (Strings{"-", "-", "U"}));
  std::vector<AbbrevDesc> held;
  // Asks the definition and not the list, since either could be right while the other is not.
  owner.GetEntities(held);
  Strings names;
  for (const AbbrevDesc& entity : held) names.push_back(entity.abbreviation);
  EXPECT_EQ(names, (Strings{"M", "F", "U"}));
}

TEST_F(EntityTest, CopyForAnotherOwner) {
  // The fourth entry is never set, to check that the copy includes it and still knows that it is
  // unset.
  list->AddEntity();
  RecordingDefinition other;
  PoolPtr<ParameterEntityValuesImp> copy(ParameterEntityValuesImp::Copy(list.get(), &other));
  ASSERT_EQ(copy->Entities().size(), 4u);
  EXPECT_EQ(copy->Owner(), &other);
  for (size_t i = 0; i < 3; ++i) {
    // The copy must have entries of its own; shared ones would write to the wrong owner and be
    // freed twice.
    EXPECT_NE(copy->Entities()[i], At(i));
    EXPECT_EQ(copy->Entities()[i]->Name(), At(i)->Name());
    EXPECT_EQ(copy->Entities()[i]->Value(), At(i)->Value());
    EXPECT_EQ(copy->Entities()[i]->Flag(), At(i)->Flag());
  }
  EXPECT_FALSE(static_cast<ParameterEntityTripleImp*>(copy->Entities()[3])->IsSet());
  // The copy writes to its own owner.
  copy->Entities()[0]->Set("M", "Male", false);
  EXPECT_EQ(owner.EntryTexts("Entity"), (Strings{"M Male false", "F Female false", "U Unknown true"}));
  EXPECT_EQ(other.EntryTexts("Entity"), (Strings{"M Male false", "F Female false", "U Unknown true"}));

  // A pool that gives out leaves no half copy.
  ZxbMemPool::failNthGetBytes(3);
  // The third request for memory fails, when part of the copy may already exist. Copy answers with
  // null and does not throw, and the block count in TearDown shows whether that part was given
  // back.
  EXPECT_EQ(ParameterEntityValuesImp::Copy(list.get(), &other), nullptr);
  // Zero turns the forced failure off again, so it cannot hit a later allocation.
  ZxbMemPool::failNthGetBytes(0);
}

}  // namespace
