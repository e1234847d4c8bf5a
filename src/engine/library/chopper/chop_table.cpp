// Chopping tables: classifications and operations, the built-in ASCII rows,
// the sorted store of further rows, the separation matrices, the table part
// of the chopper file and the zx_chopper_table_* exports.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// One entry per classification: `name` is the spelling that chop_table_write puts in the file,
// `also` is a second spelling that chop_class_by_name accepts, and `offered` decides whether the
// count and by-index exports show the entry.
struct class_row {
  const char* name;
  const char* also;
  bool offered;
};
// The position in this array is the classification value itself, so the order must follow the CC_
// constants and the rows and columns of the separation matrices. The entries that are not offered
// can still be read from a file and set by value.
const class_row class_rows[CC_COUNT] = {
    {"LETTER/SYMBOL", "LETTER", true},       {"LOWERCASE LETTER", "LOWERCASE LETTER", false},
    {"UPPERCASE LETTER", "UPPERCASE LETTER", false}, {"NUMBER", "NUMBER", true},
    {"LEAD SEPARATOR", "LEAD_SEPARATOR", true}, {"TRAIL SEPARATOR", "TRAIL_SEPARATOR", true},
    {"FULL SEPARATOR", "FULL_SEPARATOR", true}, {"NULL", "NULL", false},
};
// Indexed by the CO_ value. The operations offered through the exports must come first, because
// zx_chopper_table_char_oper_get_by_index returns its index unchanged as the operation.
const char* const oper_names[CO_COUNT] = {"USE", "TRIM", "SUPPRESS", "REPLACE"};
// REPLACE lies beyond this bound: it is accepted by name and by chop_table_row_set, but the
// operation count and by-index exports leave it out.
constexpr int OFFERED_OPERS = 3;

// Indexed directly by code point, for 0 to 31.
const char* const control_names[32] = {
    "NULL", "START OF HEADING", "START OF TEXT", "END OF TEXT", "END OF TRANSMISSION", "ENQUIRY",
    "ACKNOWLEDGE", "BELL", "BACKSPACE", "CHARACTER TABULATION", "LINE FEED (LF)", "LINE TABULATION",
    "FORM FEED (FF)", "CARRIAGE RETURN (CR)", "SHIFT OUT", "SHIFT IN", "DATA LINK ESCAPE", "DEVICE CONTROL ONE",
    "DEVICE CONTROL TWO", "DEVICE CONTROL THREE", "DEVICE CONTROL FOUR", "NEGATIVE ACKNOWLEDGE",
    "SYNCHRONOUS IDLE", "END OF TRANSMISSION BLOCK", "CANCEL", "END OF MEDIUM", "SUBSTITUTE", "ESCAPE",
    "INFORMATION SEPARATOR FOUR", "INFORMATION SEPARATOR THREE", "INFORMATION SEPARATOR TWO",
    "INFORMATION SEPARATOR ONE"};

// Names of the punctuation among 32..126 (letters and digits are built).
const char* punct_name(int c) {
  // The switch also names 127. Letters and digits would get the empty default, but
  // ascii_description handles them before it calls here.
  switch (c) {
    case 32: return "SPACE";
    case 33: return "EXCLAMATION MARK";
    case 34: return "QUOTATION MARK";
    case 35: return "NUMBER SIGN";
    case 36: return "DOLLAR SIGN";
    case 37: return "PERCENT SIGN";
    case 38: return "AMPERSAND";
    case 39: return "APOSTROPHE";
    case 40: return "LEFT PARENTHESIS";
    case 41: return "RIGHT PARENTHESIS";
    case 42: return "ASTERISK";
    case 43: return "PLUS SIGN";
    case 44: return "COMMA";
    case 45: return "HYPHEN-MINUS";
    case 46: return "FULL STOP";
    case 47: return "SOLIDUS";
    case 58: return "COLON";
    case 59: return "SEMICOLON";
    case 60: return "LESS-THAN SIGN";
    case 61: return "EQUALS SIGN";
    case 62: return "GREATER-THAN SIGN";
    case 63: return "QUESTION MARK";
    case 64: return "COMMERCIAL AT";
    case 91: return "LEFT SQUARE BRACKET";
    case 92: return "REVERSE SOLIDUS";
    case 93: return "RIGHT SQUARE BRACKET";
    case 94: return "CIRCUMFLEX ACCENT";
    case 95: return "LOW LINE";
    case 96: return "GRAVE ACCENT";
    case 123: return "LEFT CURLY BRACKET";
    case 124: return "VERTICAL LINE";
    case 125: return "RIGHT CURLY BRACKET";
    case 126: return "TILDE";
    case 127: return "DELETE";
    default: return "";
  }
}

// Builds the description of a built-in row. The argument must not be negative, since anything
// below 32 indexes control_names without a further check.
std::string ascii_description(int c) {
  static const char* const digits[10] = {"ZERO", "ONE", "TWO", "THREE", "FOUR",
                                         "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
  if (c < 32) return control_names[c];
  if (c >= '0' && c <= '9') return std::string("DIGIT ") + digits[c - '0'];
  if (c >= 'A' && c <= 'Z') return std::string("LATIN CAPITAL LETTER ") + static_cast<char>(c);
  // Small letters are named by their capital: 'b' is 98, 98 - 97 + 65 gives 66, so the text is
  // "LATIN SMALL LETTER B".
  if (c >= 'a' && c <= 'z') return std::string("LATIN SMALL LETTER ") + static_cast<char>(c - 'a' + 'A');
  return punct_name(c);
}

// The rows are built on the first call and shared from then on as a constant; chop_table_init
// copies them, so an edit to one table cannot reach another. If building throws, the static stays
// uninitialised and the next call tries again.
const std::vector<chop_table_row>& ascii_rows() {
  static const std::vector<chop_table_row> rows = [] {
    std::vector<chop_table_row> v(CHOP_ASCII_ROWS);
    for (int c = 0; c < CHOP_ASCII_ROWS; ++c) {
      chop_table_row& r = v[static_cast<size_t>(c)];
      r.codepoint = c;
      str_copy_bounded(r.description, ascii_description(c).c_str(), CHOP_DESC_SIZE);
      // Tab, line feed, form feed, carriage return and space separate and are trimmed away. Codes
      // that match neither branch keep the values a fresh chop_table_row starts with.
      if (c == 9 || c == 10 || c == 12 || c == 13 || c == 32) {
        r.classification = CC_FULL_SEP;
        r.operation = CO_TRIM;
      } else if (c >= '0' && c <= '9') {
        r.classification = CC_NUMBER;
      }
    }
    return v;
  }();
  return rows;
}

// Sorts live rows ahead of dropped ones, and each group by falling code point. The binary search
// in chop_table_char_lookup relies on the falling order, and chop_table_normalize relies on the
// dropped rows forming one block at the end.
bool further_row_order(const chop_table_row& a, const chop_table_row& b) {
  if (a.drop != b.drop) return a.drop < b.drop;
  return a.codepoint > b.codepoint;
}

// Puts the operation in the bits above the classification so that one byte holds both. Both values
// must already be in range, as chop_table_row_set checks, or the two parts would overlap or be cut
// off.
inline uint8_t packed_code(int32_t classification, int32_t operation) {
  return static_cast<uint8_t>((operation << CHOP_CODE_CLASS_BITS) | classification);
}

// Copies a description cut to 83 bytes at a character boundary.
void description_set(char* dst, const char* src) { text_buffer_copy(dst, src ? src : "", CHOP_DESC_SIZE); }

}  // namespace

// Differs from chop_matrix_off only in cells that pair class 3, NUMBER, with the letter classes 0
// to 2. Cell [0][3], for example, is 1 here and 0 there. In both matrices row 6 and column 6, FULL
// SEPARATOR, hold nothing but ones.
const chop_matrix chop_matrix_on = {
    {0, 0, 0, 1, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 0, 1, 0},
};
// The matrix of a fresh table, where a number next to a letter is no boundary by itself.
const chop_matrix chop_matrix_off = {
    {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 0, 1, 0},
};

// Gives null for a value out of range; chop_table_write and the name export turn that into their
// error codes.
const char* chop_class_name(int32_t c) { return c >= 0 && c < CC_COUNT ? class_rows[c].name : nullptr; }
const char* chop_oper_name(int32_t o) { return o >= 0 && o < CO_COUNT ? oper_names[o] : nullptr; }

// Compares exactly, including case, against both spellings. On failure the output is CC_COUNT,
// which is no valid classification, and the result is a plain -1 that callers must translate to an
// engine error.
int chop_class_by_name(const char* name, int32_t* out) {
  *out = CC_COUNT;
  if (!name) return -1;
  for (int32_t c = 0; c < CC_COUNT; ++c)
    if (std::strcmp(name, class_rows[c].name) == 0 || std::strcmp(name, class_rows[c].also) == 0) {
      *out = c;
      return 0;
    }
  return -1;
}

// Works like chop_class_by_name, but each operation has a single spelling.
int chop_oper_by_name(const char* name, int32_t* out) {
  *out = CO_COUNT;
  if (!name) return -1;
  for (int32_t o = 0; o < CO_COUNT; ++o)
    if (std::strcmp(name, oper_names[o]) == 0) {
      *out = o;
      return 0;
    }
  return -1;
}

// Gives a table its built-in rows and default settings. This must come before chop_table_row_set
// or chop_table_read, since both work on a table that already holds the ASCII rows.
int chop_table_init(chop_table& t) {
  if (fault_hit()) return E_NO_MEMORY;
  try {
    t.rows = ascii_rows();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  // ascii_codes repeats the classification and operation of each ASCII row in packed form. Whoever
  // changes such a row must change its code too, as chop_table_row_set does.
  for (int32_t c = 0; c < CHOP_ASCII_ROWS; ++c) {
    const chop_table_row& r = t.rows[static_cast<size_t>(c)];
    t.ascii_codes[c] = packed_code(r.classification, r.operation);
  }
  t.use_table = 1;
  t.implicit_separation = 0;
  // The matrix pointer has to agree with implicit_separation; chop_table_normalize and the flag
  // setter keep the two in step later.
  t.matrix = &chop_matrix_off;
  t.cjk_default = 0;
  return 0;
}

// Swapping with an empty vector releases the storage, which clear() would keep. Afterwards the
// table has too few rows, so setting, normalizing and looking up return E_CHOP_RECORD until
// chop_table_init runs again.
void chop_table_clear(chop_table& t) {
  std::vector<chop_table_row> gone;
  gone.swap(t.rows);
}

// The values of any code point above the ASCII rows that has no row of its own. They depend on
// cjk_default: U+AC00 is a full separator in a table with the flag and a letter in one without it.
// Both ranges include their end points.
void chop_table_default(const chop_table& t, int32_t cp, int32_t* classification, int32_t* operation) {
  *operation = CO_USE;
  *classification = CC_LETTER;
  if (t.cjk_default && ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFA6A)))
    *classification = CC_FULL_SEP;
}

// Sets one code point. ASCII rows are overwritten in place, while further rows are stored only
// where they differ from the default. New rows are appended unsorted, so chop_table_normalize must
// run before the table is searched.
int chop_table_row_set(zx_session_info_* s, chop_table* t, int32_t cp, const char* description,
                       int32_t classification, int32_t operation, bool from_file) {
  if (!s) return E_NO_SESSION;
  if (!t || cp < 0 || cp > CHOP_CODEPOINT_MAX) return E_ARG;
  // The chop engine indexes the separation matrix by classification.
  if (classification < 0 || classification >= CC_COUNT || operation < 0 || operation >= CO_COUNT) return E_ARG;
  if (t->rows.size() < CHOP_ASCII_ROWS) return E_CHOP_RECORD;
  if (cp < CHOP_ASCII_ROWS) {
    chop_table_row& r = t->rows[static_cast<size_t>(cp)];
    r.codepoint = cp;
    r.classification = classification;
    r.operation = operation;
    t->ascii_codes[cp] = packed_code(classification, operation);
    description_set(r.description, description);
    return 0;
  }
  // Whether a row is worth storing depends on this table's own default, because cjk_default can
  // differ between tables.
  int32_t dc, dop;
  chop_table_default(*t, cp, &dc, &dop);
  const bool is_default = classification == dc && operation == dop;
  // An edit updates an existing row, so it has to search for one. The scan is linear because rows
  // added earlier in the same edit are not yet in order. Rows from a file skip it and leave
  // duplicates to chop_table_normalize.
  if (!from_file) {
    for (size_t i = CHOP_ASCII_ROWS; i < t->rows.size(); ++i) {
      chop_table_row& r = t->rows[i];
      if (r.codepoint != cp) continue;
      // A row set back to the default is only marked here and removed by chop_table_normalize.
      // Setting it to something else before then clears the mark and revives it.
      r.drop = is_default ? 1 : 0;
      r.classification = classification;
      r.operation = operation;
      description_set(r.description, description);
      return 0;
    }
  }
  // A missing row already means the default, so storing this one would add nothing to what a
  // lookup finds.
  if (is_default) return 0;
  chop_table_row r;
  r.codepoint = cp;
  r.classification = classification;
  r.operation = operation;
  description_set(r.description, description);
  if (fault_hit()) return E_NO_MEMORY;
  try {
    t->rows.push_back(r);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  return 0;
}

// Brings the table into the form that lookups need: ASCII rows at their own index, then further
// rows by falling code point without duplicates or dropped rows. It must run after every batch of
// chop_table_row_set calls. Further rows 300, 200, 300 become 300, 200, and the first 300 is the
// one kept.
int chop_table_normalize(chop_table& t) {
  if (t.rows.empty()) return E_CHOP_RECORD;
  t.matrix = t.implicit_separation ? &chop_matrix_on : &chop_matrix_off;
  if (t.rows.size() < CHOP_ASCII_ROWS) return E_CHOP_RECORD;
  // Lookups use the code point as the index for these rows, so each must sit exactly at its own
  // position.
  for (int32_t c = 0; c < CHOP_ASCII_ROWS; ++c)
    if (t.rows[static_cast<size_t>(c)].codepoint != c) return E_CHOP_RECORD;
  if (t.rows.size() == CHOP_ASCII_ROWS) return 0;
  auto first = t.rows.begin() + CHOP_ASCII_ROWS;
  // Stable: of two rows for one code point the earlier one (in file order,
  // or the one an edit updated) is kept.
  std::stable_sort(first, t.rows.end(), further_row_order);
  // Starts at the second further row, since each is compared with the one before it. The first
  // sort put dropped rows last, so the loop can stop at the first of them. Of three equal rows the
  // second and third both match their predecessor, and both are marked.
  for (size_t i = CHOP_ASCII_ROWS + 1; i < t.rows.size() && t.rows[i].drop == 0; ++i)
    if (t.rows[i].codepoint == t.rows[i - 1].codepoint) t.rows[i].drop = 1;
  // Moves the newly marked duplicates behind the live rows, so that cutting the tail removes them
  // together with the rows an edit dropped.
  std::stable_sort(first, t.rows.end(), further_row_order);
  // If no row is marked, the full size stands and the resize changes nothing.
  size_t keep = t.rows.size();
  for (size_t i = CHOP_ASCII_ROWS; i < t.rows.size(); ++i)
    if (t.rows[i].drop) {
      keep = i;
      break;
    }
  t.rows.resize(keep);
  try {
    t.rows.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // Keeping the larger block is harmless.
  }
  return 0;
}

// Finds the classification and operation of a code point: by index for ASCII, by binary search
// above that, and by the table's default if there is no row. A null chopper stands for the
// session's built-in one at index -1.
int chop_table_char_lookup(zx_session_info_* s, const chopper* c, int32_t cp, int32_t* classification,
                           int32_t* operation) {
  if (!c) {
    chopper* builtin = nullptr;
    if (int rc = chopper_builtin_get(s, -1, &builtin)) return rc;
    c = builtin;
  }
  if (cp < 0 || cp > CHOP_CODEPOINT_MAX) return E_ARG;
  // During an edit the further rows may be unsorted or marked as dropped, and a binary search
  // could miss a row or return a dropped one.
  if (c->table_edit) return E_EDIT_FORBIDDEN;
  const std::vector<chop_table_row>& rows = c->table.rows;
  if (rows.size() < CHOP_ASCII_ROWS) return E_CHOP_RECORD;
  if (cp < CHOP_ASCII_ROWS) {
    *classification = rows[static_cast<size_t>(cp)].classification;
    *operation = rows[static_cast<size_t>(cp)].operation;
    return 0;
  }
  // The range is half open, and larger code points lie to the left. With further rows 900, 500,
  // 300, a search for 400 meets 500 and goes right, then meets 300 and goes left; the range is
  // empty and the default applies.
  size_t lo = CHOP_ASCII_ROWS, hi = rows.size();
  while (lo < hi) {  // descending order
    size_t mid = lo + (hi - lo) / 2;
    int32_t v = rows[mid].codepoint;
    if (v == cp) {
      *classification = rows[mid].classification;
      *operation = rows[mid].operation;
      return 0;
    }
    if (v > cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  chop_table_default(c->table, cp, classification, operation);
  return 0;
}

// ---- file part ----------------------------------------------------------

namespace {

// Message numbers that chop_table_read passes to ZX_REPORT. The class and operation messages also
// receive the record's position, counted from 1.
constexpr int MSG_NO_COLUMN = 209;
constexpr int MSG_BAD_VALUE = 210;
constexpr int MSG_BAD_CLASS = 211;
constexpr int MSG_BAD_OPER = 212;

// Reads a number from an integer column or from a text column. The whole text must be a decimal
// number: empty text and "12x" are both refused with -1, and the output is then left unset.
int field_int(const zx_xml_field& f, int32_t* out) {
  if (f.type == ZX_XML_TYPE_INT) {
    *out = f.value.number;
    return 0;
  }
  const char* t = f.value.text ? f.value.text : "";
  char* end = nullptr;
  long v = std::strtol(t, &end, 10);
  if (end == t || *end != 0 || v < INT32_MIN || v > INT32_MAX) return -1;
  *out = static_cast<int32_t>(v);
  return 0;
}

}  // namespace

// Writes the table settings, the column definitions and then one record per row in stored order.
// The columns must be added in the order in which `fields` is filled below: description, value,
// classification, operation.
int chop_table_write(zx_session_info_* s, const chop_table& t, zx_xml_file& f) {
  if (int rc = xml_property_add(s, f, "Implicit Separation", t.implicit_separation ? "On" : "Off")) return rc;
  if (int rc = xml_property_add(s, f, "Use Table", t.use_table ? "Yes" : "No")) return rc;
  if (int rc = xml_column_add(s, f, "Char Description", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(s, f, "Char Value", ZX_XML_TYPE_INT)) return rc;
  if (int rc = xml_column_add(s, f, "Char Classification", ZX_XML_TYPE_TEXT)) return rc;
  if (int rc = xml_column_add(s, f, "Char Operation", ZX_XML_TYPE_TEXT)) return rc;
  for (const chop_table_row& r : t.rows) {
    zx_xml_field fields[4];
    fields[0].type = ZX_XML_TYPE_TEXT;
    // The field's text pointer is not const, hence the casts; the text still belongs to the table
    // row or to the static name arrays.
    fields[0].value.text = const_cast<char*>(r.description);
    fields[1].type = ZX_XML_TYPE_INT;
    fields[1].value.number = r.codepoint;
    fields[2].type = ZX_XML_TYPE_TEXT;
    fields[2].value.text = const_cast<char*>(chop_class_name(r.classification));
    fields[3].type = ZX_XML_TYPE_TEXT;
    fields[3].value.text = const_cast<char*>(chop_oper_name(r.operation));
    // A classification or operation without a name could not be read back, so the write stops
    // here.
    if (!fields[2].value.text || !fields[3].value.text) return E_CHOP_RECORD;
    if (int rc = xml_record_add(s, f, nullptr, nullptr, fields)) return rc;
  }
  return 0;
}

// Fills a table that chop_table_init has already prepared: rows in the file replace built-in ASCII
// rows or add further ones, and ASCII rows the file does not mention keep their built-in values.
// On an error the table is left partly filled, so the caller must discard it.
int chop_table_read(zx_session_info_* s, chopper& c, const zx_xml_file& f) {
  chop_table& t = c.table;
  const char* impsep = xml_property_get(s, f, "Implicit Separation");
  // Anything but an exact "On", including a missing property, means off. The matrix pointer
  // follows in chop_table_normalize at the end.
  t.implicit_separation = impsep && std::strcmp(impsep, "On") == 0 ? 1 : 0;
  const char* use = xml_property_get(s, f, "Use Table");
  // The default is the other way round here: a missing or empty property counts as "Yes", and any
  // other text turns the table off.
  t.use_table = !use || !*use || std::strcmp(use, "Yes") == 0 ? 1 : 0;

  static const char* const columns[4] = {"Char Value", "Char Description", "Char Classification",
                                         "Char Operation"};
  int col[4];
  // Columns are found by name, so their order in the file is free. The bounds check matters
  // because these numbers index the fields of every record below.
  for (int i = 0; i < 4; ++i)
    if (xml_column_index_get(s, f, columns[i], &col[i]) != 0 || col[i] < 0 || col[i] >= f.column_count) {
      ZX_REPORT(s, E_CHOP_FILE, MSG_NO_COLUMN, columns[i]);
      return E_CHOP_FILE;
    }

  int32_t encoding = -1;
  const char* enc_name = xml_property_get(s, f, "Encoding");
  if (!enc_name || encoding_id_get_by_name(enc_name, &encoding) != 0) encoding = -1;
  // Only UTF-8 is taken from the property. Any other or missing name gives way to the table
  // encoding of the chopper's locale, and UTF-8 is used if that cannot be found. The locale must
  // therefore be read before the table, as chopper_kind::read does.
  if (encoding != ENCODING_UTF8) {
    int32_t dflt = ENCODING_UTF8;
    if (locale_table_encoding_get(c.head.locale.code, &dflt) != 0) dflt = ENCODING_UTF8;
    encoding = dflt;
  }

  for (int32_t i = 0; i < f.record_count; ++i) {
    const zx_xml_record& rec = f.records[i];
    if (!rec.key || !rec.fields) continue;  // an empty slot
    int32_t value = 0;
    if (field_int(rec.fields[col[0]], &value) != 0) {
      ZX_REPORT(s, E_CHOP_FILE, MSG_BAD_VALUE, c.name.c_str(), xml_field_text(rec.fields[col[0]]));
      return E_CHOP_FILE;
    }
    // The value -1 is told apart from other bad values and returns E_ARG instead of E_CHOP_FILE.
    if (value == -1) {
      ZX_REPORT(s, E_ARG, 57, "A chopping-table row has the character value -1.");
      return E_ARG;
    }
    int32_t cp = value;
    // In a one-byte encoding the value is a character code that has to be mapped to a code point.
    // A value such as 300 does not fit a byte, becomes -1 and is refused by the range check that
    // follows.
    if (encoding != ENCODING_UTF8) {
      cp = value >= 0 && value <= 255 ? encoding_char_to_codepoint(static_cast<unsigned char>(value), encoding) : -1;
    }
    if (cp < 0 || cp > CHOP_CODEPOINT_MAX) {
      // Twelve bytes hold the longest 32-bit value, "-2147483648", with its terminator. The report
      // shows the number as it stands in the file, not the converted code point.
      char number[12];
      ZX_REPORT(s, E_CHOP_FILE, MSG_BAD_VALUE, c.name.c_str(), int_to_text(value, number));
      return E_CHOP_FILE;
    }
    const char* class_text = xml_field_text(rec.fields[col[2]]);
    const char* oper_text = xml_field_text(rec.fields[col[3]]);
    int32_t classification, operation;
    if (chop_class_by_name(class_text, &classification) != 0) {
      ZX_REPORT(s, E_CHOP_FILE, MSG_BAD_CLASS, class_text, c.name.c_str(), i + 1);
      return E_CHOP_FILE;
    }
    if (chop_oper_by_name(oper_text, &operation) != 0) {
      ZX_REPORT(s, E_CHOP_FILE, MSG_BAD_OPER, oper_text, c.name.c_str(), i + 1);
      return E_CHOP_FILE;
    }
    // Passing true for from_file appends without a search for an earlier row, which keeps loading
    // a long table from scanning it once per record.
    if (int rc = chop_table_row_set(s, &t, cp, xml_field_text(rec.fields[col[1]]), classification, operation, true))
      return rc;
  }
  return chop_table_normalize(t);
}

}  // namespace zx

// ---- exports ----------------------------------------------------------------

using namespace zx;

namespace {

// Resolves a loaded chopper (built-in ones are not edited through the table
// exports).
#define CHOPPER_OR_RETURN(var, s, index)                    \
  chopper* var = nullptr;                                   \
  if (int rc_ = chopper_get_by_index((s), (index), &var)) return rc_

}  // namespace

ZX_EXPORT int zx_chopper_table_enabled_get(zx_session_info_* session, int index, int* enabled) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled));
  CHOPPER_OR_RETURN(c, session, index);
  *enabled = c->table.use_table;
  return 0;
}

ZX_EXPORT int zx_chopper_table_enabled_set(zx_session_info_* session, int index, int enabled) {
  ZX_ENTRY(session, edit_rule::any);
  CHOPPER_OR_RETURN(c, session, index);
  c->table.use_table = enabled;
  return 0;
}

ZX_EXPORT int zx_chopper_table_impsep_flag_get(zx_session_info_* session, int index, int* flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  CHOPPER_OR_RETURN(c, session, index);
  *flag = c->table.implicit_separation ? 1 : 0;
  return 0;
}

// Switches the flag and the matrix together; changing just the flag would leave the old matrix in
// use until the next normalize.
ZX_EXPORT int zx_chopper_table_impsep_flag_set(zx_session_info_* session, int index, int flag) {
  ZX_ENTRY(session, edit_rule::needed);
  CHOPPER_OR_RETURN(c, session, index);
  c->table.implicit_separation = flag ? 1 : 0;
  c->table.matrix = flag ? &chop_matrix_on : &chop_matrix_off;
  return 0;
}

// Refused during an edit, when the store may still hold rows that are marked to be dropped.
ZX_EXPORT int zx_chopper_table_char_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  CHOPPER_OR_RETURN(c, session, index);
  if (c->table_edit) return E_EDIT_FORBIDDEN;
  *count = static_cast<int>(c->table.rows.size());
  return 0;
}

// `row` is a position in the store, not a code point: ASCII rows come first in rising order, then
// the further rows in falling order. Positions of further rows can shift after an edit, so callers
// should not keep them.
ZX_EXPORT int zx_chopper_table_char_metadata_get_by_index(zx_session_info_* session, int index, int row,
                                                           int* codepoint, int* classif, int* oper) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(codepoint), ZX_ARG(classif), ZX_ARG(oper));
  CHOPPER_OR_RETURN(c, session, index);
  if (c->table_edit) return E_EDIT_FORBIDDEN;
  if (row < 0 || static_cast<size_t>(row) >= c->table.rows.size()) return E_ARG;
  const chop_table_row& r = c->table.rows[static_cast<size_t>(row)];
  *codepoint = r.codepoint;
  *classif = r.classification;
  *oper = r.operation;
  return 0;
}

ZX_EXPORT int zx_chopper_table_char_metadata_get_by_codepoint(zx_session_info_* session, int index, int codepoint,
                                                               int* classif, int* oper) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(classif), ZX_ARG(oper));
  CHOPPER_OR_RETURN(c, session, index);
  // The lookup itself refuses a table that is being edited, so no check is needed here.
  return chop_table_char_lookup(session, c, codepoint, classif, oper);
}

// Opens the edit that zx_chopper_table_char_metadata_set requires. Until the matching end
// succeeds, the row count and both metadata getters return E_EDIT_FORBIDDEN.
ZX_EXPORT int zx_chopper_table_char_metadata_set_begin(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  CHOPPER_OR_RETURN(c, session, index);
  c->table_edit = 1;
  return 0;
}

ZX_EXPORT int zx_chopper_table_char_metadata_set(zx_session_info_* session, int index, int codepoint,
                                                  const char* desc, int classif, int oper) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(desc));
  CHOPPER_OR_RETURN(c, session, index);
  if (!c->table_edit) return E_EDIT_NEEDED;
  return boundary([&] {
    char text[1025];
    int conv = api_text_in_1024(session, desc, text, 1);
    if (conv < 0) return conv;
    int rc = chop_table_row_set(session, &c->table, codepoint, text, classif, oper, false);
    // A failure to set the row takes precedence; otherwise the non-negative result of the text
    // conversion is passed on to the caller.
    return rc ? rc : conv;
  });
}

ZX_EXPORT int zx_chopper_table_char_metadata_set_end(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  CHOPPER_OR_RETURN(c, session, index);
  if (!c->table_edit) return E_EDIT_NEEDED;
  // If normalizing fails, the edit stays open and the getters that need a sorted table remain
  // closed.
  if (int rc = chop_table_normalize(c->table)) return rc;
  c->table_edit = 0;
  return 0;
}

ZX_EXPORT int zx_chopper_table_char_classif_name_get(zx_session_info_* session, int classif, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  const char* n = chop_class_name(classif);
  if (!n) return E_ARG;
  return api_text_out_1028(session, n, name, 1);
}

ZX_EXPORT int zx_chopper_table_char_oper_name_get(zx_session_info_* session, int oper, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  const char* n = chop_oper_name(oper);
  if (!n) return E_ARG;
  return api_text_out_1028(session, n, name, 1);
}

// Needs no session, because it counts entries of a constant array.
ZX_EXPORT int zx_chopper_table_char_classif_count_get(int* count) {
  if (!count) return E_ARG;
  int n = 0;
  for (const class_row& r : class_rows) n += r.offered ? 1 : 0;
  *count = n;
  return 0;
}

// Counts through the offered entries alone, so index and classification differ: index 1 skips the
// two case-specific letter classes and gives 3, NUMBER. A bad index sets the output to CC_COUNT
// and returns -1.
ZX_EXPORT int zx_chopper_table_char_classif_get_by_index(int index, int* classif) {
  if (!classif) return E_ARG;
  *classif = CC_COUNT;
  int seen = 0;
  for (int32_t c = 0; c < CC_COUNT && index >= 0; ++c) {
    if (!class_rows[c].offered) continue;
    if (seen++ == index) {
      *classif = c;
      return 0;
    }
  }
  return -1;
}

ZX_EXPORT int zx_chopper_table_char_oper_count_get(int* count) {
  if (!count) return E_ARG;
  *count = OFFERED_OPERS;
  return 0;
}

// The offered operations are the first ones in the list, so the index is already the operation
// value.
ZX_EXPORT int zx_chopper_table_char_oper_get_by_index(int index, int* oper) {
  if (!oper) return E_ARG;
  if (index < 0 || index >= OFFERED_OPERS) {
    *oper = CO_COUNT;
    return -1;
  }
  *oper = index;
  return 0;
}
