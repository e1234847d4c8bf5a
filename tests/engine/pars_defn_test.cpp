// Parse definitions: the kind part and token part read, written, copied,
// freed and bound; the stale mark; the grammar change; no-solution entries
// that follow their tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_token.h"
#include "engine/defn/locl_load.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_defn.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// ---- building definition files ----

std::string prop(const std::string& name, const std::string& value) {
  return "<property name=\"" + name + "\">" + value + "</property>";
}

// The length attribute is taken from the vector, so it agrees with the records that follow. An
// empty vector gives a table of length 0 with no records, which is different from leaving the
// table out.
std::string value_records(const std::vector<std::string>& values) {
  std::string out = "<data length=\"" + std::to_string(values.size()) + "\">";
  for (const std::string& v : values) out += "<record><value>" + v + "</value></record>";
  return out + "</data>";
}

// Without categories the data table is left out altogether, so the token include then carries
// nothing but its name.
std::string token(const std::string& name, const std::vector<std::string>& categories = {}) {
  return "<include name=\"Token\"><file type=\"Token\" version=\"7.0\">" + prop("Name", name) +
         (categories.empty() ? "" : value_records(categories)) + "</file></include>";
}

// A "NoSol Token" table; without max_words the "MaxWords" column is left out.
std::string nosol(const std::string& name, const std::vector<std::string>& categories,
                  const std::vector<int>& max_words = {}) {
  // When max_words is given it is indexed alongside categories, so it needs at least as many
  // entries as they have. An empty categories list still writes a table, of length 0.
  std::string data;
  if (max_words.empty()) {
    data = value_records(categories);
  } else {
    data = "<data length=\"" + std::to_string(categories.size()) +
           "\"><layout width=\"1\"><column type=\"int\">MaxWords</column></layout>";
    for (size_t i = 0; i < categories.size(); ++i)
      data += "<record><field column=\"MaxWords\">" + std::to_string(max_words[i]) + "</field><value>" +
              categories[i] + "</value></record>";
    data += "</data>";
  }
  return "<include name=\"NoSol Token\"><file type=\"NoSol Token\" version=\"7.0\">" + prop("Name", name) + data +
         "</file></include>";
}

// A "Cat Rlib List" table, every row on names.rgx.
std::string cat_regexlibs(const std::vector<std::string>& categories) {
  std::string out = "<include name=\"Categorization Regexlibs\"><file type=\"Cat Rlib List\" version=\"7.0\">"
                    "<data length=\"" + std::to_string(categories.size()) +
                    "\"><layout width=\"3\"><column type=\"string\">Category</column><column "
                    "type=\"string\">Regexlib</column><column type=\"int\">Likelihood</column></layout>";
  for (const std::string& c : categories)
    out += "<record><field column=\"Category\">" + c +
           "</field><field column=\"Regexlib\">names.rgx</field><field column=\"Likelihood\">50</field></record>";
  return out + "</data></file></include>";
}

std::string locale_file(const std::string& defn_body) {
  return "<file type=\"Locale\" version=\"7.0\"><include name=\"Zivivuruvu\"><file type=\"Zivivuruvu\" "
         "version=\"7.0\">" +
         defn_body + "</file></include></file>";
}

// BASE, ADDR and TOKENS are joined in the cases below, which lets a case swap or drop one piece
// and keep the rest well formed. They are built by prop and token while the program starts up,
// before a test body runs.
const std::string BASE = prop("Name", "P") + prop("Datatype", "Name") + prop("Vocabulary", "small.vcb");
const std::string ADDR = prop("Grammar", "addr.gmr") + prop("Sought Category", "ADDR");
// The order matters to the checks: Given is token 0, Middle is token 1 and Family is token 2, and
// the cases look entries up by those numbers.
const std::string TOKENS = token("Given") + token("Middle") + token("Family");

// A grammar with those categories (ADDR among them) and the rule ADDR := WORD,
// written enciphered into the knowledge base's folder.
void put_grammar(SettingsKb& kb, const std::string& name, const std::vector<std::string>& categories) {
  // The order of categories becomes the category numbering of the loaded grammar. With {"NUM",
  // "WORD", "ADDR"} the root ADDR is expected at index 2, so reordering a caller's list changes
  // the numbers its test must expect.
  std::string cats = "<data length=\"" + std::to_string(categories.size()) +
                     "\"><layout width=\"2\"><column type=\"int\">CategoryPreference</column><column "
                     "type=\"string\">CategoryName</column></layout>";
  for (const std::string& c : categories)
    cats += "<record key=\"" + c + "\"><field column=\"CategoryPreference\">0</field><field "
            "column=\"CategoryName\">" + c + "</field></record>";
  cats += "</data>";
  std::string text =
      "<file type=\"Grammar\" version=\"1.0\">" + prop("Locale ISO Code", "ENUSA") +
      prop("Locale Description", "English (United States)") + prop("Locale Code", "29840") +
      prop("Vault Object Name", name) + "<include name=\"Category\"><file type=\"Category\" version=\"1.0\">" + cats +
      "</file></include><data length=\"1\"><layout width=\"3\"><column type=\"int\">Priority</column><column "
      "type=\"int\">CategoryQty</column><column type=\"string\">Rule</column></layout><record key=\"ADDR\"><field "
      "column=\"Priority\">50</field><field column=\"CategoryQty\">1</field><field "
      "column=\"Rule\">WORD|</field></record></data></file>";
  zx_xml_file* g = zxtest::parse_container(kb.s(), text);
  // A failed assertion returns from this helper alone; the calling test goes on. The write below
  // uses EXPECT instead, so that the last call on g still runs when the write fails.
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(zx_aaaaxd(kb.s(), 0, (kb.folder() + "/" + name).c_str(), ZX_XML_ENCIPHERED, g), 0);
  zx_aaaaxj(kb.s(), g);
}

// ---- looking at the results ----

// A report of that status (0: any) whose text holds text.
bool reported(zx_session_info_* s, int code, const char* text) {
  // The whole list of reports is searched, not just the latest, because a read may report more
  // after the message a case looks for. An empty text matches any report of the status, which the
  // case of the grammar without NUM relies on.
  int count = 0;
  zx_error_count_get(s, &count);
  for (int i = 0; i < count; ++i) {
    int c = 0;
    char buf[ZX_ERROR_TEXT_SIZE] = {0};
    zx_error_info_get_by_index(s, static_cast<unsigned>(i), &c, buf);
    if ((code == 0 || c == code) && std::strstr(buf, text)) return true;
  }
  return false;
}

// A token without a parse part gives an empty list here, since the loop tests the pointer first.
// The vector holds copies of the names, so it stays usable after the token changes.
std::vector<std::string> categories_of(const defn_token& t) {
  std::vector<std::string> out;
  const parse_token_part* tp = parse_token_part_of(t);
  for (uint32_t i = 0; tp && i < tp->count; ++i) out.emplace_back(tp->categories[i].abbreviation);
  return out;
}

// Unlike categories_of, this needs a token that has its parse part: the pointer is used without a
// test.
std::vector<std::pair<std::string, int>> nosol_of(const defn_token& t) {
  std::vector<std::pair<std::string, int>> out;
  for (const token_category_entry& e : parse_token_part_of(t)->nosol) out.emplace_back(e.abbreviation, e.max_words);
  return out;
}

// Net library uses taken through the definition layer, by kind and slot.
struct UseCount : library_use_observer {
  std::map<std::pair<int, int32_t>, int> net;
  void added(lib_kind kind, int32_t index) override { ++net[{static_cast<int>(kind), index}]; }
  void released(lib_kind kind, int32_t index) override { --net[{static_cast<int>(kind), index}]; }
  // Slots that were taken and given back stay in the map with a count of 0, so the values are
  // checked and not whether the map is empty. A release without a matching use leaves -1 and also
  // counts as unbalanced.
  bool balanced() const {
    for (const auto& [key, n] : net)
      if (n != 0) return false;
    return true;
  }
};

class ParseKb : public SettingsKb {
 public:
  // The container is freed when this returns, so what the tests look at afterwards must not depend
  // on the XML. A text that does not parse gives -1, a status that no case expects, so a badly
  // built file shows up as a failure and not as a rejected definition.
  int read(const std::string& locale_text) {
    xml_ptr loc(zxtest::parse_container(s(), locale_text));
    return loc ? defn_read_all(s(), zxtest::ENUSA, DK_PARSE, loc.get()) : -1;
  }
  // The raw pointer gets its owner only after a successful read; on failure the reader's status is
  // returned as it is.
  int read_fixture() {
    zx_xml_file* raw = nullptr;
    int rc = zx_xml_read(s(), (std::string(TARVEX_TEST_KB) + "/defn/parse.loc.xml").c_str(), ZX_XML_NAME_AS_IS, &raw);
    if (rc) return rc;
    xml_ptr loc(raw);
    return defn_read_all(s(), zxtest::ENUSA, DK_PARSE, loc.get());
  }
  defn_record& parse(int32_t i) { return defn(DK_PARSE, i); }
  parse_defn_part& part(int32_t i) { return *parse_defn_part_of(parse(i)); }
  // A locale container holding definition i as the locale writer writes it.
  xml_ptr write(int32_t i) {
    // EXPECT is used because the fatal gtest assertions return void and cannot stand in a function
    // with a result. The container is handed to the caller, who can read it back after the
    // definitions are freed.
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    EXPECT_EQ(locale_defn_write(*s(), *loc, parse(i)), 0) << session().last_error_text();
    return loc;
  }
  // Just the parse table is emptied, so a read that follows fills it again from index 0.
  // References obtained from parse() or part() before this call must not be used after it.
  void free_parse_definitions() { defn_table_free(*s(), locale_defs_of(locale()).tables[DK_PARSE]); }
  // The name is matched as a prefix and the first slot in use that fits is taken. "addr" therefore
  // fits both "addr.gmr" and "addr2.gmr", while "addr." fits the first alone. A grammar that has
  // no slot in use counts as 0 uses.
  int32_t grammar_uses(const char* name) {
    for (int32_t i = 0; i < s()->zem->grammars.size(); ++i) {
      auto* sl = s()->zem->grammars.at(i);
      if (sl->in_use() && sl->name.rfind(name, 0) == 0) return sl->uses;
    }
    return 0;
  }
};

// The first include of that name wins. A definition may hold several "NoSol Token" includes, so
// the result depends on the order in which they were written.
const zx_xml_file* include_named(const zx_xml_file& f, const char* name) {
  for (int i = 0; i < f.include_count; ++i)
    if (!std::strcmp(f.includes[i].name, name)) return f.includes[i].file;
  return nullptr;
}

// ---- reading and writing ----

TEST(ParseDefnFile, ReadWriteReadGivesTheSameDefinition) {
  ParseKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  const defn_record& r = kb.parse(0);
  const parse_defn_part& p = kb.part(0);
  EXPECT_EQ(r.valid, 1u);
  EXPECT_EQ(p.parser_bound, 1u);
  EXPECT_EQ(p.root_category, 0);  // ADDR, upper-cased from "addr"
  ASSERT_EQ(p.cat_regexlibs.size(), 2u);
  EXPECT_EQ(p.cat_regexlibs[0].name, "WORD");
  EXPECT_EQ(p.cat_regexlibs[0].likelihood, 70);
  EXPECT_EQ(p.opt.override_flag, 1);
  EXPECT_EQ(p.opt.levels, 8);
  EXPECT_EQ(p.opt.resource_limit, 7000);
  EXPECT_EQ(p.opt.input_length, 1);
  EXPECT_EQ(p.fuzzy.enabled, 1u);
  EXPECT_EQ(p.fuzzy.threshold, 75);
  EXPECT_EQ(categories_of(r.tokens[0]), (std::vector<std::string>{"WORD", "STREET"}));
  // The limits are checked as they sit in memory, where -5 is kept as read. It becomes 0 at the
  // time of writing, as the check on the written record further down shows.
  EXPECT_EQ(nosol_of(r.tokens[0]), (std::vector<std::pair<std::string, int>>{{"WORD", 2}, {"STREET", -5}}));
  EXPECT_TRUE(nosol_of(r.tokens[1]).empty());
  EXPECT_EQ(parse_defn_unknown_token(r), 1);
  EXPECT_TRUE(parse_defn_nosol_present(r));
  ASSERT_EQ(p.excluded.size(), 1u);
  EXPECT_STREQ(p.excluded[0].abbreviation, "NUM");

  xml_ptr first = kb.write(0);
  const zx_xml_file* d = include_named(*first, "Zivivuruvu");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(xml_property_get(kb.s(), *d, "Sought Category"), "ADDR");
  EXPECT_STREQ(xml_property_get(kb.s(), *d, "Grammar"), "addr.gmr");
  const zx_xml_file* given = include_named(*d, "NoSol Token");
  ASSERT_NE(given, nullptr);
  ASSERT_EQ(given->record_count, 2);
  EXPECT_EQ(given->records[1].fields[0].value.number, 0);  // -5 is written as no limit

  // The table is emptied first so that the definition read from the written container lands at
  // index 0 again, where the second write looks for it. From here on r and p refer to freed
  // records.
  kb.free_parse_definitions();
  ASSERT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, DK_PARSE, first.get()), 0) << kb.session().last_error_text();
  xml_ptr second = kb.write(0);
  // Two written files are compared, not the fixture with a written one: the first write has
  // already turned -5 into 0 and "addr" into "ADDR", so a second pass must change nothing more.
  xmltest::expect_equal(*first, *second);
}

// In the cases below a read status of 520 goes with valid 0, and a status of 0 with valid 1. A
// definition that is refused still stays in the table, so check can look at what was kept of it.
struct BrokenCase {
  const char* what;
  std::string body;
  int read_status;
  uint32_t valid;
  int code;             // a status reported while reading (0: any)
  const char* message;  // in that report's text (null: none looked for)
  std::function<void(ParseKb&)> check;
};

TEST(ParseDefnFile, BrokenFiles) {
  // One more than the limit of 32, used both for a no-solution table and for a token's own
  // categories.
  const std::vector<std::string> many(33, "WORD");
  const std::string unknown = prop("NoSol Unknown Token", "Middle");
  const std::vector<BrokenCase> cases = {
      {"no-solution tokens without an unknown token", BASE + ADDR + nosol("Given", {"WORD"}) + TOKENS, 520, 0, -309,
       "Unknown token ''", nullptr},
      {"a no-solution table of 33 records is skipped", BASE + ADDR + unknown + nosol("Given", many) + TOKENS, 520, 0,
       -309, "more than 32 categories",
       [](ParseKb& kb) { EXPECT_TRUE(nosol_of(kb.parse(0).tokens[0]).empty()); }},
      {"a no-solution token not in the datatype", BASE + ADDR + unknown + nosol("Nick", {"WORD"}) + TOKENS, 520, 0,
       -309, "No-solution token 'Nick'", nullptr},
      {"a token category missing from the grammar is dropped",
       BASE + ADDR + token("Given", {"WORD", "BOGUS", "num"}) + token("Middle") + token("Family"), 0, 1, -408,
       "Category 'BOGUS'",
       [](ParseKb& kb) { EXPECT_EQ(categories_of(kb.parse(0).tokens[0]), (std::vector<std::string>{"WORD", "NUM"})); }},
      {"MaxWords absent gives no limit", BASE + ADDR + unknown + nosol("Family", {"WORD", "NUM"}) + TOKENS, 0, 1, 0,
       nullptr,
       [](ParseKb& kb) {
         // Family is token 2. With no MaxWords column each entry gets 0, the same value the writer
         // uses for no limit.
         EXPECT_EQ(nosol_of(kb.parse(0).tokens[2]), (std::vector<std::pair<std::string, int>>{{"WORD", 0}, {"NUM", 0}}));
       }},
      {"an empty no-solution table gives entries but none present", BASE + ADDR + unknown + nosol("Family", {}) + TOKENS,
       0, 1, 0, nullptr,
       [](ParseKb& kb) {
         // The entry count goes up for the table itself, even though it lists no category. Whether
         // no-solution entries are present depends on the tokens having entries, and here none
         // has.
         EXPECT_EQ(kb.part(0).nosol_entries, 1u);
         EXPECT_FALSE(parse_defn_nosol_present(kb.parse(0)));
       }},
      {"fewer tokens than the datatype", BASE + ADDR + token("Given") + token("Family"), 520, 0, -309,
       "as many tokens", nullptr},
      {"a cat regexlib category missing from the grammar is said and kept",
       BASE + ADDR + cat_regexlibs({"word", "BOGUS"}) + TOKENS, 0, 1, -408,
       "Column \"Category\" of the cat regexlibs of parse definition 'P' names category 'BOGUS'",
       [](ParseKb& kb) {
         // The first name is given as "word" and still finds WORD, so the lookup ignores case.
         // BOGUS finds nothing and its entry stays with a null category, so code that walks this
         // list must allow for null.
         ASSERT_EQ(kb.part(0).cat_regexlibs.size(), 2u);
         EXPECT_NE(kb.part(0).cat_regexlibs[0].category, nullptr);
         EXPECT_EQ(kb.part(0).cat_regexlibs[1].category, nullptr);
       }},
      {"a token with 33 categories", BASE + ADDR + token("Given", many) + token("Middle") + token("Family"), 520, 0,
       -309, "more than 32 categories", nullptr},
      {"an unknown sought category", BASE + prop("Grammar", "addr.gmr") + prop("Sought Category", "ZIP") + TOKENS, 520,
       0, -309, "Sought category 'ZIP'", nullptr},
      {"no grammar", BASE + prop("Sought Category", "ADDR") + TOKENS, 520, 0, -404, "no grammar to find", nullptr},
      {"a grammar without NUM cannot be bound", BASE + prop("Grammar", "nonum.gmr") + prop("Sought Category", "ADDR") +
       TOKENS, 520, 0, -1, "", [](ParseKb& kb) { EXPECT_EQ(kb.part(0).parser, nullptr); }},
      {"a grammar that cannot be loaded keeps its name",
       BASE + prop("Grammar", "missing.gmr") + prop("Sought Category", "addr") + token("Given", {"WORD"}) +
           token("Middle") + token("Family"),
       520, 0, 0, "Unable to load grammar 'missing.gmr'",
       [](ParseKb& kb) {
         // -1 stands for no grammar slot, so the written name has to come from the definition
         // itself and not from a loaded grammar.
         EXPECT_EQ(kb.part(0).grammar, -1);
         // Marked valid again by its editor, it is written back as it was read.
         kb.parse(0).valid = 1;
         xml_ptr loc = kb.write(0);
         const zx_xml_file* d = include_named(*loc, "Zivivuruvu");
         ASSERT_NE(d, nullptr);
         EXPECT_STREQ(xml_property_get(kb.s(), *d, "Grammar"), "missing.gmr");
         // The file said "addr", so the upper-casing does not need a loaded grammar.
         EXPECT_STREQ(xml_property_get(kb.s(), *d, "Sought Category"), "ADDR");
         EXPECT_EQ(categories_of(kb.parse(0).tokens[0]), (std::vector<std::string>{"WORD"}));
       }},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new knowledge base for each case keeps the reports and definitions of one case from
    // satisfying the checks of the next.
    ParseKb kb;
    put_grammar(kb, "nonum.gmr", {"ADDR", "WORD"});
    ASSERT_EQ(kb.read(locale_file(c.body)), c.read_status) << kb.session().last_error_text();
    // Checked before parse(0) is used: a refused definition must still have been added to the
    // table.
    ASSERT_EQ(locale_defs_of(kb.locale()).tables[DK_PARSE].count(), 1u);
    EXPECT_EQ(kb.parse(0).valid, c.valid);
    if (c.message) {
      EXPECT_TRUE(reported(kb.s(), c.code, c.message)) << kb.session().last_error_text();
    }
    if (c.check) c.check(kb);
  }
}

// ---- binding, copying, freeing ----

TEST(ParseDefnBinding, SharedCompositeCopiesBindOnFirstUseFreeingGivesEverythingBack) {
  ParseKb kb;
  // Declared before the read, so that the uses taken while reading are counted as well as those
  // taken by the copy.
  UseCount uses;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  // Same grammar, root and effective parameters: one composite and its three parts.
  ASSERT_NE(kb.part(0).parser, nullptr);
  EXPECT_EQ(kb.part(0).parser, kb.part(1).parser);
  EXPECT_EQ(parser_cache_count(kb.s()->zem->parsers), 4);

  int32_t copy = -1;
  ASSERT_EQ(defn_copy(kb.s(), DK_PARSE, "Full Parse", "Copy", 0, &copy), 0) << kb.session().last_error_text();
  // The fixture fills indexes 0 and 1, so the copy is record 2. It takes over the settings but not
  // the binding, and its parser stays null until the bind call below.
  parse_defn_part& c = kb.part(2);
  EXPECT_EQ(c.parser_bound, 0u);
  EXPECT_EQ(c.parser, nullptr);
  EXPECT_EQ(parse_defn_unknown_token(kb.parse(2)), 1);
  EXPECT_EQ(nosol_of(kb.parse(2).tokens[0]), nosol_of(kb.parse(0).tokens[0]));
  EXPECT_EQ(c.cat_regexlibs[0].category, kb.part(0).cat_regexlibs[0].category);  // the grammar's record, shared
  ASSERT_EQ(parse_defn_parser_bind(*kb.s(), kb.parse(2)), 0);
  EXPECT_EQ(c.parser, kb.part(0).parser);
  // That is 7 uses: one for each of the three definitions and one for each of the four cached
  // parsers. Binding the copy finds the composite already in the cache, so it adds no parser and
  // no further grammar use.
  EXPECT_EQ(kb.grammar_uses("addr"), 3 + 4);  // three definitions, four parsers

  // Both counts must reach 0 here: the definitions give up their own grammar uses, and the parsers
  // give up theirs when the last definition sharing them goes. The reference c is not usable after
  // this line.
  kb.free_parse_definitions();
  EXPECT_EQ(parser_cache_count(kb.s()->zem->parsers), 0);
  EXPECT_EQ(kb.grammar_uses("addr"), 0);
  EXPECT_TRUE(uses.balanced());
}

// Each setter either marks the binding stale (and the next bind takes the
// record's lists afresh) or leaves it bound.
TEST(ParseDefnBinding, GenericSettersMarkTheBindingStale) {
  using setter = std::function<int(zx_session_info_*)>;
  // The setters run one after another on definition 0 of a single knowledge base, so each case
  // starts from what the earlier ones left behind. A new case must not undo something that a later
  // one needs.
  const struct {
    const char* what;
    setter set;
    bool stale;
  } cases[] = {
      {"chopper", [](zx_session_info_* s) { return defn_chopper_name_set(s, DK_PARSE, 0, "words.chp", 0); }, true},
      {"vocabulary add", [](zx_session_info_* s) { return defn_vocab_add(s, DK_PARSE, 0, "small.vcb", 1, 0); }, true},
      {"vocabularies cleared", [](zx_session_info_* s) { return defn_vocabs_clear(s, DK_PARSE, 0); }, true},
      {"normalization regexlib",
       [](zx_session_info_* s) { return defn_regexlib_add(s, DK_PARSE, 0, regexlib_list::norm, "names.rgx", 0); },
       true},
      {"preprocessing regexlib",
       [](zx_session_info_* s) { return defn_preproc_regexlib_single_set(s, DK_PARSE, 0, "names.rgx", 0); }, true},
      {"automatic uppercasing", [](zx_session_info_* s) { return defn_auto_uppercase_set(s, DK_PARSE, 0, 0); }, true},
      {"default category", [](zx_session_info_* s) {
         int32_t at = -1;
         return defn_default_category_add(s, DK_PARSE, 0, &at);
       }, true},
      {"postprocessing regexlib",
       [](zx_session_info_* s) { return defn_postproc_regexlib_name_set(s, DK_PARSE, 0, "names.rgx", 0); }, false},
      {"token uppercasing", [](zx_session_info_* s) { return defn_token_auto_uppercase_set(s, DK_PARSE, 0, 0, 0); },
       false},
      {"token category", [](zx_session_info_* s) {
         defn_token* t = nullptr;
         int rc = defn_token_get(s, DK_PARSE, 0, 0, &t);
         // The part is changed directly, without a setter, so nothing marks the binding. The case
         // shows that a token's categories are not part of what the parser is bound to.
         if (rc == 0) parse_token_part_of(*t)->count = 0;
         return rc;
       }, false},
  };
  ParseKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    defn_record& r = kb.parse(0);
    parse_defn_part& p = kb.part(0);
    // The binding has to be current before the setter runs; otherwise a flag of 0 could be left
    // over from earlier and would not show that this setter cleared it.
    ASSERT_EQ(parse_defn_parser_bind(*kb.s(), r), 0);
    // Success is taken as zero or more here, not exactly 0; a negative result is a failure.
    ASSERT_GE(c.set(kb.s()), 0) << kb.session().last_error_text();
    EXPECT_EQ(p.parser_bound, c.stale ? 0u : 1u);
    // For a setter that marks the binding stale this builds the settings again; for the others the
    // earlier binding still stands. In both cases the settings must then agree with the record.
    ASSERT_EQ(parse_defn_parser_bind(*kb.s(), r), 0);
    const morph_analyzer_defn& b = *p.settings;
    EXPECT_EQ(b.chopper, r.chopper);
    EXPECT_EQ(b.vocab_count, static_cast<int32_t>(r.vocabs.size()));
    // The pointers themselves are compared: the settings borrow the record's array and do not copy
    // it. Adding a vocabulary may move a vector's storage, which is why such a setter has to mark
    // the binding stale before the parser is used again.
    EXPECT_EQ(b.vocabs, r.vocabs.data());
    EXPECT_EQ(b.normalization_count, static_cast<int32_t>(r.norm_regexlibs.size()));
    EXPECT_EQ(b.uppercase, static_cast<int32_t>(r.auto_uppercase));
    EXPECT_EQ(b.default_categories, r.default_cats.get());
    EXPECT_EQ(b.cat_regexlib_count, 2);
    EXPECT_EQ(b.fuzzy.threshold, 75);
  }
}

// ---- the grammar change ----

TEST(ParseDefnGrammar, RootAndEntriesFollowByNameAndTheOldGrammarGoes) {
  ParseKb kb;
  put_grammar(kb, "addr2.gmr", {"NUM", "WORD", "ADDR"});
  ASSERT_EQ(kb.read_fixture(), 0);
  // The address is kept, not the name, so the check after the failed load shows that the entry
  // still points at the very same record.
  const category_record* old_word = kb.part(0).cat_regexlibs[0].category;
  EXPECT_LT(parse_defn_grammar_set(*kb.s(), kb.parse(0), "missing.gmr"), 0);
  EXPECT_EQ(kb.part(0).cat_regexlibs[0].category, old_word);  // a failed load changes nothing
  EXPECT_EQ(kb.part(0).parser_bound, 1u);

  // Both definitions must move, because they share one composite parser. While either stayed
  // behind, the old grammar and its parsers would still be in use and the two zero counts below
  // could not hold.
  for (int32_t i : {0, 1}) ASSERT_EQ(parse_defn_grammar_set(*kb.s(), kb.parse(i), "addr2.gmr"), 0);
  // The dot is needed: "addr" alone would also match addr2.gmr, which is in use by now.
  EXPECT_EQ(kb.grammar_uses("addr."), 0);  // nothing holds the old grammar
  EXPECT_EQ(parser_cache_count(kb.s()->zem->parsers), 0);
  parse_defn_part& p = kb.part(0);
  EXPECT_EQ(p.parser_bound, 0u);
  // ADDR was category 0 in the old grammar and is number 2 in {"NUM", "WORD", "ADDR"}, so the root
  // is looked up again by name and its old number is not carried over.
  EXPECT_EQ(p.root_category, 2);
  grammar_slot* slot = nullptr;
  ASSERT_EQ(grammar_slot_get(kb.s(), p.grammar, &slot), 0);
  // The entry must point into the newly loaded library itself. A pointer left in the old grammar
  // would dangle once that grammar is released.
  EXPECT_EQ(p.cat_regexlibs[0].category, &grammar_category_find(*slot->lib, "WORD")->record);
  EXPECT_EQ(p.cat_regexlibs[0].grammar_owned, 1u);
  // STREET is not in the new grammar: a private registered record.
  EXPECT_EQ(p.cat_regexlibs[1].grammar_owned, 0u);
  EXPECT_STREQ(p.cat_regexlibs[1].category->name, "STREET");
  EXPECT_GE(p.cat_regexlibs[1].category->id, 0);

  ASSERT_EQ(parse_defn_parser_bind(*kb.s(), kb.parse(0)), 0);
  xml_ptr loc = kb.write(0);
  const zx_xml_file* d = include_named(*loc, "Zivivuruvu");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(xml_property_get(kb.s(), *d, "Grammar"), "addr2.gmr");
  EXPECT_STREQ(xml_property_get(kb.s(), *d, "Sought Category"), "ADDR");
}

// An entry whose category had no record of the grammar (added before the
// grammar was set, or kept through a grammar without it) binds to the
// category of the grammar set next, as a file read would bind it.
TEST(ParseDefnGrammar, EntriesWithoutTheirCategoryBindToTheNextGrammar) {
  ParseKb kb;
  put_grammar(kb, "addr2.gmr", {"NUM", "WORD", "ADDR"});
  put_grammar(kb, "addr3.gmr", {"NUM", "WORD", "STREET", "ADDR"});
  ASSERT_EQ(kb.read_fixture(), 0);
  // Just definition 0 is moved in this test. Passing through a grammar without STREET first is
  // what puts its entry into the private state that the next change has to resolve.
  ASSERT_EQ(parse_defn_grammar_set(*kb.s(), kb.parse(0), "addr2.gmr"), 0);
  parse_defn_part& p = kb.part(0);
  ASSERT_EQ(p.cat_regexlibs[1].grammar_owned, 0u);  // STREET: not in addr2

  ASSERT_EQ(parse_defn_grammar_set(*kb.s(), kb.parse(0), "addr3.gmr"), 0);
  grammar_slot* slot = nullptr;
  ASSERT_EQ(grammar_slot_get(kb.s(), p.grammar, &slot), 0);
  EXPECT_EQ(p.cat_regexlibs[1].category, &grammar_category_find(*slot->lib, "STREET")->record);
  // The flag has to change together with the pointer: it tells a record that belongs to the
  // grammar from a private one, and here the entry moves from the second kind to the first.
  EXPECT_EQ(p.cat_regexlibs[1].grammar_owned, 1u);
  EXPECT_EQ(p.cat_regexlibs[0].category, &grammar_category_find(*slot->lib, "WORD")->record);
}

// ---- no-solution entries follow their tokens ----

TEST(ParseDefnTokens, DeleteAndRearrangeCarryNoSolutionEntries) {
  ParseKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  // Each place holds the old index of the token that moves there. Middle, old index 1, stands at
  // place 2, so the unknown token becomes 2; Given, old index 0, stands at place 1 and takes its
  // two entries along.
  const int32_t order[] = {2, 0, 1};  // Family, Given, Middle
  ASSERT_EQ(defn_token_rearrange(kb.s(), DK_PARSE, 0, order, 3), 0);
  const defn_record& r = kb.parse(0);
  EXPECT_EQ(parse_defn_unknown_token(r), 2);
  EXPECT_EQ(nosol_of(r.tokens[1]).size(), 2u);
  xml_ptr loc = kb.write(0);
  const zx_xml_file* d = include_named(*loc, "Zivivuruvu");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(xml_property_get(kb.s(), *d, "NoSol Unknown Token"), "Middle");
  // Given is the one token with entries, so the first no-solution table found in the file must be
  // its own, although it is no longer the first token.
  EXPECT_STREQ(xml_property_get(kb.s(), *include_named(*d, "NoSol Token"), "Name"), "Given");

  // Index 2 is now Middle, the unknown token, so its mark falls back to -1. The entries of Given
  // are left alone and still count as present.
  ASSERT_EQ(defn_token_delete(kb.s(), DK_PARSE, 0, 2), 0);
  EXPECT_EQ(parse_defn_unknown_token(r), -1);
  EXPECT_TRUE(parse_defn_nosol_present(r));
  // Index 1 is Given. With it go the last entries, and Family remains as the one token.
  ASSERT_EQ(defn_token_delete(kb.s(), DK_PARSE, 0, 1), 0);
  EXPECT_FALSE(parse_defn_nosol_present(r));
  int32_t at = -1;
  ASSERT_EQ(defn_token_add(kb.s(), DK_PARSE, 0, &at), 0);
  // The added token must start without entries and not pick up those that belonged to the deleted
  // Given. The token is reached through r.tokens again because adding may have moved the list.
  EXPECT_TRUE(nosol_of(r.tokens[static_cast<size_t>(at)]).empty());
}

}  // namespace
