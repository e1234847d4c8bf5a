// Turns text into a training scheme for language-guess definitions: every
// n-gram of every input line (one text per line) becomes one record whose
// data is the n-gram and whose standard is how often it occurred.  The
// scheme is written in the plain container form ("NAME.sch.xml"); kbtool
// enciphers it like every other file of a knowledge base.
//
// The lines are cut as a language-guess run cuts its text: at most 1024
// bytes, upper-cased with Unicode's full mappings (unless -k), each run of
// white space made one blank (unless -S), start marker U+0002 and end marker
// U+0003 around the text (unless -n), at most 256 code points kept.  The
// cutting here is this program's own, so that schemes made with it check the
// engine's cutting rather than repeat it.
//
// Usage: ngram_scheme [-w WINDOW] [-m MIN] [-k] [-n] [-S] [-t TAG] [-L ISO CODE DESCRIPTION]
//                     OUTPUT [INPUT...]
//   -w  n-gram length in code points (default 3)
//   -m  leave out n-grams met fewer than MIN times (default 1: none left out)
//   -k  keep case (the scheme is then written case-sensitive)
//   -n  no start and end markers
//   -S  keep white space as it is
//   -t  language tag of the case rules ("tr", "az", "lt"; default: general)
//   -L  the scheme's locale header (default ENUSA 29840 "English (United States)")
// Without INPUT the text is read from standard input.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t TEXT_BYTES_MAX = 1024;
constexpr size_t CODEPOINTS_MAX = 256;

struct settings {
  int window = 3;
  unsigned long min_count = 1;
  bool keep_case = false;
  bool markers = true;
  bool squash = true;
  std::string tag;
  std::string iso = "ENUSA";
  std::string code = "29840";
  std::string description = "English (United States)";
};

// The longest prefix of at most limit bytes that ends on a character boundary.
size_t whole_chars(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool decode(const std::string& text, std::vector<UChar32>& out) {
  out.clear();
  int32_t i = 0;
  const int32_t len = static_cast<int32_t>(text.size());
  while (i < len) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, len, c);
    if (c < 0) return false;
    out.push_back(c);
  }
  return true;
}

std::string encode(const std::vector<UChar32>& cps) {
  std::string out;
  for (UChar32 c : cps) {
    uint8_t buf[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, 4, c, error);
    if (error) continue;  // decode gave only scalar values
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

bool upper(const std::string& text, const std::string& tag, std::string& out) {
  std::vector<UChar32> cps;
  if (!decode(text, cps)) return false;
  std::u16string in;
  for (UChar32 c : cps) {
    if (c > 0xFFFF) {
      in += static_cast<char16_t>(U16_LEAD(c));
      in += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      in += static_cast<char16_t>(c);
    }
  }
  std::u16string cased(in.size() * 3 + 16, u'\0');
  UErrorCode ec = U_ZERO_ERROR;
  int32_t n = u_strToUpper(reinterpret_cast<UChar*>(&cased[0]), static_cast<int32_t>(cased.size()),
                           reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                           tag.empty() ? "" : tag.c_str(), &ec);
  if (U_FAILURE(ec)) return false;
  std::vector<UChar32> back;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(reinterpret_cast<const UChar*>(cased.data()), i, n, c);
    back.push_back(c);
  }
  out = encode(back);
  return true;
}

// The code points of one text as a run cuts them; false for text that is
// not UTF-8.
bool cut(const std::string& line, const settings& set, std::vector<UChar32>& seq) {
  std::string text = line.substr(0, whole_chars(line, TEXT_BYTES_MAX));
  if (!set.keep_case) {
    std::string cased;
    if (!upper(text, set.tag, cased)) return false;
    text = cased.substr(0, whole_chars(cased, TEXT_BYTES_MAX));
  }
  std::vector<UChar32> cps;
  if (!decode(text, cps)) return false;
  seq.clear();
  if (set.markers) seq.push_back(2);
  size_t kept = 0;
  bool after_space = false;
  for (UChar32 c : cps) {
    if (kept == CODEPOINTS_MAX) break;
    const bool space = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
    if (set.squash && space) {
      if (after_space) continue;
      c = ' ';
    }
    after_space = space;
    seq.push_back(c);
    ++kept;
  }
  if (set.markers) seq.push_back(3);
  return true;
}

// Container text: markup characters as entities, control characters as the
// code points U+10FF00 + byte that the container form keeps them in.
std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 32 || c == 127) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "&#x%06x;", 0x10FF00u + c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

void property(std::ostream& out, const char* name, const std::string& value) {
  out << "        <property name=\"" << name << "\">" << escaped(value) << "</property>\n";
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [-w WINDOW] [-m MIN] [-k] [-n] [-S] [-t TAG] [-L ISO CODE DESCRIPTION] OUTPUT [INPUT...]\n", self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  settings set;
  int at = 1;
  for (; at < argc && argv[at][0] == '-' && argv[at][1]; ++at) {
    const std::string opt = argv[at];
    if (opt == "-w" && at + 1 < argc) {
      set.window = std::atoi(argv[++at]);
    } else if (opt == "-m" && at + 1 < argc) {
      set.min_count = std::strtoul(argv[++at], nullptr, 10);
    } else if (opt == "-k") {
      set.keep_case = true;
    } else if (opt == "-n") {
      set.markers = false;
    } else if (opt == "-S") {
      set.squash = false;
    } else if (opt == "-t" && at + 1 < argc) {
      set.tag = argv[++at];
    } else if (opt == "-L" && at + 3 < argc) {
      set.iso = argv[++at];
      set.code = argv[++at];
      set.description = argv[++at];
    } else {
      return usage(argv[0]);
    }
  }
  if (at >= argc || set.window < 1 || set.window > static_cast<int>(CODEPOINTS_MAX)) return usage(argv[0]);
  const std::string output = argv[at++];

  std::map<std::string, unsigned long> counts;  // sorted: the file is the same for the same text
  std::map<std::string, unsigned long> kept;
  auto take = [&](std::istream& in, const std::string& source) {
    std::string line;
    long number = 0;
    std::vector<UChar32> seq;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!cut(line, set, seq)) {
        std::fprintf(stderr, "ngram_scheme: %s:%ld: not UTF-8, skipped\n", source.c_str(), number);
        continue;
      }
      const size_t w = static_cast<size_t>(set.window);
      for (size_t i = 0; i + w <= seq.size(); ++i)
        ++counts[encode(std::vector<UChar32>(seq.begin() + static_cast<long>(i),
                                             seq.begin() + static_cast<long>(i + w)))];
    }
  };
  if (at == argc) take(std::cin, "stdin");
  for (; at < argc; ++at) {
    std::ifstream in(argv[at], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "ngram_scheme: cannot read %s\n", argv[at]);
      return 1;
    }
    take(in, argv[at]);
  }

  for (const auto& kv : counts)
    if (kv.second >= set.min_count) kept.insert(kv);

  // Written beside the target and renamed over it once complete.
  const std::string temporary = output + ".part";
  std::ofstream out(temporary, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n";
  out << "    <file type=\"scheme\" version=\"7.0\">\n";
  property(out, "Locale ISO Code", set.iso);
  property(out, "Locale Description", set.description);
  property(out, "Locale Code", set.code);
  property(out, "std_type", "phrase");
  property(out, "Case Insensitive", set.keep_case ? "No" : "Yes");
  property(out, "Trim Whitespace", "No");
  out << "        <data length=\"" << kept.size() << "\">\n";
  for (const auto& kv : kept)
    out << "            <record key=\"" << escaped(kv.first) << "\"><value>" << kv.second << "</value></record>\n";
  out << "        </data>\n    </file>\n</tvxml>\n";
  out.close();
  if (!out || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "ngram_scheme: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("ngram_scheme: %zu n-grams written into %s\n", kept.size(), output.c_str());
  return 0;
}
