// Person names made from the census lists of kb/data, seeded, each with the
// person it stands for, so that grouping by match code can be scored: every
// person gets one to four records, the first written plainly, the others as
// a variant (case, blanks, an initial, family name first, a nickname, a
// middle initial, a one-letter typo in the family name).  The same seed
// gives the same names on every machine (no standard distribution is used).
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zxtest {

struct NameLists {
  std::vector<std::string> male, female, family;   // upper case, most frequent first
  std::map<std::string, std::vector<std::string>> nicknames_of;  // formal name -> its familiar forms

  // Reads the lists from the folder scripts/kb-import.sh writes; false when one is missing.
  bool load(const std::string& folder) {
    auto lines = [&](const char* name, std::vector<std::string>& out) {
      std::ifstream in(folder + "/" + name);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
      return !out.empty();
    };
    std::vector<std::string> pairs;
    if (!lines("given_male.txt", male) || !lines("given_female.txt", female) || !lines("family_names.txt", family) ||
        !lines("nicknames.tsv", pairs))
      return false;
    for (const std::string& p : pairs) {
      const size_t tab = p.find('\t');
      if (tab == std::string::npos || p.find(' ') != std::string::npos) continue;
      nicknames_of[p.substr(tab + 1)].push_back(p.substr(0, tab));
    }
    return true;
  }
};

struct GeneratedName {
  std::string text;
  uint32_t person = 0;
  const char* variant = "plain";
};

class NameGenerator {
 public:
  NameGenerator(const NameLists& lists, uint64_t seed) : lists_(lists), state_(seed * 2654435761u + 1) {}

  GeneratedName next() {
    if (left_ == 0) {
      ++person_;
      female_ = below(2) == 1;
      const auto& given = female_ ? lists_.female : lists_.male;
      given_ = given[skewed(given.size())];
      family_ = lists_.family[skewed(lists_.family.size())];
      left_ = 1 + static_cast<int>(below(4));
      first_ = true;
    }
    --left_;
    GeneratedName g;
    g.person = person_;
    const std::string given = title(given_), family = title(family_);
    if (first_) {
      first_ = false;
      g.text = given + " " + family;
      return g;
    }
    switch (below(8)) {
      case 0:
        g.variant = "case";
        g.text = below(2) ? given_ + " " + family_ : lower(given + " " + family);
        break;
      case 1:
        g.variant = "blanks";
        g.text = "  " + given + "   " + family + " ";
        break;
      case 2:
        g.variant = "initial";
        g.text = given.substr(0, 1) + (below(2) ? ". " : " ") + family;
        break;
      case 3:
        g.variant = "inverted";
        g.text = family + ", " + given;
        break;
      case 4: {
        g.variant = "nickname";
        auto it = lists_.nicknames_of.find(given_);
        g.text = (it == lists_.nicknames_of.end() ? given : title(it->second[below(it->second.size())])) + " " + family;
        break;
      }
      case 5:
        g.variant = "middle";
        g.text = given + " " + static_cast<char>('A' + below(26)) + ". " + family;
        break;
      default:
        g.variant = "typo";
        g.text = given + " " + typo(family);
        break;
    }
    return g;
  }

 private:
  uint64_t random() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n ? static_cast<size_t>(random() % n) : 0; }
  // Frequent names more often: an index leaning to the top of the list.
  size_t skewed(size_t n) {
    const double u = static_cast<double>(random() >> 11) / 9007199254740992.0;
    const size_t i = static_cast<size_t>(static_cast<double>(n) * u * u * u);
    return i < n ? i : n - 1;
  }
  static std::string lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
  static std::string title(const std::string& upper) {
    std::string s = lower(upper);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
  }
  // One letter after the first changed, dropped or swapped with the next.
  std::string typo(std::string s) {
    if (s.size() < 3) return s;
    const size_t i = 1 + below(s.size() - 1);
    switch (below(3)) {
      case 0: s[i] = static_cast<char>('a' + below(26)); break;
      case 1: s.erase(i, 1); break;
      default:
        if (i + 1 < s.size()) std::swap(s[i], s[i + 1]);
        else s.erase(i, 1);
    }
    return s;
  }

  const NameLists& lists_;
  uint64_t state_;
  uint32_t person_ = 0;
  int left_ = 0;
  bool first_ = true;
  bool female_ = false;
  std::string given_, family_;
};

}  // namespace zxtest
