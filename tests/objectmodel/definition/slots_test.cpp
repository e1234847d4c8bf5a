// The definition base's slot list: its rows, the not-applicable answer of
// every slot no kind of a definition supplies, and the base answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "slot_calls.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using Strings = std::vector<std::string>;

// A kind that supplies only what every kind must: everything else is the
// base's.
class MinimalKind : public DefinitionParse, public DefinitionImp {
 public:
  // The tests below depend on these two values: the snapshot of fields includes both, and the
  // renaming test starts from the datatype "Name".
  MinimalKind() : DefinitionImp(nullptr, nullptr) {
    name_ = "Minimal";
    datatype_ = "Name";
  }
  TVPP_DEFINITION_SLOTS(TVPP_SLOT_TRIVIAL)

  using DefinitionImp::Name;
  // Overriding one overload of Name hides the base's others in this class. The using-declaration
  // above brings back the reader that the field snapshot calls.
  void Name(const std::string& name) override { name_ = name; }
  const DefinitionType& Type() const override { return type_; }
  bool CanTakeParsed() const override { return false; }
  bool CanBeRemoved() const override { return true; }
  bool Editable() const override { return true; }
  void ArrangeNodesDefault() override {}
  void AllCategories(std::vector<AbbrevDesc>& out) const override { DefinitionImp::AllCategories(out); }
  OutputNodeTokenMappings* OutputOfDefinition(const std::string&) override { return nullptr; }

 private:
  // Type returns a reference, so the value has to live in the object.
  DefinitionType type_ = DEFINITION_PARSE;
};

TEST(SlotList, RowsInOrderWithThePolicyAndKindsOfEach) {
  using namespace slotkinds;
  // Each row's number equals its position, which is what lets the tests here look a slot up as
  // DEFINITION_SLOTS[number].
  for (unsigned i = 0; i < DEFINITION_SLOT_COUNT; ++i) EXPECT_EQ(DEFINITION_SLOTS[i].number, i);
  // The expected row of one slot. The kinds are a set of bits joined with |, so the comparison
  // fails if a kind is missing or if one is added.
  struct Case {
    unsigned number;
    const char* name;
    SlotPolicy policy;
    unsigned kinds;
    const char* parameters;
  };
  const Case cases[] = {
      {0, "~DefinitionImp", SlotPolicy::Base, ALL_KINDS, "()"},
      {4, "FirstTokenGroup", SlotPolicy::NotApplicable, GE | MA | ST, "()"},
      {22, "ShiftNodes", SlotPolicy::Base, GE | MA | ST, "(Node*, int, int)"},
      {29, "GrammarCanBeEmpty", SlotPolicy::Base, ID | LO, "()"},
      {128, "GetTokens", SlotPolicy::Base, GE | EX | MA | ST, "(std::vector<std::string>&)"},
      {160, "GetPattern", SlotPolicy::NotApplicable, NO_KIND, "(unsigned, std::string&, std::string&, bool&, int&, bool&)"},
      {164, "SetPattern", SlotPolicy::NotApplicable, NO_KIND,
       "(unsigned, const std::string&, const std::string&, const std::string&, bool, int, bool)"},
      {168, "AddPattern", SlotPolicy::NotApplicable, NO_KIND,
       "(const std::string&, const std::string&, const std::string&, bool, int, bool)"},
      {203, "Run", SlotPolicy::NotApplicable, ALL_KINDS,
       "(const ParsedInput&, const NodeType&, unsigned, const std::string&)"},
      {206, "Clone", SlotPolicy::KindSupplies, ALL_KINDS, "(const std::string&, const std::string&, LocaleImp*)"},
  };
  for (const Case& c : cases) {
    const DefinitionSlot& slot = DEFINITION_SLOTS[c.number];
    EXPECT_STREQ(slot.name, c.name) << c.number;
    EXPECT_EQ(slot.policy, c.policy) << c.number;
    EXPECT_EQ(slot.kinds, c.kinds) << c.number;
    EXPECT_STREQ(slot.parameters, c.parameters) << c.number;
  }
  EXPECT_STREQ(DEFINITION_SLOTS[12].result, "DefinitionImp*");
  EXPECT_STREQ(DEFINITION_SLOTS[12].qualifier, "const");
  EXPECT_STREQ(DEFINITION_SLOTS[13].qualifier, "");
  // Row 4 names the kinds GE, MA and ST, so a match definition supplies it and a parse definition
  // does not. Row 203 names every kind, yet DEFINITION_NONE still supplies nothing.
  EXPECT_TRUE(DEFINITION_SLOTS[4].SuppliedBy(DEFINITION_MATCH));
  EXPECT_FALSE(DEFINITION_SLOTS[4].SuppliedBy(DEFINITION_PARSE));
  EXPECT_FALSE(DEFINITION_SLOTS[203].SuppliedBy(DEFINITION_NONE));
}

TEST(SlotList, EveryNotApplicableSlotThrowsAndChangesNothing) {
  MinimalKind kind;
  // The flag is raised first because a slot that cleared it would go unnoticed if it were already
  // false.
  kind.Dirty() = true;
  auto fields = [&] {
    return Strings{kind.Name(), kind.Datatype(), std::to_string(kind.Dirty()), std::to_string(kind.Index()),
                   std::to_string(kind.LayoutFromFile()), std::to_string(kind.Nodes().size()),
                   std::to_string(kind.Notes().size())};
  };
  const Strings before = fields();
  unsigned called = 0, rows = 0;
  // The expected number of calls comes from the slot table and not from the callers. A
  // not-applicable slot that has no caller makes the two counts differ at the end.
  for (const DefinitionSlot& slot : DEFINITION_SLOTS) rows += slot.policy == SlotPolicy::NotApplicable;
  for (const tvpptest::SlotCaller& caller : tvpptest::SlotCallers()) {
    const DefinitionSlot& slot = DEFINITION_SLOTS[caller.number];
    if (slot.policy != SlotPolicy::NotApplicable) continue;
    ++called;
    try {
      caller.call(kind);
      // ADD_FAILURE records the slot and carries on, so one run reports every slot that answered
      // instead of throwing.
      ADD_FAILURE() << slot.number << " " << slot.name << " answered";
    } catch (const ExceptionConstraintViolatedImp& e) {
      EXPECT_EQ(e.Message(), "Error: Method is not applicable for this definition") << slot.number;
      EXPECT_STREQ(e.Source(), "ImplementDefinition") << slot.number;
    }
    // The snapshot is compared after each call, so a change is reported against the slot that made
    // it.
    EXPECT_EQ(fields(), before) << slot.number << " " << slot.name;
  }
  EXPECT_EQ(called, rows);
}

TEST(SlotList, BaseAnswers) {
  MinimalKind kind;
  EXPECT_TRUE(kind.CaseDefinitionCanBeEmpty());
  EXPECT_TRUE(kind.GuessLanguageDefinitionCanBeEmpty());
  EXPECT_TRUE(kind.ParseDefinitionCanBeEmpty());
  EXPECT_FALSE(kind.GrammarCanBeEmpty());
  EXPECT_FALSE(kind.CanHaveZeroDefaultCategories());
  // The list starts with an entry to show that the base's GetTokens neither clears nor extends
  // what it is given.
  Strings tokens{"kept"};
  kind.GetTokens(tokens);
  EXPECT_EQ(tokens, Strings{"kept"});
  kind.Touch();

  // The datatype is renamed only when it is the old name exactly.
  kind.UpdateDatatypeName("name", "Person");
  // "name" differs from the datatype "Name" by case alone, and that is enough to leave it as it
  // was.
  EXPECT_EQ(kind.Datatype(), "Name");
  kind.UpdateDatatypeName("Name", "Person");
  EXPECT_EQ(kind.Datatype(), "Person");

  // An empty grammar name lists nothing, without asking the engine.
  std::vector<AbbrevDesc> categories{{"stale", ""}};
  kind.GetCategoriesFromGrammar("", categories);
  EXPECT_TRUE(categories.empty());
}

// A kind answering exactly the not-applicable slots its rows name for the
// analysis kind (63, 64, 203, 204) but one, as a kind's own suite finds it.
class AnalysisKind : public MinimalKind {
 public:
  // When this is false, Run falls through to the base and throws as not applicable. The override
  // is still there, so the check has to go by what a call does and not by what is declared.
  bool withRun = true;
  std::string GetPostprocessingRegexlib(unsigned) override { return ""; }
  void SetPostprocessingRegexlib(unsigned, const std::string&) const override {}
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override {
    return withRun ? nullptr : DefinitionImp::Run(input, type, index, token);
  }
  // The overload taking plain text is a slot of its own, 204 beside 203, and keeps answering when
  // withRun is off.
  Output* Run(const std::string&, const NodeType&, unsigned, const std::string&) override { return nullptr; }
  using MinimalKind::Run;
};

TEST(SlotList, AKindsAnswersAgainstItsRows) {
  AnalysisKind kind;
  // An empty list means that the slots the kind answers and the rows naming its type agree.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(kind, DEFINITION_ANALYSIS), Strings{});
  kind.withRun = false;
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(kind, DEFINITION_ANALYSIS), Strings{"203 Run"});
  // Read as a case definition, it lacks the case kind's other slots; the
  // post-processing ones are the case kind's too.
  const Strings asCase = tvpptest::SlotsAnsweredAgainstTheList(kind, DEFINITION_CASE);
  EXPECT_EQ(asCase.front(), "38 GetSurface");
  EXPECT_EQ(std::count(asCase.begin(), asCase.end(), "63 GetPostprocessingRegexlib"), 0);
  // Slot 4 is not reported because both sides agree: its row does not name the case kind, and this
  // class does not answer it.
  EXPECT_EQ(std::count(asCase.begin(), asCase.end(), "4 FirstTokenGroup"), 0);
}

}  // namespace
