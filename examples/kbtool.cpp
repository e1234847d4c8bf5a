// Builds the knowledge base a session reads from the plain one kept in the
// source tree: every container file NAME.xml below the source folder is read
// and written enciphered as NAME.zem at the same place below the target
// folder, through the engine's own reader and writer; vocabularies
// (NAME.vcb.xml) become vault files (NAME.vcb.zmv), the form they load from.
// Other files are left out.
//
// When the source folder holds data/ (the text lists scripts/kb-import.sh
// writes), the name and street libraries are made from those lists first,
// as plain container files below TARGET/.plain/ (removed afterwards), and
// converted the same way:
// vocabularies given_names (GIVEN), given_sex (MALE, FEMALE) and
// family_names (FAMILY), schemes nicknames and street_types.
// Usage: kbtool SOURCE_FOLDER TARGET_FOLDER
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tarvex82.h"

namespace fs = std::filesystem;

namespace {

// Blank lines are dropped and a trailing carriage return is cut, so an index into the result
// counts non-blank lines only. The function sets ok to false on failure and never back to true, so
// one flag can gather the outcome of several calls.
std::vector<std::string> read_lines(const fs::path& p, bool& ok) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  if (!in) {
    std::fprintf(stderr, "kbtool: cannot read %s\n", p.c_str());
    ok = false;
    return lines;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Empty parts are dropped, so a row with an empty field comes back with fewer parts; the callers'
// checks on the number of parts then skip that row.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Works character by character in a single pass, so the ampersand of an entity it has just written
// is not escaped again. Apostrophes pass unchanged, which is enough because the builders below put
// attribute values in double quotes.
std::string xml_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Accepts A to Z only; an empty string, a space, a digit or a lower-case letter makes it false.
bool all_letters(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Keeps the first character and lowers every later A to Z, also after a space: "NEW YORK" becomes
// "New york". Other bytes stay as they are.
std::string title_case(const std::string& upper) {
  std::string s = upper;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  return s;
}

// How likely a census name is of its kind, from its rank (1 = most frequent).
int likelihood_of_rank(size_t rank) {
  // The bounds are inclusive: rank 500 gives 90, rank 501 gives 70 and rank 10001 gives 30. A rank
  // of 0 would also give 90, so callers must pass ranks that start at 1.
  if (rank <= 500) return 90;
  if (rank <= 2000) return 70;
  if (rank <= 10000) return 50;
  return 30;
}

// Leaves the tvxml element open; both builders below close it at the end of their text.
const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n";

// The category must be one of the codes given to vocabulary_xml in its category list, since the
// record refers to it by that code.
struct VocabWord {
  std::string word;
  int likelihood;
  std::string category;
};

bool write_text(const fs::path& p, const std::string& text) {
  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, opening the file fails
  // and the check at the end reports it.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a write error that shows up only then, such as
  // a full disk, still makes the result false.
  out.close();
  if (!out) std::fprintf(stderr, "kbtool: cannot write %s\n", p.c_str());
  return static_cast<bool>(out);
}

// Each data length is taken from the container that is then looped over, so count and records
// agree. Words are written in the order given. Category codes go in unescaped, so they must hold
// no XML special characters.
std::string vocabulary_xml(const std::string& name, const std::string& description,
                           const std::vector<std::pair<std::string, std::string>>& categories,
                           const std::vector<VocabWord>& words) {
  std::ostringstream x;
  x << kHead << "<file type=\"Vocabulary\" version=\"7.0\">\n"
    << "<property name=\"Locale Code\">29000</property>\n"
    << "<property name=\"Locale ISO Code\">EN</property>\n"
    << "<property name=\"Locale Description\">English</property>\n"
    << "<property name=\"Vault Object Name\">" << xml_text(name) << "</property>\n"
    << "<property name=\"Description\">" << xml_text(description) << "</property>\n"
    << "<include name=\"Category\"><file type=\"Category\" version=\"7.0\"><data length=\"" << categories.size()
    << "\"><layout width=\"1\"><column type=\"string\">CategoryName</column></layout>\n";
  for (const auto& c : categories)
    x << "<record key=\"" << c.first << "\"><field column=\"CategoryName\">" << xml_text(c.second)
      << "</field></record>\n";
  x << "</data></file></include>\n<data length=\"" << words.size()
    << "\"><layout width=\"2\"><column type=\"int\">Likelihood</column>"
       "<column type=\"string\">CategoryAbbreviation</column></layout>\n";
  for (const VocabWord& w : words)
    x << "<record key=\"" << xml_text(w.word) << "\"><field column=\"Likelihood\">" << w.likelihood
      << "</field><field column=\"CategoryAbbreviation\">" << w.category << "</field></record>\n";
  x << "</data></file>\n</tvxml>\n";
  return x.str();
}

// Each row becomes one record, with the first string as key and the second as its value; both are
// escaped here, so callers pass plain text.
std::string scheme_xml(const std::string& name, const std::string& description,
                       const std::vector<std::pair<std::string, std::string>>& rows) {
  std::ostringstream x;
  x << kHead << "<file type=\"scheme\" version=\"7.0\">\n"
    << "<property name=\"Locale ISO Code\">ENUSA</property>\n"
    << "<property name=\"Locale Description\">English (United States)</property>\n"
    << "<property name=\"Locale Code\">29840</property>\n"
    << "<property name=\"std_type\">element</property>\n"
    << "<property name=\"Case Insensitive\">Yes</property>\n"
    << "<property name=\"Vault Object Name\">" << xml_text(name) << "</property>\n"
    << "<property name=\"Description\">" << xml_text(description) << "</property>\n"
    << "<data length=\"" << rows.size() << "\">\n";
  for (const auto& r : rows)
    x << "<record key=\"" << xml_text(r.first) << "\"><value>" << xml_text(r.second) << "</value></record>\n";
  x << "</data></file>\n</tvxml>\n";
  return x.str();
}

// The census given names: rank on each list, frequency per sex.
struct GivenName {
  // Rank 0 means the name is not on that list. Entries are created only from a name on one of the
  // two lists, so best_rank gives at least 1 for them.
  size_t male_rank = 0;
  size_t female_rank = 0;
  double male = 0;
  double female = 0;
  size_t best_rank() const {
    if (!male_rank) return female_rank;
    if (!female_rank) return male_rank;
    return std::min(male_rank, female_rank);
  }
};

// Writes the list-made libraries as plain container files below `plain`.
bool make_from_lists(const fs::path& data, const fs::path& plain) {
  // All six lists are read before the flag is tested, so one run names every list that cannot be
  // opened.
  bool ok = true;
  const auto male = read_lines(data / "given_male.txt", ok);
  const auto female = read_lines(data / "given_female.txt", ok);
  const auto family = read_lines(data / "family_names.txt", ok);
  const auto frequency = read_lines(data / "given_frequency.tsv", ok);
  const auto nicknames = read_lines(data / "nicknames.tsv", ok);
  const auto streets = read_lines(data / "street_types.tsv", ok);
  if (!ok) return false;

  std::map<std::string, GivenName> given;
  // The first occurrence of a repeated name sets its rank, but the repeat still takes up a
  // position: in A, B, A, C the ranks are 1, 2 and 4.
  for (size_t i = 0; i < male.size(); ++i)
    if (!given[male[i]].male_rank) given[male[i]].male_rank = i + 1;
  for (size_t i = 0; i < female.size(); ++i)
    if (!given[female[i]].female_rank) given[female[i]].female_rank = i + 1;
  // Frequencies are added only to names already ranked; others are ignored. A ranked name without
  // a row keeps 0 for both sexes, and a field that is not a number reads as 0.
  for (const std::string& line : frequency) {
    const auto f = split(line, '\t');
    if (f.size() != 3) continue;
    auto it = given.find(f[0]);
    if (it == given.end()) continue;
    it->second.male = std::strtod(f[1].c_str(), nullptr);
    it->second.female = std::strtod(f[2].c_str(), nullptr);
  }

  std::vector<VocabWord> given_words;
  std::vector<VocabWord> sex_words;
  for (const auto& [name, g] : given) {
    const int likelihood = likelihood_of_rank(g.best_rank());
    given_words.push_back({name, likelihood, "GIVEN"});
    // One sex when it holds at least 90% of the name's frequency, else both.
    const double total = g.male + g.female;
    // With 95 male and 5 female of 100, 5 is below 90 so MALE holds, while 95 is not, so FEMALE
    // does not; 60 and 40 give both. A name on one list takes that sex whatever its frequencies,
    // and a name on both with no frequency gets both.
    const bool on_male = g.male_rank && (!g.female_rank || total <= 0 || g.female < 0.9 * total);
    const bool on_female = g.female_rank && (!g.male_rank || total <= 0 || g.male < 0.9 * total);
    // A name borne by both sexes yields two records with the same key, FEMALE first.
    if (on_female) sex_words.push_back({name, likelihood, "FEMALE"});
    if (on_male) sex_words.push_back({name, likelihood, "MALE"});
  }
  std::vector<VocabWord> family_words;
  std::set<std::string> seen;
  // The likelihood comes from the position in the list, so it must be worked out before the sort
  // below destroys that order. Repeats are dropped but still count as positions.
  for (size_t i = 0; i < family.size(); ++i)
    if (seen.insert(family[i]).second) family_words.push_back({family[i], likelihood_of_rank(i + 1), "FAMILY"});
  // Puts the words in byte order, the order in which the map already delivers the given names.
  std::sort(family_words.begin(), family_words.end(),
            [](const VocabWord& a, const VocabWord& b) { return a.word < b.word; });

  // Nicknames: an ambiguous one goes to its most frequent formal name (the
  // first listed on a tie); every formal name maps to itself and is never
  // taken for a nickname of another.
  std::map<std::string, std::string> nick_to_formal;
  std::set<std::string> formal_names;
  // A name on neither census list counts as 0, so it can hold a nickname only until a formal name
  // with a positive frequency claims it.
  auto frequency_of = [&](const std::string& n) {
    auto it = given.find(n);
    return it == given.end() ? 0.0 : it->second.male + it->second.female;
  };
  for (const std::string& line : nicknames) {
    const auto f = split(line, '\t');
    if (f.size() != 2 || !all_letters(f[0]) || !all_letters(f[1])) continue;  // "NAME GIVEN TO 7TH CHILD"
    formal_names.insert(f[1]);
    auto it = nick_to_formal.find(f[0]);
    if (it == nick_to_formal.end())
      nick_to_formal.emplace(f[0], f[1]);
    else if (frequency_of(f[1]) > frequency_of(it->second))
      it->second = f[1];
  }
  std::vector<std::pair<std::string, std::string>> nickname_rows;
  // Runs after all rows are read, because a formal name may first appear as a nickname. If one row
  // maps BETH to ELIZABETH and another has BETH as its formal name, BETH ends up mapped to BETH.
  for (const std::string& formal : formal_names) nick_to_formal[formal] = formal;
  for (const auto& [nick, formal] : nick_to_formal) nickname_rows.emplace_back(title_case(nick), title_case(formal));

  std::map<std::string, std::string> street_map;
  // A row holds the full name, the abbreviation and variants parted by spaces: STREET, ST and "STR
  // STRT" map STREET, ST, STR and STRT to ST. The first two are assigned and so replace an earlier
  // entry; variants use emplace and never displace one.
  for (const std::string& line : streets) {
    const auto f = split(line, '\t');
    if (f.size() != 3) continue;
    street_map[f[0]] = f[1];
    street_map[f[1]] = f[1];
    for (const std::string& v : split(f[2], ' ')) street_map.emplace(v, f[1]);
  }
  std::vector<std::pair<std::string, std::string>> street_rows;
  for (const auto& [variant, standard] : street_map) street_rows.emplace_back(title_case(variant), title_case(standard));

  // The &= form evaluates its right side even when ok is already false, so all five files are
  // attempted. The .vcb.xml ending is what makes convert_tree treat a file as a vocabulary.
  ok &= write_text(plain / "vocab" / "given_names.vcb.xml",
                   vocabulary_xml("Given names", "Census given names with how likely each is a given name",
                                  {{"GIVEN", "a given name"}}, given_words));
  ok &= write_text(plain / "vocab" / "given_sex.vcb.xml",
                   vocabulary_xml("Given names by sex", "Census given names with the sex that bears them",
                                  {{"MALE", "a male given name"}, {"FEMALE", "a female given name"}}, sex_words));
  ok &= write_text(plain / "vocab" / "family_names.vcb.xml",
                   vocabulary_xml("Family names", "Census family names with how likely each is a family name",
                                  {{"FAMILY", "a family name"}}, family_words));
  ok &= write_text(plain / "scheme" / "nicknames.sch.xml",
                   scheme_xml("Nicknames", "Familiar forms of given names to the names they come from",
                              nickname_rows));
  ok &= write_text(plain / "scheme" / "street_types.sch.xml",
                   scheme_xml("Street types", "Street types and their variant spellings to their postal abbreviations",
                              street_rows));
  return ok;
}

// Converts every NAME.xml below `source` into the enciphered or vault form below `target`.
void convert_tree(zx_session_info_* s, const fs::path& source, const fs::path& target, int& written,
                  int& failures) {
  std::error_code ec;
  // The error-code forms keep the walk from throwing; an error ends the loop and is reported after
  // it.
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::directory_entry& e = *it;
    if (e.is_directory() && e.path().filename() == "data") {
      it.disable_recursion_pending();  // text lists, made into libraries apart
      continue;
    }
    if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
    const fs::path rel = fs::relative(e.path(), source);
    // For vocab/given_names.vcb.xml, stem() removes only the last extension, leaving
    // vocab/given_names.vcb; the .vcb that remains is what the vocabulary test below looks at.
    const fs::path out = target / rel.parent_path() / rel.stem();  // NAME; the writer adds ".zem"
    fs::create_directories(out.parent_path(), ec);
    const bool vocabulary = out.extension() == ".vcb";
    zx_xml_file* c = nullptr;
    // A vocabulary goes from path to path in this one call, while other files are first read into
    // c and written in a second step.
    int rc = vocabulary ? zx_aaaaof(s, 0, e.path().c_str(), out.c_str())
                        : zx_xml_read(s, e.path().c_str(), ZX_XML_NAME_AS_IS, &c);
    if (rc >= 0 && !vocabulary) {
      // Reached only after a successful read, so c is filled. The call on c that follows runs
      // whether or not the write succeeded, and its result is not stored, so rc still holds the
      // write's outcome.
      rc = zx_aaaaxd(s, 0, out.c_str(), ZX_XML_ENCIPHERED, c);
      zx_aaaaxj(s, c);
    }
    // A failed file is reported and counted, and the walk goes on with the next one.
    if (rc < 0) {
      char text[4200] = {0};
      int code = 0;
      zx_error_info_get(s, &code, text);
      std::fprintf(stderr, "kbtool: %s: %d %s\n", rel.c_str(), rc, text);
      ++failures;
    } else {
      ++written;
    }
  }
  // A walk cut short counts as one failure, however many files were left unvisited.
  if (ec) {
    std::fprintf(stderr, "kbtool: cannot read %s: %s\n", source.c_str(), ec.message().c_str());
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER TARGET_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path source(argv[1]);
  const fs::path target(argv[2]);
  zx_session_info_* s = nullptr;
  if (zx_init(&s, nullptr) < 0) {
    std::fprintf(stderr, "kbtool: no session\n");
    return 1;
  }
  int failures = 0;
  int written = 0;
  // Files from the source tree are converted before the list-made ones; both passes share the
  // session and add to the same counters.
  convert_tree(s, source, target, written, failures);
  if (fs::is_directory(source / "data")) {
    const fs::path plain = target / ".plain";
    // A list that cannot be read or a plain file that cannot be written skips the whole second
    // pass and counts as one failure.
    if (make_from_lists(source / "data", plain))
      convert_tree(s, plain, target, written, failures);
    else
      ++failures;
    std::error_code ec;
    // Runs after success and failure alike, so the plain files do not stay behind in the target;
    // an error in removing them does not change the exit code.
    fs::remove_all(plain, ec);
  }
  zx_close(s);
  std::printf("kbtool: %d files written into %s\n", written, target.c_str());
  // The exit code is 1 for one failure or many, while 2 is kept for a wrong number of arguments.
  return failures ? 1 : 0;
}
