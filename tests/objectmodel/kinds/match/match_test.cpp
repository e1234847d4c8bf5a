// Match definitions through the real engine, and with them the token-row
// layer: the stored and the new diagram, switching tokens, the embedded
// parse definition, copies, the parameter lists, the windows and the shifts.
//
// Fixture tests/kb/matchkind/l2.loc.xml: the parse-kind locale (datatype
// Name with Prefix, Given, Middle, Family, Suffix and the parse definition
// "Names") with a datatype Phone (Area, Number) and two match definitions:
// "Name Match" embedding "Names" and using Family, then Given (Family holds
// two entries in each library list, Given one; windows end at 12 and 20;
// preprocessing schemes streets and caseless), and "Phone Match" on Phone
// without a parse definition (one token, Phone).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "seeded_appearance.h"
#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "slot_calls.h"
#include "token_row_kb.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// The answer of TokenIndexFromName for a name not in use, and of UseToken when it is told to
// switch off a token that is already off.
constexpr unsigned NONE = ~0u;

// SetUp runs in two steps, PrepareKb then Activate, so that a derived fixture can do something to
// the files in between. The tests get at a definition through the wrapper (Tokens, Shown) and
// through raw engine reads (the Engine... helpers), and compare the two.
class MatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareKb();
    Activate();
  }
  // Obtains the Zem and writes the knowledge base to disk; no locale is loaded yet. TearDown gives
  // the Zem back.
  void PrepareKb() {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddMatchKindKb(kb_);
  }
  // The path has to be set before the activation, as the locale is looked up by its name beneath
  // that path.
  void Activate() {
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  // The cast gives null for a definition that is not a match definition, so a test asserts on the
  // pointer before using it.
  DefinitionMatchImp* Match(const std::string& name) const {
    return dynamic_cast<DefinitionMatchImp*>(locale_->FindDefinition(name, DEFINITION_MATCH));
  }
  DefinitionMatchImp* Create(const std::string& name, const std::string& datatype) const {
    return dynamic_cast<DefinitionMatchImp*>(locale_->CreateDefinition(DEFINITION_MATCH, name, datatype));
  }
  // Top-level boxes only; the boxes inside a group are not visited.
  static std::vector<NodeType> TopTypes(const Definition& definition) {
    std::vector<NodeType> types;
    for (Node* node : definition.Nodes()) types.push_back(node->Type());
    return types;
  }
  // The pointers belong to the diagram as it stands now. Switching a token rebuilds the row, so
  // the tests call this again after a switch instead of keeping an earlier vector.
  static std::vector<GroupTokenMatchImp*> Groups(const Definition& definition) {
    std::vector<GroupTokenMatchImp*> groups;
    for (Node* node : definition.Nodes())
      if (auto* group = dynamic_cast<GroupTokenMatchImp*>(node)) groups.push_back(group);
    return groups;
  }
  // Reads the row from the boxes, left to right as the diagram lists them: "Family+" is a token in
  // use, "Prefix-" one that is offered but switched off.
  static Strings Shown(const Definition& definition) {
    Strings names;
    for (GroupTokenMatchImp* group : Groups(definition)) names.push_back(group->Token() + (group->Used() ? "+" : "-"));
    return names;
  }
  // The tokens in use as the definition lists them, in index order. Unlike Shown it does not look
  // at the boxes, so checking both shows whether the diagram follows the definition.
  static Strings Tokens(const DefinitionMatchImp& definition) {
    Strings tokens;
    definition.GetTokens(tokens);
    return tokens;
  }
  // Reads the validity flag straight from the engine, without calling Valid. The start value -1 is
  // neither of the expected answers 0 and 1, so a call that writes nothing is noticed.
  static int EngineValidFlag(const DefinitionMatchImp& definition) {
    int flag = -1;
    EXPECT_EQ(zx_aaaaes(definition.Session(), static_cast<int>(definition.Index()), &flag), 0);
    return flag;
  }
  // The raw flag word of the k-th preprocessing scheme. The engine call also fills in the name,
  // which needs a full-size buffer even though it is dropped here.
  static unsigned EngineSchemeWord(const DefinitionMatchImp& definition, int k) {
    std::vector<char> name(ZX_SCHEME_NAME_SIZE, '\0');
    unsigned word = 0;
    EXPECT_EQ(zx_aaaadr(definition.Session(), static_cast<int>(definition.Index()), k, name.data(), &word), 0);
    return word;
  }
  // The length in bytes as the engine counts it, one more than GetMatchcodeLength because of the
  // terminator: 161 against 160.
  static unsigned EngineLength(const DefinitionMatchImp& definition) {
    unsigned bytes = 0;
    EXPECT_EQ(zx_match_defn_matchcode_length_get(definition.Session(), static_cast<int>(definition.Index()), &bytes),
              0);
    return bytes;
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  // ReleaseZem has run by then, since TearDown comes before the members are destroyed.
  tvpptest::SeededAppearance appearance_;  // boxes with sizes and spacings
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  Kb kb_;
};

// The tokens in use come first in their own order, Family then Given. The rest follow in the order
// of the parse definition: Prefix, Middle, Suffix.
const Strings STORED_ROW = {"Family+", "Given+", "Prefix-", "Middle-", "Suffix-"};

TEST_F(MatchTest, StoredDiagramShowsTheTokensInUseThenTheParseTokensSwitchedOff) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // Nine boxes: three fixed ones at 0 to 2, the token groups at 3 to 7 and the layout at 8. Later
  // tests use these positions directly.
  EXPECT_EQ(TopTypes(*match),
            (std::vector<NodeType>{NODE_DEFINITION_MATCH, GROUP_LIB_SCHEME_PREPROCESSING,
                                   NODE_DEFINITION_EMBEDDED_PARSE, GROUP_TOKEN_MATCH, GROUP_TOKEN_MATCH,
                                   GROUP_TOKEN_MATCH, GROUP_TOKEN_MATCH, GROUP_TOKEN_MATCH, NODE_MATCHCODE_LAYOUT}));
  // The boxes show five tokens while the definition lists two: a token of the parse definition is
  // offered in the row without being part of the match definition.
  EXPECT_EQ(Shown(*match), STORED_ROW);
  EXPECT_EQ(Tokens(*match), (Strings{"Family", "Given"}));
  EXPECT_EQ(match->GetEmbeddedParseDefinition(), "Names");
  EXPECT_TRUE(match->GetAllowParsedInput());
  EXPECT_TRUE(match->ParsedInputAllowed());
  EXPECT_EQ(match->FirstTokenGroup(), match->Nodes()[DefinitionMatchImp::FIRST_TOKEN_GROUP_INDEX]);
  // One box for each stored preprocessing scheme.
  EXPECT_EQ(dynamic_cast<Group*>(match->Nodes()[1])->Nodes().size(), 2u);

  // The row shares one y; the layout stands below it, every group its previous box.
  const std::vector<GroupTokenMatchImp*> groups = Groups(*match);
  Node* layout = match->LastNode();
  // Neighbours may touch but not overlap. With the left box at x 10 and 20 wide, the next one has
  // to be beyond 29, so 30 is the first position that passes.
  for (std::size_t i = 1; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i]->YCoord(), groups[0]->YCoord());
    EXPECT_GT(groups[i]->XCoord(), groups[i - 1]->XCoord() + groups[i - 1]->Width() - 1);
  }
  for (GroupTokenMatchImp* group : groups) EXPECT_GT(layout->YCoord(), group->YCoord() + group->Height());
  // The layout is linked to the token groups, those switched off included, in row order.
  EXPECT_EQ(layout->PreviousNodes(), (std::vector<Node*>(groups.begin(), groups.end())));

  // Counts come per token; a token not in use counts nothing.
  struct CountCase {
    NodeType type;
    const char* token;
    unsigned count;
  };
  // Middle is in the row but not in use, "family" differs in case from the token, and the last two
  // types are not kept per token; each of these answers 0 instead of throwing.
  for (const CountCase& c : std::vector<CountCase>{{NODE_LIB_REGEX_MATCH, "Family", 2},
                                                   {NODE_LIB_VOCAB_NOISE, "Family", 2},
                                                   {NODE_LIB_SCHEME_MATCH, "Family", 2},
                                                   {NODE_LIB_PHONETICS, "Family", 2},
                                                   {NODE_LIB_PHONETICS, "Given", 1},
                                                   {NODE_LIB_REGEX_MATCH, "Middle", 0},
                                                   {NODE_LIB_REGEX_MATCH, "family", 0},
                                                   {NODE_LIB_SCHEME_PREPROCESSING, "Family", 0},
                                                   {NODE_MATCHCODE_LAYOUT, "Family", 0}})
    EXPECT_EQ(match->GetCount(c.type, c.token), c.count) << c.type << " " << c.token;

  // The per-token and preprocessing lists have no upper limit that 1000 would reach. Removing is
  // allowed as long as there is an entry to remove.
  for (NodeType type : {NODE_LIB_PHONETICS, NODE_LIB_REGEX_MATCH, NODE_LIB_SCHEME_MATCH,
                        NODE_LIB_SCHEME_PREPROCESSING, NODE_LIB_VOCAB_NOISE}) {
    EXPECT_TRUE(match->AllowMore(type, 1000)) << type;
    EXPECT_FALSE(match->AllowLess(type, 0)) << type;
    EXPECT_TRUE(match->AllowLess(type, 1)) << type;
  }
  // The layout and the embedded parse box are single fixed boxes, and a plain vocabulary is not a
  // list of this kind, so neither adding nor removing is offered.
  for (NodeType type : {NODE_MATCHCODE_LAYOUT, NODE_LIB_VOCAB, NODE_DEFINITION_EMBEDDED_PARSE}) {
    EXPECT_FALSE(match->AllowMore(type, 0)) << type;
    EXPECT_FALSE(match->AllowLess(type, 1)) << type;
  }

  LibraryFiles libraries;
  // A file used more than once is listed once: names.phx appears a single time although Family has
  // two phonetics entries and Given has one.
  match->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"streets.sch", LIBRARY_SCHEME},
                                     {"caseless.sch", LIBRARY_SCHEME},
                                     {"names.rgx", LIBRARY_REGEXLIB},
                                     {"shape.rgx", LIBRARY_REGEXLIB},
                                     {"small.vcb", LIBRARY_VOCABULARY},
                                     {"turkish.vcb", LIBRARY_VOCABULARY},
                                     {"names.phx", LIBRARY_PHONETICS}}));

  // Name and kind must both agree. The empty name asks whether nothing is embedded, so it is false
  // here and true for the phone definition without a parse definition.
  EXPECT_TRUE(match->Embeds("Names", DEFINITION_PARSE));
  EXPECT_FALSE(match->Embeds("Names", DEFINITION_CASE));
  EXPECT_FALSE(match->Embeds("", DEFINITION_PARSE));
  EXPECT_EQ(match->TokenIndexFromName("Given"), 1u);
  EXPECT_EQ(match->TokenIndexFromName("given"), NONE);
  std::string why;
  // Goes three levels down: the top-level boxes, the boxes in a group, and the entries of a list
  // inside a token group. The box type and the reason are printed on failure, as the loop alone
  // would not tell which box was refused.
  for (Node* node : match->Nodes()) {
    EXPECT_TRUE(node->Valid(why)) << node->Type() << ": " << why;
    if (auto* group = dynamic_cast<Group*>(node))
      for (Node* child : group->Nodes()) {
        EXPECT_TRUE(child->Valid(why)) << child->Type() << ": " << why;
        if (auto* inner = dynamic_cast<Group*>(child)) {
          for (Node* entry : inner->Nodes()) EXPECT_TRUE(entry->Valid(why)) << entry->Type() << ": " << why;
        }
      }
  }
  EXPECT_TRUE(match->Valid(why)) << why;
}

TEST_F(MatchTest, NewDefinitionHasOneTokenNamedAsItsDatatype) {
  DefinitionMatchImp* phone = Create("Fresh Phone", "Phone");
  ASSERT_NE(phone, nullptr);
  // With no parse definition there is a single token group, which gives the smallest diagram the
  // kind can have.
  EXPECT_EQ(phone->Nodes().size(), DefinitionMatchImp::NUM_MIN_NODES);
  EXPECT_EQ(Shown(*phone), (Strings{"Phone+"}));
  EXPECT_EQ(Tokens(*phone), (Strings{"Phone"}));
  EXPECT_EQ(phone->GetEmbeddedParseDefinition(), "");
  EXPECT_TRUE(phone->Embeds("", DEFINITION_PARSE));
  EXPECT_FALSE(phone->Embeds("Names", DEFINITION_PARSE));
  // Four bytes are counted for each character, so 15 characters make 60.
  EXPECT_EQ(phone->GetMatchcodeLength("Phone", 0), 60u);  // a new definition's 15 characters
  std::string why;
  EXPECT_TRUE(phone->Valid(why)) << why;
  // Read after Valid has accepted the definition; the test without active tokens covers the other
  // side, where Valid fails and the flag stays 0.
  EXPECT_EQ(EngineValidFlag(*phone), 1);
  // Export needs a document to write into, so an empty one is made first; the test asks no more
  // than that the export does not throw.
  XmlDocument container(phone->Session());
  ASSERT_EQ(zx_aaaaxe(phone->Session(), "Locale Settings", "7.0", container.Out()), 0);
  EXPECT_NO_THROW(phone->Export(container.get()));

  // The generated slot check: every slot the list names the kind in.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*phone, DEFINITION_MATCH), Strings{});
}

TEST_F(MatchTest, NoActiveTokenIsInvalidAndLeavesTheEngineFlag) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // The flag is cleared by hand first. If Valid set it in spite of failing, the last check of this
  // test would read 1 instead of 0.
  ASSERT_EQ(zx_aaaaou(match->Session(), static_cast<int>(match->Index()), 0), 0);
  // Switched off through their groups (each switch rebuilds the row).
  for (const char* token : {"Family", "Given"}) {
    // The groups are fetched anew for each token, and the loop is left right after the switch:
    // Used(false) rebuilds the row, so the remaining pointers of this vector must not be followed.
    for (GroupTokenMatchImp* group : Groups(*match))
      if (group->Token() == token) {
        group->Used(false);
        break;
      }
  }
  EXPECT_EQ(Tokens(*match), Strings{});
  // With nothing in use there is no leading part, and the row is simply the order of the parse
  // definition. Given and Family therefore stand in other places than in the stored row.
  EXPECT_EQ(Shown(*match), (Strings{"Prefix-", "Given-", "Middle-", "Family-", "Suffix-"}));
  std::string why;
  EXPECT_FALSE(match->Valid(why));
  EXPECT_EQ(why, MSG_NO_TOKENS_ACTIVE);
  EXPECT_EQ(EngineValidFlag(*match), 0);
}

TEST_F(MatchTest, UseTokenTwiceChangesNothingTheSecondTime) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // A token switched on is appended after those in use: Family is 0, Given 1, so Middle becomes 2.
  // The second call answers the same index.
  EXPECT_EQ(match->UseToken("Middle", true), 2u);
  EXPECT_EQ(Shown(*match), (Strings{"Family+", "Given+", "Middle+", "Prefix-", "Suffix-"}));
  // Compares the box pointers, not their contents, so a row that was rebuilt with equal boxes
  // would count as changed.
  const std::vector<Node*> boxes = match->Nodes();
  EXPECT_EQ(match->UseToken("Middle", true), 2u);
  EXPECT_EQ(match->Nodes(), boxes);  // not rebuilt
  // Switching off answers the index the token had. The others close up: Given goes from 1 to 0 and
  // Middle from 2 to 1.
  EXPECT_EQ(match->UseToken("Family", false), 0u);
  EXPECT_EQ(Tokens(*match), (Strings{"Given", "Middle"}));
  const std::vector<Node*> again = match->Nodes();
  EXPECT_EQ(match->UseToken("Family", false), NONE);
  EXPECT_EQ(match->Nodes(), again);
  EXPECT_EQ(Tokens(*match), (Strings{"Given", "Middle"}));
  // A name the datatype does not have is refused and leaves no token behind.
  EXPECT_FALSE(WhatOf<ExceptionSingle>([&] { match->UseToken("Nickname", true); }).empty());
  EXPECT_EQ(Tokens(*match), (Strings{"Given", "Middle"}));
}

TEST_F(MatchTest, OnlyTokenSwitchedOffAndOnAgainThroughItsGroup) {
  DefinitionMatchImp* phone = Match("Phone Match");
  ASSERT_NE(phone, nullptr);
  ASSERT_EQ(Shown(*phone), (Strings{"Phone+"}));
  // The temporary vector ends with this statement while the box lives on in the diagram. The row
  // is rebuilt by the call, so switching on again below asks for the group afresh.
  Groups(*phone).front()->Used(false);
  EXPECT_EQ(Tokens(*phone), Strings{});
  EXPECT_EQ(Shown(*phone), (Strings{"Phone-"}));  // still offered
  std::string why;
  EXPECT_FALSE(phone->Valid(why));
  EXPECT_EQ(why, MSG_NO_TOKENS_ACTIVE);
  Groups(*phone).front()->Used(true);
  EXPECT_EQ(Tokens(*phone), (Strings{"Phone"}));
  EXPECT_EQ(Shown(*phone), (Strings{"Phone+"}));
  EXPECT_TRUE(phone->Valid(why)) << why;
}

TEST_F(MatchTest, CloneToAnotherDatatypeRenamesTheSingleTokenOnly) {
  DefinitionMatchImp* phone = Match("Phone Match");
  DefinitionMatchImp* name = Match("Name Match");
  ASSERT_NE(phone, nullptr);
  ASSERT_NE(name, nullptr);
  // The clone belongs to the PoolPtr. The single token of the source bears the name of its
  // datatype, Phone, and so takes the name of the new datatype, Pair.
  PoolPtr<DefinitionMatchImp> pair(phone->Clone("Pair Match", "Pair", locale_));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(Tokens(*pair), (Strings{"Pair"}));
  EXPECT_EQ(Shown(*pair), (Strings{"Pair+"}));
  MatchcodePositions windows;
  // Fills the map with StartEndPair pointers by token name; they are read before the map is
  // disposed of.
  pair->GetTokenMatchcodePositions(windows);
  ASSERT_EQ(windows.count("Pair"), 1u);
  // The window was copied with the token: a newly made definition would have 15 characters here,
  // not 10.
  EXPECT_EQ(windows["Pair"][0]->End(), 10u);
  tvpptest::DisposeSlotArgument(windows);
  // The layout box lists the renamed token.
  EXPECT_EQ(dynamic_cast<NodeMatchcodeLayout*>(pair->LastNode())->TokenMatchcodePositions().count("Pair"), 1u);

  // These tokens come from the embedded parse definition and not from the datatype, so a new
  // datatype leaves their names alone, and the row keeps its order too.
  PoolPtr<DefinitionMatchImp> kept(name->Clone("Kept Match", "Pair", locale_));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Tokens(*kept), (Strings{"Family", "Given"}));
  EXPECT_EQ(Shown(*kept), STORED_ROW);
  // With the same datatype the renaming has nothing to change.
  PoolPtr<DefinitionMatchImp> same(phone->Clone("Same Match", "Phone", locale_));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Tokens(*same), (Strings{"Phone"}));
  std::string why;
  EXPECT_TRUE(pair->Valid(why)) << why;
  // The copies are unloaded while their PoolPtrs still hold them and the locale is still active;
  // TearDown releases the Zem only after this test body has ended.
  pair->Unload();
  kept->Unload();
  same->Unload();
}

// One table over the four per-token families: the caller's (low, high) is
// the engine's (high, low).
struct FamilyCase {
  const char* family;
  const char* added;
  // Takes token, library, low, high and answers the index of the new entry.
  unsigned (*add)(DefinitionMatchImp&, const std::string&, const std::string&, int, int);
  // Reads entry k of the token's list; the range comes back as low, high, and either pointer may
  // be null.
  void (*get)(DefinitionMatchImp&, const std::string&, unsigned, std::string&, int*, int*);
  // Reads the same entry from the engine by token index, with the high end written before the low
  // end.
  int (*engine)(zx_session_info_*, int, int, int, char*, int*, int*);
  void (*removeAll)(DefinitionMatchImp&, const std::string&);
};

// Brings the scheme read into the shape shared by the other three families: the flag word and the
// stop value are read and dropped, the order high, low is kept.
int EngineMatchScheme(zx_session_info_* s, int index, int t, int k, char* name, int* high, int* low) {
  unsigned flags = 0;
  int stop = 0;
  return zx_aaaaft(s, index, t, k, name, &flags, &stop, high, low);
}

// The lambdas capture nothing, so they convert to the plain function pointers of FamilyCase. A
// further family needs just one more row here.
const FamilyCase FAMILIES[] = {
    {"match regexlibs", "grow.rgx",
     [](DefinitionMatchImp& m, const std::string& t, const std::string& n, int l, int h) {
       return m.AddMatchRegexlib(t, n, l, h);
     },
     [](DefinitionMatchImp& m, const std::string& t, unsigned k, std::string& n, int* l, int* h) {
       m.GetMatchRegexlib(t, k, n, l, h);
     },
     zx_aaaafl, [](DefinitionMatchImp& m, const std::string& t) { m.RemoveAllMatchRegexlibs(t); }},
    {"noise vocabularies", "small.vcb",
     [](DefinitionMatchImp& m, const std::string& t, const std::string& n, int l, int h) {
       return m.AddNoiseVocab(t, n, l, h);
     },
     [](DefinitionMatchImp& m, const std::string& t, unsigned k, std::string& n, int* l, int* h) {
       m.GetNoiseVocab(t, k, n, l, h);
     },
     zx_aaaafp, [](DefinitionMatchImp& m, const std::string& t) { m.RemoveAllNoiseVocabs(t); }},
    {"match schemes", "nosens.sch",
     [](DefinitionMatchImp& m, const std::string& t, const std::string& n, int l, int h) {
       // Schemes take two settings more than the other families. They are fixed here to ignoring
       // case and stopping, and the read below checks the second.
       return m.AddMatchScheme(t, n, false, true, l, h);
     },
     [](DefinitionMatchImp& m, const std::string& t, unsigned k, std::string& n, int* l, int* h) {
       bool caseSensitive = true;
       // Starts as the opposite of what is expected, so the check fails if the call leaves it
       // unwritten. The check runs for the entry just added and also for stored entry 0, which the
       // test reads with null pointers.
       bool stop = false;
       m.GetMatchScheme(t, k, n, caseSensitive, stop, l, h);
       EXPECT_TRUE(stop);
     },
     EngineMatchScheme, [](DefinitionMatchImp& m, const std::string& t) { m.RemoveAllMatchSchemes(t); }},
    {"phonetics libraries", "names.phx",
     [](DefinitionMatchImp& m, const std::string& t, const std::string& n, int l, int h) {
       return m.AddPhoneticsLib(t, n, l, h);
     },
     [](DefinitionMatchImp& m, const std::string& t, unsigned k, std::string& n, int* l, int* h) {
       m.GetPhoneticsLib(t, k, n, l, h);
     },
     zx_aaaafx, [](DefinitionMatchImp& m, const std::string& t) { m.RemoveAllPhoneticsLibs(t); }},
};

TEST_F(MatchTest, EveryFamilyKeepsTheCallersRangeOrder) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  for (const FamilyCase& c : FAMILIES) {
    SCOPED_TRACE(c.family);
    // Family holds two entries in each list, at 0 and 1, so the new one is 2.
    EXPECT_EQ(c.add(*match, "Family", c.added, 10, 90), 2u);
    std::string name;
    int low = -1;
    int high = -1;
    c.get(*match, "Family", 2, name, &low, &high);
    EXPECT_EQ(name, c.added);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 90);
    std::vector<char> stored(ZX_PARSE_CAT_REGEXLIB_NAME_SIZE, '\0');
    int engineFirst = -1;
    int engineSecond = -1;
    // The engine wants indexes, not names: token 0 is Family, entry 2 the one just added.
    ASSERT_EQ(c.engine(match->Session(), static_cast<int>(match->Index()), 0, 2, stored.data(), &engineFirst,
                       &engineSecond),
              0);
    EXPECT_EQ(engineFirst, 90);  // high first
    EXPECT_EQ(engineSecond, 10);
    // Null range pointers are skipped.
    c.get(*match, "Family", 0, name, nullptr, nullptr);
    // A token that is merely offered in the row is refused; adding a library does not switch it
    // on.
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { c.add(*match, "Middle", c.added, 0, 100); }),
              std::string("Error: ") + MSG_TOKEN_NOT_IN_USE);
    // Empties the list of Given alone, so that the counts after the loop show both that Family
    // keeps its three entries and that Given has none.
    c.removeAll(*match, "Given");
  }
  for (NodeType type : {NODE_LIB_REGEX_MATCH, NODE_LIB_VOCAB_NOISE, NODE_LIB_SCHEME_MATCH, NODE_LIB_PHONETICS}) {
    // Two stored entries and the added one. Removing by token name has not touched the list of
    // another token.
    EXPECT_EQ(match->GetCount(type, "Family"), 3u) << type;
    EXPECT_EQ(match->GetCount(type, "Given"), 0u) << type;
  }
  // A match scheme reads case-sensitive unless the engine's word ignores case.
  for (unsigned k : {0u, 1u}) {
    std::string scheme;
    bool caseSensitive = false;
    bool stop = false;
    match->GetMatchScheme("Family", k, scheme, caseSensitive, stop, nullptr, nullptr);
    std::vector<char> stored(ZX_SCHEME_NAME_SIZE, '\0');
    unsigned word = 0;
    int stopValue = 0;
    int high = 0;
    int low = 0;
    ASSERT_EQ(zx_aaaaft(match->Session(), static_cast<int>(match->Index()), 0, static_cast<int>(k), stored.data(),
                        &word, &stopValue, &high, &low),
              0);
    // The engine's bit says "ignore case" and the wrapper's flag says the opposite, hence the
    // comparison with 0. The stop value is a number in the engine, and anything above 0 counts as
    // true.
    EXPECT_EQ(caseSensitive, (word & ZX_SCHEME_CASELESS) == 0) << scheme;
    EXPECT_EQ(stop, stopValue > 0) << scheme;
  }
  // Per-token uppercasing.
  match->SetAutomaticUppercasing("Given", false);
  EXPECT_FALSE(match->GetAutomaticUppercasing("Given"));
  // The setting belongs to the token: switching it off for Given leaves Family on.
  EXPECT_TRUE(match->GetAutomaticUppercasing("Family"));
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { match->GetAutomaticUppercasing("Suffix"); }),
            std::string("Error: ") + MSG_TOKEN_NOT_IN_USE);
}

// Every ranged box refuses a range the engine would keep but never apply, and
// leaves its entry as it was; a full range is taken.
TEST_F(MatchTest, RangedBoxesRefuseRangesOutsideTheScaleOrInverted) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // Holds the boxes of the four ranged types, wherever they are nested.
  std::vector<Node*> boxes;
  // A std::function rather than auto, because the lambda calls itself to go into nested groups.
  std::function<void(const std::vector<Node*>&)> collect = [&](const std::vector<Node*>& nodes) {
    for (Node* node : nodes) {
      if (auto* group = dynamic_cast<Group*>(node))
        collect(group->Nodes());
      else if (node->Type() == NODE_LIB_PHONETICS || node->Type() == NODE_LIB_REGEX_MATCH ||
               node->Type() == NODE_LIB_VOCAB_NOISE || node->Type() == NODE_LIB_SCHEME_MATCH)
        boxes.push_back(node);
    }
  };
  collect(match->Nodes());
  std::vector<NodeType> seen;
  // Makes sure that each of the four types was found; without this the loop below would pass
  // without testing a type that is missing from the diagram.
  for (Node* box : boxes) seen.push_back(box->Type());
  for (NodeType type : {NODE_LIB_PHONETICS, NODE_LIB_REGEX_MATCH, NODE_LIB_VOCAB_NOISE, NODE_LIB_SCHEME_MATCH})
    EXPECT_NE(std::find(seen.begin(), seen.end(), type), seen.end()) << type;

  // Just one of the casts succeeds for a given box. The first three types have no setter for the
  // range alone, so the box gets its own library name again and nothing but the range changes.
  auto setRange = [](Node* box, int low, int high) {
    if (auto* b = dynamic_cast<NodeLibPhonetics*>(box)) b->Set(b->Library(), low, high);
    if (auto* b = dynamic_cast<NodeLibRegexMatch*>(box)) b->Set(b->Library(), low, high);
    if (auto* b = dynamic_cast<NodeLibVocabNoise*>(box)) b->Set(b->Library(), low, high);
    if (auto* b = dynamic_cast<NodeLibSchemeMatch*>(box)) b->SensitivityRange(low, high);
  };
  // The last cast is not tested, since collect admits no type besides these four. A new ranged
  // type has to be added in collect, setRange and rangeOf together.
  auto rangeOf = [](Node* box) {
    if (auto* b = dynamic_cast<NodeLibPhonetics*>(box)) return std::make_pair(b->SensitivityLow(), b->SensitivityHigh());
    if (auto* b = dynamic_cast<NodeLibRegexMatch*>(box)) return std::make_pair(b->SensitivityLow(), b->SensitivityHigh());
    if (auto* b = dynamic_cast<NodeLibVocabNoise*>(box)) return std::make_pair(b->SensitivityLow(), b->SensitivityHigh());
    auto* b = dynamic_cast<NodeLibSchemeMatch*>(box);
    return std::make_pair(b->SensitivityLow(), b->SensitivityHigh());
  };
  // In order: clearly inverted, both ends outside, low one below the scale, high one above it, and
  // inverted by a single step.
  const struct {
    int low, high;
  } BAD[] = {{90, 10}, {-5, 200}, {-1, 50}, {50, 101}, {51, 50}};
  for (Node* box : boxes) {
    SCOPED_TRACE(box->Type());
    const auto before = rangeOf(box);
    for (const auto& c : BAD) {
      EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { setRange(box, c.low, c.high); }),
                std::string("Error: ") + MSG_INVALID_SENSITIVITY_RANGE)
          << c.low << ".." << c.high;
      // Compared after every refused range, so a setter that stored one end before checking the
      // other would be caught.
      EXPECT_EQ(rangeOf(box), before);
    }
    setRange(box, 0, 100);
    EXPECT_EQ(rangeOf(box), std::make_pair(0, 100));
    // Equal ends are a valid range. This also leaves every box at 70..70, which the engine
    // comparison below relies on.
    setRange(box, 70, 70);
    EXPECT_EQ(rangeOf(box), std::make_pair(70, 70));
  }
  // What the engine holds for the family's entries is what the boxes show.
  for (NodeType type : {NODE_LIB_REGEX_MATCH, NODE_LIB_VOCAB_NOISE, NODE_LIB_PHONETICS}) {
    // Reads through the definition by token and index instead of through the box. The boxes were
    // last set to 70..70, so a box writing to a wrong entry would leave some other range here.
    for (unsigned k = 0; k < match->GetCount(type, "Family"); ++k) {
      std::string name;
      int low = -1, high = -1;
      if (type == NODE_LIB_REGEX_MATCH) match->GetMatchRegexlib("Family", k, name, &low, &high);
      if (type == NODE_LIB_VOCAB_NOISE) match->GetNoiseVocab("Family", k, name, &low, &high);
      if (type == NODE_LIB_PHONETICS) match->GetPhoneticsLib("Family", k, name, &low, &high);
      EXPECT_EQ(low, 70) << type << " " << k;
      EXPECT_EQ(high, 70) << type << " " << k;
    }
  }
}

TEST_F(MatchTest, PreprocessingSchemesGoThroughTheFlagWord) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // The stored ones: streets element, case-sensitive; caseless a phrase ignoring case.
  std::string name;
  // The start values differ from the expected ones, so each check proves that GetScheme has
  // written its argument.
  bool caseSensitive = false;
  bool element = false;
  CaseType outputCase = CASE_LOWER;
  match->GetScheme("", 0, name, caseSensitive, element, outputCase);
  EXPECT_EQ(name, "streets.sch");
  EXPECT_TRUE(caseSensitive);
  EXPECT_TRUE(element);
  EXPECT_EQ(outputCase, CASE_NONE);

  // The token is not looked up.  (The engine keeps a loaded scheme's
  // element and case bits; the output case of the word is its to drop.)
  for (const char* token : {"", "Family", "Not A Token"}) {
    // Ignoring case and matching by element are requested together, which sets both low bits of
    // the word: 0x03. A token name that does not exist makes no difference.
    match->SetScheme(token, 0, "keyed.sch", false, true, CASE_UPPER);
    EXPECT_EQ(EngineSchemeWord(*match, 0) & 0x03u, 0x03u) << token;
    // Puts the first entry back, so that each round starts from streets.sch and the name check
    // further down still finds it.
    match->SetScheme(token, 0, "streets.sch", true, false, CASE_NONE);
  }
  // Two schemes are stored, so the added one has index 2.
  EXPECT_EQ(match->AddScheme("", "nosens.sch", true, false, CASE_PROPER), 2u);
  match->GetScheme("", 1, name, caseSensitive, element, outputCase);
  EXPECT_EQ(outputCase, CASE_NONE);
  EXPECT_FALSE(caseSensitive);

  // Kept to show that a refused call changes neither the word nor, below, the name of the entry.
  const unsigned before = EngineSchemeWord(*match, 0);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { match->SetScheme("", 0, "caseless.sch", false, false, static_cast<CaseType>(4)); }),
            std::string("Error: ") + MSG_INVALID_OUTPUT_CASE);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { match->AddScheme("", "caseless.sch", false, false, static_cast<CaseType>(4)); }),
            std::string("Error: ") + MSG_INVALID_OUTPUT_CASE);
  EXPECT_EQ(EngineSchemeWord(*match, 0), before);
  match->GetScheme("", 0, name, caseSensitive, element, outputCase);
  EXPECT_EQ(name, "streets.sch");
  // Preprocessing schemes belong to the whole definition, so the count by token is 0 while the
  // engine counts three: the two stored ones and nosens.sch. The refused AddScheme has added
  // nothing.
  EXPECT_EQ(match->GetCount(NODE_LIB_SCHEME_PREPROCESSING, "Family"), 0u);
  int count = 0;
  ASSERT_EQ(zx_aaaaez(match->Session(), static_cast<int>(match->Index()), &count), 0);
  EXPECT_EQ(count, 3);
  // Here too the token argument plays no part; the whole list goes.
  match->RemoveAllSchemes("ignored");
  ASSERT_EQ(zx_aaaaez(match->Session(), static_cast<int>(match->Index()), &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(MatchTest, WindowsAreReadWithoutWriting) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  MatchcodePositions windows;
  match->GetTokenMatchcodePositions(windows);
  // Checked before the lookups by name, since the index operator would add an empty entry for a
  // missing token.
  ASSERT_EQ(windows.size(), 2u);
  const std::vector<StartEndPair*>& given = windows["Given"];
  ASSERT_EQ(given.size(), DefinitionMatchImp::NUM_SENSITIVITY_POSITIONS);
  // The levels go down from the top of the scale in steps of five: level 0 covers 95 to 100, level
  // 1 covers 90 to 95, and level 9 covers 50 to 55.
  for (unsigned n = 0; n < given.size(); ++n) {
    EXPECT_EQ(given[n]->LowerBound(), 95 - 5 * n);
    EXPECT_EQ(given[n]->UpperBound(), 100 - 5 * n);
  }
  // The window of Given starts where that of Family ends: 12 is followed by 13.
  EXPECT_EQ(given[0]->Start(), 13u);
  EXPECT_EQ(given[0]->End(), 20u);
  EXPECT_EQ(windows["Family"][3]->End(), 8u);
  // The length is that of the widest window in the definition, 20 characters of four bytes. The
  // token has to be in use, but its own window does not decide the answer: Family gets 80 too,
  // although it ends at 12.
  EXPECT_EQ(match->GetMatchcodeLength("Given", 0), 80u);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { match->GetMatchcodeLength("Middle", 0); }),
            std::string("Error: ") + MSG_TOKEN_NOT_IN_USE);

  // A pair writes through to the definition.
  given[1]->Set(11, 40);
  // The new end 40 is now the widest: 40 characters of four bytes make 160.
  EXPECT_EQ(match->GetMatchcodeLength("Given", 0), 160u);
  // The reference given points into this map and must not be used from here on.
  tvpptest::DisposeSlotArgument(windows);
  // The token holding the widest window goes: the stored length stays, also
  // when the rebuilt diagram lists the windows again.
  match->UseToken("Given", false);
  // Family alone would need far less than 160, so this value can only be the stored one; it is not
  // worked out again from the windows that remain.
  EXPECT_EQ(match->GetMatchcodeLength("Family", 0), 160u);
  match->ArrangeNodesDefault();
  EXPECT_EQ(match->GetMatchcodeLength("Family", 0), 160u);
  EXPECT_EQ(EngineLength(*match), 161u);  // the engine counts the terminator
}

TEST_F(MatchTest, EmbeddedParseDefinitionReplacesTheTokens) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // The same name: every setting stays.
  match->SetEmbeddedParseDefinition("Names");
  EXPECT_EQ(Tokens(*match), (Strings{"Family", "Given"}));
  EXPECT_EQ(match->GetCount(NODE_LIB_PHONETICS, "Family"), 2u);

  // Through the box: none, then the datatype's one token.
  auto* parse = dynamic_cast<NodeDefinitionEmbeddedParseImp*>(
      match->Nodes()[DefinitionMatchImp::EMBEDDED_PARSE_NODE_INDEX]);
  ASSERT_NE(parse, nullptr);
  parse->DefinitionName("", false);
  EXPECT_EQ(match->GetEmbeddedParseDefinition(), "");
  // Without a parse definition the datatype itself is the single token, and it is in use at once.
  // The library settings of Family and Given do not come along.
  EXPECT_EQ(Tokens(*match), (Strings{"Name"}));
  EXPECT_EQ(Shown(*match), (Strings{"Name+"}));
  EXPECT_EQ(match->Nodes().size(), DefinitionMatchImp::NUM_MIN_NODES);
  // Parsed input needs a parse definition to describe it, so the setting goes when the name is
  // cleared.
  EXPECT_FALSE(match->GetAllowParsedInput());

  match->SetEmbeddedParseDefinition("Names");
  match->SetAllowParsedInput(true);
  match->SetEmbeddedParseDefinition("");
  EXPECT_FALSE(match->GetAllowParsedInput());  // also when set directly
  match->SetEmbeddedParseDefinition("Names");
  // A newly embedded definition offers its tokens but switches none of them on, so the definition
  // stays invalid until a token is chosen.
  EXPECT_EQ(Tokens(*match), Strings{});
  EXPECT_EQ(Shown(*match), (Strings{"Prefix-", "Given-", "Middle-", "Family-", "Suffix-"}));
  std::string why;
  EXPECT_FALSE(match->Valid(why));
  EXPECT_EQ(why, MSG_NO_TOKENS_ACTIVE);

  // A re-point names another definition and keeps the rest.
  match->UseToken("Given", true);
  // None of these three pairs applies: an empty name on either side, and a first name other than
  // the one embedded. The definition and the chosen token Given stay as they are.
  match->DeepCopyRepointEmbeddedParseDefinition("", "Names");
  match->DeepCopyRepointEmbeddedParseDefinition("Names", "");
  match->DeepCopyRepointEmbeddedParseDefinition("Other", "Names");
  EXPECT_EQ(match->GetEmbeddedParseDefinition(), "Names");
  EXPECT_EQ(Tokens(*match), (Strings{"Given"}));
}

TEST_F(MatchTest, RenamesFollowTheSingleTokenRule) {
  DefinitionMatchImp* phone = Match("Phone Match");
  ASSERT_NE(phone, nullptr);
  phone->RenameToken("Phone", "Phone", "Mobile");  // not the datatype's name
  EXPECT_EQ(Tokens(*phone), (Strings{"Phone"}));
  // The first argument names the datatype the rename is about; it is not this definition's
  // datatype, so the call is ignored.
  phone->RenameToken("Other", "Phone", "Phone");
  EXPECT_EQ(Tokens(*phone), (Strings{"Phone"}));
  // Takes the token out of use. The row still offers it, as it does after switching off through
  // the group.
  phone->RemoveToken("Phone", "Phone");
  EXPECT_EQ(Tokens(*phone), Strings{});
  EXPECT_EQ(Shown(*phone), (Strings{"Phone-"}));

  DefinitionMatchImp* name = Match("Name Match");
  ASSERT_NE(name, nullptr);
  name->RemoveToken("Name", "Middle");  // not in use: nothing, but a rebuild
  EXPECT_EQ(Tokens(*name), (Strings{"Family", "Given"}));
  // The old name is not the one embedded here, and the box goes on showing "Names".
  name->UpdateEmbeddedDefinitionName("Old", DEFINITION_PARSE, "Names");
  EXPECT_EQ(dynamic_cast<NodeDefinitionEmbeddedParse*>(name->Nodes()[2])->DefinitionName(), "Names");
}

TEST_F(MatchTest, ShiftNodesMovesWhatComesAfterTheBox) {
  // One row per kind of box that can be shifted: the fixed box at the end, a fixed box above the
  // row, and a group within the row.
  struct ShiftCase {
    const char* what;
    // Counted over the top-level boxes: 2 is the embedded parse box, 5 the third token group, 8
    // the layout.
    unsigned position;  // of the box shifted
    // Expected moves for each top-level box, by position.
    std::vector<std::pair<int, int>> moves;
  };
  // Boxes: head, schemes, parse, five groups, layout.
  const std::vector<ShiftCase> cases = {
      {"layout node", 8, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"embedded-parse node", 2, {{0, 0}, {0, 0}, {0, 0}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}},
      {"middle group", 5, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {7, 0}, {7, 0}, {0, 9}}},
  };
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken again for every case, because the shifts add up on the same diagram.
    std::vector<std::pair<unsigned, unsigned>> before;
    for (Node* node : match->Nodes()) before.emplace_back(node->XCoord(), node->YCoord());
    // The box itself stays where it is. After a fixed box the ones below move down by 9. After a
    // group the groups to its right move sideways by 7, and the layout below moves down by 9, so
    // the row keeps its common y.
    match->ShiftNodes(match->Nodes()[c.position], 7, 9);
    for (std::size_t i = 0; i < match->Nodes().size(); ++i) {
      EXPECT_EQ(match->Nodes()[i]->XCoord(), before[i].first + c.moves[i].first) << i;
      EXPECT_EQ(match->Nodes()[i]->YCoord(), before[i].second + c.moves[i].second) << i;
    }
  }
  // A box from inside a token group is not one of the top-level boxes, so it is refused even
  // though it belongs to this diagram.
  Node* foreign = dynamic_cast<Group*>(match->Nodes()[3])->Nodes().front();
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { match->ShiftNodes(foreign, 1, 1); }),
            std::string("Error: ") + MSG_NO_SUCH_NODE);
}

TEST_F(MatchTest, AlignmentCentresTheFixedBoxesOnTheRow) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  const std::vector<GroupTokenMatchImp*> groups = Groups(*match);
  // The middle between the left edge of the first group and the right edge of the last. With the
  // first at 100 and the last at 500 and 80 wide, it is (100 + 580) / 2 = 340, and a fixed box 60
  // wide starts at 310.
  const unsigned centre = (groups.front()->XCoord() + groups.back()->XCoord() + groups.back()->Width()) / 2;
  for (unsigned position : {0u, 1u, 2u, 8u}) {
    Node* box = match->Nodes()[position];
    EXPECT_EQ(box->XCoord(), centre - box->Width() / 2) << position;
  }
  Node* head = match->Nodes()[0];
  // Half of this width is centre + 5, more than there is room for on the left. The coordinates are
  // unsigned, so the subtraction would wrap to a huge number; the box has to stop at 0 instead.
  head->Width(2 * centre + 10);
  match->AlignNodesVertical();
  EXPECT_EQ(head->XCoord(), 0u);
}

// What the engine holds of a match definition, read through its exports.
Strings EngineView(zx_session_info_* session, const std::string& name) {
  // Selects the locale in the given session before the definition is looked up by name. The index
  // found belongs to that session, which is why the view is keyed by name.
  EXPECT_EQ(zx_locale_set(session, 800001), 0);
  int d = -1;
  EXPECT_EQ(zx_match_defn_index_get_by_name(session, name.c_str(), &d), 0) << name;
  std::vector<char> text(ZX_PARSE_CAT_REGEXLIB_NAME_SIZE, '\0');
  // Reads the shared buffer at the moment of the call, so it has to come after the engine has
  // filled it.
  const auto s = [&] { return std::string(text.data()); };
  const auto n = [](long v) { return std::to_string(v); };
  Strings view;
  int flag = 0;
  zx_match_defn_parsed_input_flag_get(session, d, &flag);
  // Cleared so that a definition without a parse definition shows an empty name even if the call
  // writes nothing.
  text[0] = '\0';
  zx_match_defn_parse_defn_name_get(session, d, text.data());
  view.push_back("parse " + s() + " parsed " + n(flag));
  int count = 0;
  zx_aaaaez(session, d, &count);
  for (int k = 0; k < count; ++k) {
    unsigned word = 0;
    zx_aaaadr(session, d, k, text.data(), &word);
    // Just the element and case bits are shown; the other bits of the word are left out of the
    // comparison.
    view.push_back("preprocessing " + s() + " " + n(word & 0x03u));
  }
  int tokens = 0;
  zx_aaaaqi(session, d, &tokens);
  for (int t = 0; t < tokens; ++t) {
    zx_aaaaqj(session, d, t, text.data());
    zx_match_defn_automatic_uppercasing_get(session, d, t, &flag);
    view.push_back("token " + s() + " uppercasing " + n(flag));
    using Get = int (*)(zx_session_info_*, int, int, int, char*, int*, int*);
    using Count = int (*)(zx_session_info_*, int, int, int*);
    // Regexlibs, noise vocabularies, phonetics libraries, then match schemes. Each count function
    // stands beside the read that goes with it.
    const std::pair<Count, Get> lists[] = {{zx_aaaafk, zx_aaaafl}, {zx_aaaafo, zx_aaaafp}, {zx_aaaafw, zx_aaaafx},
                                           {zx_aaaafs, EngineMatchScheme}};
    for (const auto& [countOf, get] : lists) {
      int entries = 0;
      countOf(session, d, t, &entries);
      for (int k = 0; k < entries; ++k) {
        int high = 0;
        int low = 0;
        get(session, d, t, k, text.data(), &high, &low);
        // Turned round from the engine's high, low, so a line reads like the calls in the tests: "
        // grow.rgx 20-80".
        view.push_back("  " + s() + " " + n(low) + "-" + n(high));
      }
    }
    // One line per sensitivity level, with the lower bound of the level as the engine gives it: 95
    // for level 0, 50 for level 9.
    for (int level = 0; level < 10; ++level) {
      unsigned sensitivity = 0;
      int start = 0;
      int end = 0;
      zx_aaaaga(session, d, t, level, &sensitivity, &start, &end);
      view.push_back("  window " + n(sensitivity) + " " + n(start) + "-" + n(end));
    }
  }
  return view;
}

TEST_F(MatchTest, EditsSurviveASaveAndAnotherSessionsLoad) {
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  // Must come first, as the calls for Middle below are refused for a token that is not in use.
  match->UseToken("Middle", true);
  match->AddMatchRegexlib("Middle", "grow.rgx", 20, 80);
  match->AddNoiseVocab("Middle", "turkish.vcb", 0, 100);
  match->AddPhoneticsLib("Middle", "names.phx", 50, 95);
  match->AddMatchScheme("Middle", "streets.sch", true, true, 55, 90);
  match->SetTokenMatchcodePositions("Middle", 0, 21, 24);
  match->SetAutomaticUppercasing("Given", false);
  // Replaces the second stored entry of Family instead of adding one.
  match->SetNoiseVocab("Family", 1, "small.vcb", 5, 50);
  match->AddScheme("", "keyed.sch", false, true, CASE_NONE);
  match->SetAllowParsedInput(false);
  DefinitionMatchImp* phone = Create("Fresh Phone", "Phone");
  ASSERT_NE(phone, nullptr);
  // Level 9 is the lowest one, so this shows up below as "window 50 1-3".
  phone->SetTokenMatchcodePositions("Phone", 9, 1, 3);
  std::string why;
  ASSERT_TRUE(match->Valid(why)) << why;
  ASSERT_TRUE(phone->Valid(why)) << why;
  // Both views are taken before the save, so they describe the edited state in this session's
  // memory.
  const Strings edited = EngineView(zem_->Session(), "Name Match");
  const Strings fresh = EngineView(zem_->Session(), "Fresh Phone");
  // Comparing the two sessions alone would also pass if an edit had been lost before the save.
  // These lines show that the edits have reached the engine in the first place.
  for (const char* line : {"parse Names parsed 0", "preprocessing keyed.sch 3", "token Middle uppercasing 1",
                           "  grow.rgx 20-80", "  streets.sch 55-90", "  window 95 21-24", "  small.vcb 5-50",
                           "token Given uppercasing 0"})
    EXPECT_NE(std::find(edited.begin(), edited.end(), line), edited.end()) << line;
  EXPECT_NE(std::find(fresh.begin(), fresh.end(), "  window 50 1-3"), fresh.end());

  zem_->Save();
  // A session of its own, with nothing in common with the first but the path, so it sees just what
  // Save has written to disk.
  tvpptest::EngineSession other;
  ASSERT_EQ(zx_zem_path_set(other, kb_.root().c_str()), 0);
  ASSERT_GE(zx_zem_locale_load(other, 800001, ZX_LOAD_ALL), 0);
  EXPECT_EQ(EngineView(other, "Name Match"), edited);
  EXPECT_EQ(EngineView(other, "Fresh Phone"), fresh);
}

// Runs with the locale file held by another holder, which makes the activation fall back to
// read-only.
class MatchReadOnlyTest : public MatchTest {
 protected:
  // The order matters: the file must exist before it can be held, and must be held before the
  // locale is activated.
  void SetUp() override {
    PrepareKb();
    other_.reset(new tvpptest::OtherHolder(kb_.root()));
    other_->Hold(kb_.Locale("l2.loc.zem").c_str(), ZX_FILE_ZEM);
    Activate();
  }
  // The Zem is released first, while the file is still held; the holder lets go afterwards.
  void TearDown() override {
    MatchTest::TearDown();
    other_.reset();
  }
  // A pointer, since the holder can be made only once the knowledge base is there and has to end
  // at a chosen point in TearDown.
  std::unique_ptr<tvpptest::OtherHolder> other_;
};

TEST_F(MatchReadOnlyTest, ActivatingWritesNothingAndEveryWriteIsRefused) {
  ASSERT_TRUE(locale_->ReadOnly());
  DefinitionMatchImp* match = Match("Name Match");
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(Shown(*match), STORED_ROW);
  // Reading works as usual: 80 bytes are the 20 characters of the widest window, that of Given.
  EXPECT_EQ(match->GetMatchcodeLength("Family", 0), 80u);
  const std::string readOnly = "Error: Locale loaded read-only: L2";
  // Switches, settings, libraries, windows, token removal and even a clone: each has to stop with
  // the same message, so the check comes before other errors could arise.
  const std::vector<std::function<void()>> writes = {
      [&] { match->UseToken("Middle", true); },
      [&] { match->UseToken("Family", false); },
      [&] { match->SetEmbeddedParseDefinition(""); },
      [&] { match->SetAllowParsedInput(false); },
      [&] { match->AddMatchRegexlib("Family", "grow.rgx", 0, 100); },
      [&] { match->SetScheme("", 0, "keyed.sch", true, false, CASE_NONE); },
      [&] { match->SetTokenMatchcodePositions("Family", 0, 1, 30); },
      [&] { match->RemoveToken("Name", "Family"); },
      [&] { match->Clone("Copy", "Name", locale_); },
  };
  for (std::size_t i = 0; i < writes.size(); ++i)
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(writes[i]), readOnly) << i;
  // After the refused writes the tokens, the library count and the length are those of the stored
  // definition, so no call has done part of its work before throwing.
  EXPECT_EQ(Tokens(*match), (Strings{"Family", "Given"}));
  EXPECT_EQ(match->GetCount(NODE_LIB_REGEX_MATCH, "Family"), 2u);
  EXPECT_EQ(match->GetMatchcodeLength("Family", 0), 80u);
  std::string why;
  EXPECT_TRUE(match->Valid(why)) << why;
}

}  // namespace
