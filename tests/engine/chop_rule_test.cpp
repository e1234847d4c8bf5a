// Chopping rules: flag names and ids, the prerequisite language (syntax,
// postfix programs checked against a reference evaluator), adding, editing
// and clearing rules, and the rules part of chopper files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chop_test_util.h"
#include "engine/library/chopper/chop.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/store/xml.h"

using choptest::edit_session;

namespace {

// A recursive-descent reading of the prerequisite language, written apart
// from the engine's postfix conversion: "&" and "|" of equal precedence
// grouping from the left, "!" applying to the next operand.
struct reference_eval {
  // Cursor into the text that parsing moves forward and never resets, so an instance can evaluate
  // its expression once; the truth-table test builds a new one for each row.
  const char* p;
  const bool* vars;  // a, b, c, d
  void blanks() {
    while (*p == ' ') ++p;
  }
  // Reads one operand and leaves p just past it. Because "!" recurses into operand() and not
  // expr(), it covers one operand: "!a & b" is read as (!a) & b, while "!(a & b)" negates the
  // whole bracket.
  bool operand() {
    blanks();
    if (*p == '!') {
      ++p;
      return !operand();
    }
    if (*p == '(') {
      ++p;
      bool v = expr();
      // The nested expr() stops at the first character that is not an operator, which has to be
      // the closing bracket; blanks before it are skipped so that "( a )" reads like "(a)".
      blanks();
      EXPECT_EQ(*p, ')');
      ++p;
      return v;
    }
    char c = *p++;
    return vars[c - 'a'];
  }
  // Folds operands into v strictly from left to right. For "a | b & c" with a = 1, b = 0, c = 0 it
  // computes (1 | 0) & 0 = 0, where C precedence would give 1; this is the difference the truth
  // tables must catch.
  bool expr() {
    bool v = operand();
    for (;;) {
      blanks();
      if (*p == '&') {
        ++p;
        // The right operand is parsed into w before it is combined. Writing v && operand() would
        // short-circuit when v is false, leaving p in front of unread text.
        bool w = operand();
        v = v && w;
      } else if (*p == '|') {
        ++p;
        bool w = operand();
        v = v || w;
      } else {
        // Reached on the terminating NUL and also on ')', which is left for the enclosing
        // operand() to consume.
        return v;
      }
    }
  }
};

// Gives a negative value when the name is not known to the rules, so callers compare with 0 before
// using the result as an index.
int32_t flag_id(zx::chop_rules& r, const char* name) { return zx::chop_flag_id_find(r, name); }

// Gives tests direct access to the engine's record behind a chopper index, for fields they inspect
// without an export. It uses EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value.
chopper* record(zx_session_info_* s, int index) {
  chopper* c = nullptr;
  EXPECT_EQ(zx::chopper_get_by_index(s, index, &c), 0);
  return c;
}

// Adds a rule whose vocabulary cannot be loaded. The add still returns 0, so tests about
// prerequisites, flags and ids need no vocabulary fixture. A null prereq or outputs means the rule
// has none.
int vocab_rule(zx_session_info_* s, int c, const char* prereq, const char* outputs, int* id) {
  return zx_chopper_vocab_rule_add(s, c, "nowhere.vcb", nullptr, prereq, outputs, 0, nullptr, id);
}

}  // namespace

TEST(ChopPrereqSyntax, TableOfExpressions) {
  struct {
    const char* text;
    // pos counts characters from 1, and the blanks before a token belong to it: "a b" fails at 2,
    // the blank, not at 3. A fault found at the end of the text is placed one past it, so the five
    // characters of "a & !" give 6.
    int rc, msg, pos;
  } cases[] = {
      {"a & (b | c)", 0, 0, 1}, {"", 0, 0, 1},           {"!(b) & c", 0, 0, 1},   {"  Upper|x ", 0, 0, 1},
      {"a b", -3003, 757, 2},   {"(a", -3003, 755, 3},   {"a)", -3003, 754, 2},   {"a,b", -3003, 756, 2},
      {"& a", -3003, 757, 1},   {"!!a", -3003, 757, 2},  {"()", -3003, 757, 2},   {"a & !", -3003, 757, 6},
      // A trailing operator, or two operands side by side, cannot evaluate:
      // refused here rather than by every later chop.
      {"a &", -3003, 757, 4},   {"(a)(b)", -3003, 757, 4}, {"a (b)", -3003, 757, 2},
  };
  for (const auto& c : cases) {
    int msg = -1, pos = -1;
    EXPECT_EQ(zx::rule_expr_check(c.text, &msg, &pos), c.rc) << c.text;
    // An accepted expression has its return code compared and nothing else; the msg and pos in
    // those rows are not checked.
    if (c.rc) {
      EXPECT_EQ(msg, c.msg) << c.text;
      EXPECT_EQ(pos, c.pos) << c.text;
    }
  }
}

TEST(ChopPrereqSyntax, ReportedThroughTheExportsWithMessageAndPosition) {
  edit_session s;
  int c = s.create("syn.chp");
  int id = -1;
  // This rule gives the refused edits below a target, and its prerequisite "a" is the value that
  // has to survive them.
  ASSERT_EQ(vocab_rule(s, c, "a", nullptr, &id), 0);
  struct {
    const char* text;
    const char* message;
  } cases[] = {{"a b", "Token out of place in the prerequisite at position 2"},
               {"(a", "'(' not closed in the prerequisite at position 3"},
               {"a)", "')' without a matching '(' in the prerequisite at position 2"},
               {"a,b", "',' is not allowed in a prerequisite (position 2)"}};
  for (const auto& k : cases) {
    EXPECT_EQ(zx_chopper_rule_prereq_set(s, c, id, k.text), -3003) << k.text;
    EXPECT_NE(s.s.last_error_text().find(k.message), std::string::npos) << s.s.last_error_text();
  }
  // A refused prerequisite leaves the old one in place.
  char text[1100];
  EXPECT_EQ(zx_chopper_rule_prereq_get(s, c, id, text), 0);
  EXPECT_STREQ(text, "a");
  // A refused rule is not added.
  EXPECT_EQ(vocab_rule(s, c, "x &", nullptr, &id), -3003);
  // Before the failed add, id still held the first rule's id, so -1 shows that a refusal
  // overwrites the output argument.
  EXPECT_EQ(id, -1);
  int n = -1;
  EXPECT_EQ(zx_chopper_rules_list_count(s, c, &n), 0);
  EXPECT_EQ(n, 1);

  int valid = -1;
  EXPECT_EQ(zx_chopper_rule_validate(s, "a & (b | c)", &valid), 0);
  EXPECT_EQ(valid, 1);
  // The call itself succeeds for a bad expression; the verdict comes back in valid, not in the
  // return code.
  EXPECT_EQ(zx_chopper_rule_validate(s, "a b", &valid), 0);
  EXPECT_EQ(valid, 0);
  // The empty name counts as valid here, yet adding an initial flag with an empty name is refused
  // with -7000 in the flag test.
  for (const char* name : {"", "Upper_1", "a.b"}) {
    EXPECT_EQ(zx_chopper_rule_flag_name_validate(name, &valid), 0);
    EXPECT_EQ(valid, 1) << name;
  }
  // Each of these names contains a blank, a tab, an operator, a comma or a bracket, characters
  // that could not be part of one name inside a prerequisite.
  for (const char* name : {"a b", "a&b", "x,", "(", "t\tu"}) {
    EXPECT_EQ(zx_chopper_rule_flag_name_validate(name, &valid), 0);
    EXPECT_EQ(valid, 0) << name;
  }
}

TEST(ChopPrereqPostfix, NestingBeyondTheOperatorStackIsRefused) {
  zx::chop_rules r;
  std::vector<zx::prereq_token> program;
  auto nested = [](int depth) { return std::string(size_t(depth), '(') + "a" + std::string(size_t(depth), ')'); };
  // Pins both sides of the limit: 29 nested brackets convert and 30 do not. Brackets steer the
  // conversion but leave no token behind, so the program for 29 of them around "a" is the single
  // flag token.
  EXPECT_EQ(zx::rule_expr_to_postfix(r, nested(29).c_str(), program), 0);
  ASSERT_EQ(program.size(), 1u);
  EXPECT_EQ(zx::rule_expr_to_postfix(r, nested(30).c_str(), program), -3001);
  EXPECT_EQ(zx::rule_expr_to_postfix(r, nested(40).c_str(), program), -3001);

  edit_session s;
  int c = s.create("nest.chp");
  int id = -1;
  EXPECT_EQ(vocab_rule(s, c, nested(32).c_str(), nullptr, &id), -3001);
}

TEST(ChopPrereqEval, TruthTablesAgainstAReferenceEvaluator) {
  const char* exprs[] = {
      "a & (b | c)", "a | ((b | c) & d)", "a | (!(b) & c)", "a & b | c", "a | b & c",
      "!a & !(b | c)", "((a))", "!(a & b) | (c & !d)", "(a | b) & (c | !d) & !a | d", "d",
  };
  for (const char* e : exprs) {
    zx::chop_rules r;
    std::vector<zx::prereq_token> program;
    ASSERT_EQ(zx::rule_expr_to_postfix(r, e, program), 0) << e;
    int32_t ids[4];
    // Conversion registered the names it met in r, so the ids are looked up afterwards. A letter
    // that the expression does not use has no id and stays negative.
    for (int v = 0; v < 4; ++v) {
      char name[2] = {char('a' + v), 0};
      ids[v] = flag_id(r, name);
    }
    // Runs through all 16 assignments, with bit 0 for a up to bit 3 for d. Bits 5 means a and c
    // are true: "a | b & c" then gives (1 | 0) & 1 = 1, while bits 1, with a alone, gives 0.
    for (int bits = 0; bits < 16; ++bits) {
      bool vars[4];
      uint8_t flags[zx::CHOP_FLAG_COUNT] = {0};
      for (int v = 0; v < 4; ++v) {
        vars[v] = (bits >> v) & 1;
        // The program refers to flags by id and the reference evaluator by letter, so the same
        // value is stored under both numberings.
        if (ids[v] >= 0) flags[ids[v]] = vars[v];
      }
      reference_eval ref{e, vars};
      bool expected = ref.expr();
      int32_t stack[zx::CHOP_EVAL_STACK];
      int got = -1;
      ASSERT_EQ(zx::chop_prereq_program_eval(program, flags, stack, &got), 0) << e;
      EXPECT_EQ(got, expected ? 1 : 0) << e << " with a,b,c,d bits " << bits;
    }
  }
  // An empty program is true; a malformed one fails.
  zx::chop_rules r;
  std::vector<zx::prereq_token> program;
  uint8_t flags[zx::CHOP_FLAG_COUNT] = {0};
  int32_t stack[zx::CHOP_EVAL_STACK];
  int got = 0;
  EXPECT_EQ(zx::chop_prereq_program_eval(program, flags, stack, &got), 0);
  EXPECT_EQ(got, 1);
  // The operator finds one value on the stack where it needs two.
  program = {{zx::PT_FLAG, 0}, {zx::PT_AND, -1}};
  EXPECT_EQ(zx::chop_prereq_program_eval(program, flags, stack, &got), -3022);
  // Two operands and no operator leave two values at the end, where a complete program leaves
  // exactly one.
  program = {{zx::PT_FLAG, 0}, {zx::PT_FLAG, 1}};
  EXPECT_EQ(zx::chop_prereq_program_eval(program, flags, stack, &got), -3023);
  // Brackets are resolved during conversion, so an opening bracket is not a token the evaluator
  // accepts.
  program = {{zx::PT_OPEN, -1}};
  EXPECT_EQ(zx::chop_prereq_program_eval(program, flags, stack, &got), -3004);
  // 33 pushes with no operator to combine them overflow the evaluation stack; this must end in an
  // error code and not in a write past the array.
  program.assign(33, {zx::PT_FLAG, 0});
  EXPECT_EQ(zx::chop_prereq_program_eval(program, flags, stack, &got), -3021);
}

TEST(ChopFlags, NamesIgnoreCaseAndIdsRunOutAndFree) {
  edit_session s;
  int c = s.create("flags.chp");
  int id1 = -1, id2 = -1;
  ASSERT_EQ(zx_chopper_rules_init_flag_add(s, c, "Upper", &id1), 0);
  ASSERT_EQ(zx_chopper_rules_init_flag_add(s, c, "UPPER", &id2), 0);
  EXPECT_EQ(id1, id2);
  int id = -1;
  EXPECT_EQ(zx_chopper_rules_flag_id_get(s, c, "upper", &id), 0);
  EXPECT_EQ(id, id1);
  EXPECT_EQ(zx_chopper_rules_flag_id_get(s, c, "lower", &id), -3012);
  EXPECT_EQ(zx_chopper_rules_init_flag_add(s, c, "bad name", &id), -7000);
  EXPECT_EQ(zx_chopper_rules_init_flag_add(s, c, "", &id), -7000);

  // "Upper" already holds id 0, so these 255 names fill ids 1 to 255. Checking id against i shows
  // that ids are handed out in ascending order without gaps.
  for (int i = 1; i < 256; ++i) {
    std::string name = "f" + std::to_string(i);
    ASSERT_EQ(zx_chopper_rules_init_flag_add(s, c, name.c_str(), &id), 0);
    EXPECT_EQ(id, i);
  }
  EXPECT_EQ(zx_chopper_rules_init_flag_add(s, c, "one_more", &id), -3011);
  // A rule that would need a new name fails and leaves nothing behind.
  EXPECT_EQ(vocab_rule(s, c, "f1 & newflag", nullptr, &id), -3011);
  int ids[256], n = 0;
  EXPECT_EQ(zx_chopper_rules_init_flags_get(s, c, ids, &n), 0);
  // "Upper" and f1 to f255 make 256 initial flags; the failed "newflag" is not among them.
  EXPECT_EQ(n, 256);

  // Flag 7 is also used by a rule: lowering it keeps its name.
  int rule = -1;
  ASSERT_EQ(vocab_rule(s, c, "f7", nullptr, &rule), 0);
  // The call succeeds although the name stays, so the table is still full and the next add fails.
  // Flag 9 has no other user, so removing it does release an id, and "one_more" receives exactly
  // that one.
  EXPECT_EQ(zx_chopper_rules_init_flag_remove(s, c, 7), 0);
  EXPECT_EQ(zx_chopper_rules_init_flag_add(s, c, "one_more", &id), -3011);
  EXPECT_EQ(zx_chopper_rules_init_flag_remove(s, c, 9), 0);
  EXPECT_EQ(zx_chopper_rules_init_flag_add(s, c, "one_more", &id), 0);
  EXPECT_EQ(id, 9);
  char name[1100];
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, 9, name), 0);
  EXPECT_STREQ(name, "one_more");
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, 256, name), -7000);
  EXPECT_EQ(zx_chopper_rules_init_flag_remove(s, c, 256), -7000);
  // Clearing the rules frees the names only they used.
  EXPECT_EQ(zx_chopper_rules_init_flag_remove(s, c, 7), 0);
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, 7, name), 0);
  EXPECT_EQ(zx_chopper_rules_list_clear(s, c), 0);
  // An id within 0 to 255 that has no name gives -1, whereas an id outside that range, such as
  // 256, gives -7000.
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, 7, name), -1);
}

TEST(ChopRules, OutputFlagsOptionsNotesAndIds) {
  edit_session s;
  int c = s.create("rules.chp");
  int a = -1, b = -1;
  // The output list is split at commas, blanks around a name are dropped and a repeated name
  // counts once, so " x , Y,x" yields two flags. The options value is read back unchanged,
  // including the high bit 0x100.
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "v.vcb", nullptr, "start", " x , Y,x", 7 | 0x100, "a note", &a), 0);
  ASSERT_EQ(vocab_rule(s, c, nullptr, nullptr, &b), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  int ids[256], n = 0;
  ASSERT_EQ(zx_chopper_rule_output_flags_get(s, c, a, ids, &n), 0);
  ASSERT_EQ(n, 2);
  char name[1100];
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, ids[0], name), 0);
  EXPECT_STREQ(name, "x");
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, ids[1], name), 0);
  EXPECT_STREQ(name, "Y");
  int opt = 0;
  EXPECT_EQ(zx_chopper_rule_options_get(s, c, a, &opt), 0);
  EXPECT_EQ(opt, 7 | 0x100);
  EXPECT_EQ(zx_chopper_rule_notes_get(s, c, a, name), 0);
  EXPECT_STREQ(name, "a note");
  EXPECT_EQ(zx_chopper_rule_notes_get(s, c, b, name), 0);
  // A rule added with null notes reads back as an empty string, not as an error.
  EXPECT_STREQ(name, "");
  EXPECT_EQ(zx_chopper_rule_options_get(s, c, 99, &opt), -7000);

  // The output list allows commas as separators and nothing else, so an operator or a blank inside
  // a name refuses the whole rule. The single-flag call further down reports a bad name with -7000
  // instead.
  EXPECT_EQ(vocab_rule(s, c, nullptr, "p & q", nullptr), -3010);
  EXPECT_EQ(vocab_rule(s, c, nullptr, "p q", nullptr), -3010);

  // Removing an output flag's last use frees its name.
  int y = ids[1];
  // The prerequisite of this rule is "start" and no other rule mentions Y, so this output was the
  // one thing keeping the name.
  EXPECT_EQ(zx_chopper_rule_output_flag_remove(s, c, a, y), 0);
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, c, y, name), -1);
  int added = -1;
  EXPECT_EQ(zx_chopper_rule_output_flag_add(s, c, b, "Z", &added), 0);
  EXPECT_EQ(zx_chopper_rule_output_flag_add(s, c, b, "no good", &added), -7000);

  int list[8];
  EXPECT_EQ(zx_chopper_rules_list_get(s, c, list), 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 1);
  // Ids keep growing, and restart at 0 after a clear.
  ASSERT_EQ(vocab_rule(s, c, nullptr, nullptr, &added), 0);
  EXPECT_EQ(added, 2);
  ASSERT_EQ(zx_chopper_rules_list_clear(s, c), 0);
  ASSERT_EQ(vocab_rule(s, c, nullptr, nullptr, &added), 0);
  EXPECT_EQ(added, 0);

  // Editing needs an edit session.
  zxtest::Session plain;
  EXPECT_EQ(zx_chopper_rules_list_clear(plain, 0), -902);
  EXPECT_EQ(zx_chopper_rule_prereq_set(plain, 0, 0, "a"), -902);
}

TEST(ChopRules, MethodMismatchAndAMissingVocabulary) {
  edit_session s;
  int c = s.create("m.chp");
  int id = -1;
  // A vocabulary that cannot be loaded does not fail the add; the rule is kept and the problem is
  // recorded in its error bits.
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "absent.vcb", "NOUN", nullptr, nullptr, 1, nullptr, &id), 0);
  int method = -1, bits = 0;
  EXPECT_EQ(zx_chopper_rule_method_get(s, c, id, &method), 0);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(zx_chopper_rule_errors_get(s, c, id, &bits), 0);
  EXPECT_EQ(bits, 3);  // no vocabulary, so no category either
  // The buffer starts as "x" so that the empty string found below must have been written by the
  // call.
  char text[1100] = "x";
  EXPECT_EQ(zx_chopper_rule_vocab_get(s, c, id, text), 0);
  EXPECT_STREQ(text, "");
  int any = -1;
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, c, id, &any, text), 0);
  // A category was asked for, so the rule does not turn into one that matches any category just
  // because the name could not be resolved.
  EXPECT_EQ(any, 0);
  // The regex calls refuse a vocabulary rule with -7001, and the vocabulary calls refuse a regex
  // rule with the same code.
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, id, text), -7001);
  EXPECT_EQ(zx_chopper_rule_regex_set(s, c, id, "a+"), -7001);

  // The rule is written with an empty "Vocab".
  zx_xml_file* f = nullptr;
  ASSERT_EQ(zx::chopper_file_build(s, *record(s, c), &f), 0);
  // The built tree nests the rules as the first include of the chopper file, and the list of rules
  // as the second include of that. The caller owns the tree and has to free it through the
  // session.
  const zx_xml_file* rules = f->includes[0].file;
  ASSERT_NE(rules, nullptr);
  const zx_xml_file* list = rules->includes[1].file;
  ASSERT_EQ(list->record_count, 1);
  EXPECT_STREQ(list->records[0].fields[0].value.text, "Vocab");
  EXPECT_STREQ(list->records[0].fields[2].value.text, "");
  zx::xml_file_free(s, f);
}

TEST(ChopRulesFile, RoundTripAndSkippedMethods) {
  edit_session s;
  int c = s.create("rt.chp");
  ASSERT_EQ(zx_chopper_rules_enabled_set(s, c, 1), 0);
  ASSERT_EQ(zx_chopper_rules_init_flag_add(s, c, "Begin", nullptr), 0);
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "v.vcb", nullptr, "Begin & !(Mid | End)", "Mid,End", 2, "n1", nullptr),
            0);
  ASSERT_EQ(vocab_rule(s, c, "End", nullptr, nullptr), 0);
  zx_xml_file* f = nullptr;
  ASSERT_EQ(zx::chopper_file_build(s, *record(s, c), &f), 0);

  // This record is local and not registered with the session, so it is initialized by hand before
  // reading, and its rules are cleared by hand below.
  chopper copy;
  ASSERT_EQ(zx::chopper_record_init(s, &copy), 0);
  ASSERT_EQ(zx::chop_rules_read(s, copy, *f), 0);
  EXPECT_EQ(copy.rules.enabled, 1);
  ASSERT_EQ(copy.rules.list.size(), 2u);
  const zx::chop_rule& r0 = *copy.rules.list[0];
  EXPECT_EQ(r0.prereq, "Begin & !(Mid | End)");
  EXPECT_EQ(r0.options, 2);
  EXPECT_EQ(r0.notes, "n1");
  // The names are looked up in a different case from the one they were written in, so the reread
  // table must ignore case as well. The ids found then index the output and initial arrays.
  int32_t mid = flag_id(copy.rules, "mid"), end = flag_id(copy.rules, "END");
  ASSERT_GE(mid, 0);
  ASSERT_GE(end, 0);
  EXPECT_TRUE(r0.output[mid] && r0.output[end]);
  EXPECT_TRUE(copy.rules.initial[flag_id(copy.rules, "begin")]);
  // Absent notes stay absent through the file; they do not come back as present but empty.
  EXPECT_FALSE(copy.rules.list[1]->has_notes);
  zx::chop_rules_clear(s, copy.rules);
  zx::xml_file_free(s, f);

  // The fixture's second record has the method "Split": skipped.
  int loaded = -1, n = -1;
  ASSERT_EQ(zx_chopper_load(s, "basic.chp", &loaded), 0);
  EXPECT_EQ(zx_chopper_rules_list_count(s, loaded, &n), 0);
  EXPECT_EQ(n, 1);
  int enabled = 0;
  EXPECT_EQ(zx_chopper_rules_enabled_get(s, loaded, &enabled), 0);
  EXPECT_EQ(enabled, 1);
  int ids[256];
  EXPECT_EQ(zx_chopper_rules_init_flags_get(s, loaded, ids, &n), 0);
  ASSERT_EQ(n, 1);
  char name[1100];
  EXPECT_EQ(zx_chopper_rules_flag_name_get(s, loaded, ids[0], name), 0);
  EXPECT_STREQ(name, "Start");
}

TEST(ChopRegexRules, AddEditAndSwitchMethods) {
  edit_session s;
  int c = s.create("rx.chp");
  int id = -1;
  ASSERT_EQ(zx_chopper_regex_rule_add(s, c, "#", nullptr, "After", 3, nullptr, &id), 0) << s.s.last_error_text();
  char text[1100];
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, id, text), 0);
  EXPECT_STREQ(text, "#");
  int method = -1, any = 0;
  EXPECT_EQ(zx_chopper_rule_method_get(s, c, id, &method), 0);
  EXPECT_EQ(method, 0);
  EXPECT_EQ(zx_chopper_rule_vocab_get(s, c, id, text), -7001);
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, c, id, &any, text), -7001);
  EXPECT_EQ(zx_chopper_rule_vocab_set(s, c, id, "v.vcb"), -7001);
  // element holds the compiled form of the expression, so a regex rule that was added successfully
  // has one.
  ASSERT_NE(zx::chop_rule_find(record(s, c)->rules, id)->element, nullptr);

  // A bad expression is refused and the old one stays.
  EXPECT_EQ(zx_chopper_rule_regex_set(s, c, id, "("), -4100);
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, id, text), 0);
  EXPECT_STREQ(text, "#");
  EXPECT_EQ(zx_chopper_rule_regex_set(s, c, id, "[0-9]+"), 0);
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, id, text), 0);
  EXPECT_STREQ(text, "[0-9]+");
  int other = -1;
  // Unlike a vocabulary that cannot be loaded, an expression that does not compile prevents the
  // rule from being added at all.
  EXPECT_EQ(zx_chopper_regex_rule_add(s, c, "(", nullptr, nullptr, 0, nullptr, &other), -4100);
  EXPECT_EQ(other, -1);
  int n = 0;
  EXPECT_EQ(zx_chopper_rules_list_count(s, c, &n), 0);
  EXPECT_EQ(n, 1);

  // Switching to a vocabulary that cannot be loaded leaves a vocabulary rule
  // with error bit 0; switching back compiles the new expression.
  EXPECT_LT(zx_chopper_rule_method_vocab_set(s, c, id, "nowhere.vcb", nullptr), 0);
  EXPECT_EQ(zx_chopper_rule_method_get(s, c, id, &method), 0);
  EXPECT_EQ(method, 1);
  int bits = 0;
  EXPECT_EQ(zx_chopper_rule_errors_get(s, c, id, &bits), 0);
  EXPECT_EQ(bits & 1, 1);
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, id, text), -7001);
  EXPECT_EQ(zx_chopper_rule_method_regex_set(s, c, id, "a|b"), 0);
  EXPECT_EQ(zx_chopper_rule_errors_get(s, c, id, &bits), 0);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, id, text), 0);
  EXPECT_STREQ(text, "a|b");
  // This differs from zx_chopper_rule_regex_set, which keeps the old expression on failure: after
  // a failed method switch the rule has no compiled element left.
  EXPECT_EQ(zx_chopper_rule_method_regex_set(s, c, id, "("), -4100);
  EXPECT_EQ(zx::chop_rule_find(record(s, c)->rules, id)->element, nullptr);
}

namespace {

// An edit session over a temporary folder holding the vocabulary fixture
// "small.vcb" (categories NOUN and VERB) in its vault form.
struct vocab_session : edit_session {
  // Prepares the vocabulary during construction so that a test can name "small.vcb" at once. The
  // TempDir is declared before the session in each test, so the session is destroyed first, while
  // the folder still exists.
  explicit vocab_session(const zxtest::TempDir& d) : edit_session(d.path()) {
    std::string fixture = std::string(TARVEX_TEST_KB) + "/vocab/small.vcb.xml";
    EXPECT_EQ(zx_aaaaof(s, 0, fixture.c_str(), "small.vcb"), 0) << s.last_error_text();
  }
};

}  // namespace

TEST(ChopVocabRules, CategoriesAndTheUseTheRuleHolds) {
  zxtest::TempDir dir;
  vocab_session s(dir);
  int c = s.create("voc.chp");
  int noun = -1, any = -1, bad = -1;
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "small.vcb", "NOUN", nullptr, nullptr, 1, nullptr, &noun), 0)
      << s.s.last_error_text();
  // The rule stores the vocabulary's slot number, which the use counts below are read from.
  int32_t v = zx::chop_rule_find(record(s, c)->rules, noun)->vocab;
  ASSERT_GE(v, 0);
  EXPECT_EQ(zx::vocab_use_count(s, v), 1) << "the rule holds one use";
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "small.vcb", nullptr, nullptr, nullptr, 1, nullptr, &any), 0);
  EXPECT_EQ(zx::vocab_use_count(s, v), 2);
  // "ADJ" is not in the fixture, but the vocabulary itself loads, so the rule is added and takes a
  // use like the other two.
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "small.vcb", "ADJ", nullptr, nullptr, 1, nullptr, &bad), 0);
  EXPECT_EQ(zx::vocab_use_count(s, v), 3);

  int bits = -1, flag = -1;
  char text[1100];
  EXPECT_EQ(zx_chopper_rule_errors_get(s, c, noun, &bits), 0);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(zx_chopper_rule_vocab_get(s, c, noun, text), 0);
  EXPECT_STREQ(text, "small.vcb");
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, c, noun, &flag, text), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(text, "NOUN");
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, c, any, &flag, text), 0);
  EXPECT_EQ(flag, 1);
  // An unknown category sets error bit 1.
  EXPECT_EQ(zx_chopper_rule_errors_get(s, c, bad, &bits), 0);
  EXPECT_EQ(bits, 2);
  strcpy(text, "x");
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, c, bad, &flag, text), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(text, "");
  // Setting an unknown category on an existing rule is refused, while adding a rule with one is
  // accepted and marked with an error bit.
  EXPECT_EQ(zx_chopper_rule_vocab_category_set(s, c, bad, "ADJ"), -7000);
  EXPECT_EQ(zx_chopper_rule_vocab_category_set(s, c, bad, "VERB"), 0);
  EXPECT_EQ(zx_chopper_rule_errors_get(s, c, bad, &bits), 0);
  EXPECT_EQ(bits, 0);
  // A null category means any category, the same as when adding a rule.
  EXPECT_EQ(zx_chopper_rule_vocab_category_set(s, c, bad, nullptr), 0);
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, c, bad, &flag, text), 0);
  EXPECT_EQ(flag, 1);

  // The rule's use keeps the vocabulary in its slot when the host lets go.
  EXPECT_EQ(zx_aaaanw(s, v), 0);
  EXPECT_EQ(zx::vocab_use_count(s, v), 2);
  // Turning a rule into a regular-expression rule gives its use back.
  EXPECT_EQ(zx_chopper_rule_method_regex_set(s, c, any, "x"), 0);
  EXPECT_EQ(zx::vocab_use_count(s, v), 1);
  // The count stands at 1 while two vocabulary rules remain, and it is expected to end at 0, not
  // below.
  EXPECT_EQ(zx_chopper_rules_list_clear(s, c), 0);
  EXPECT_EQ(zx::vocab_use_count(s, v), 0) << "clearing the rules gives every use back";
}

TEST(ChopVocabRules, FileRoundTripReloadsTheVocabulary) {
  zxtest::TempDir dir;
  vocab_session s(dir);
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(s, &lock), 0);
  ASSERT_EQ(zx_chopper_edit_new(s, dir.path().c_str(), "vr.chp", lock), 0);
  int c = s.create("vr.chp");
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "small.vcb", "VERB", "a", "b", 2, "n", nullptr), 0);
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "gone.vcb", nullptr, nullptr, nullptr, 1, nullptr, nullptr), 0);
  // Save and close both take the lock from zx_lock_init, so it is freed after them. The chopper
  // stays loaded after the close and needs its own unload, which is what releases the vocabulary.
  ASSERT_EQ(zx_chopper_save(s, c, lock), 0) << s.s.last_error_text();
  ASSERT_EQ(zx_chopper_close(s, lock), 0);
  zx_lock_free(s, lock);
  ASSERT_EQ(zx_chopper_unload(s, c), 0);
  // The slot is given as 0 because the rule that stored its number went away with the chopper.
  EXPECT_EQ(zx::vocab_use_count(s, 0), 0) << "unloading the chopper gave the rule's use back";

  int r = -1;
  ASSERT_EQ(zx_chopper_load(s, "vr.chp", &r), 0) << s.s.last_error_text();
  int ids[2], n = 0, flag = -1, bits = -1;
  ASSERT_EQ(zx_chopper_rules_list_count(s, r, &n), 0);
  // ids has room for two entries, so the count must be confirmed before the list is copied into
  // it.
  ASSERT_EQ(n, 2);
  ASSERT_EQ(zx_chopper_rules_list_get(s, r, ids), 0);
  char text[1100];
  EXPECT_EQ(zx_chopper_rule_vocab_get(s, r, ids[0], text), 0);
  EXPECT_STREQ(text, "small.vcb");
  EXPECT_EQ(zx_chopper_rule_vocab_category_get(s, r, ids[0], &flag, text), 0);
  EXPECT_STREQ(text, "VERB");
  // The missing vocabulary was written as an empty name.
  EXPECT_EQ(zx_chopper_rule_errors_get(s, r, ids[1], &bits), 0);
  // Only bit 0 is set: this rule asked for no category, so none is missing. The absent vocabulary
  // with "NOUN" in the earlier test gave 3.
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(zx_chopper_rule_vocab_get(s, r, ids[1], text), 0);
  EXPECT_STREQ(text, "");
}
