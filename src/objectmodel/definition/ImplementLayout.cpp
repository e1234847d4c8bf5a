/*
 * Stores box layouts, notes and comments as elements inside an engine container and reads them
 * back. Each element writer builds a detached element, fills it, and includes it in the parent as
 * the last step, so a failure before that does not touch the parent. Readers share one lookup by
 * type, Index and optional Token, then copy what they find into the caller's variables. Numbers
 * pass through the decimal helpers and multi-line text through the split and join pair, so writers
 * and readers must keep agreeing on those formats.
 */
#include "objectmodel/definition/ImplementLayout.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/NodeTypeNames.h"

namespace TVPP {

namespace {

constexpr char NOTE_ELEMENT[] = "Note";
constexpr char ELEMENT_VERSION[] = "1.0";

// The property's value, or "" when the container has none (the engine
// reads an absent property as empty text).
std::string Property(zx_session_info_* session, zx_xml_file* element, const char* name) {
  char value[PROPERTY_BUFFER_SIZE] = {0};
  // Called directly and not through ZxCall, so a negative result reads as empty text instead of
  // throwing.
  if (zx_aaaaxh(session, element, name, value) < 0) return "";
  value[sizeof value - 1] = 0;
  return value;
}

void ReadText(zx_session_info_* session, zx_xml_file* element, const char* name, std::string& out) {
  std::string value = Property(session, element, name);
  // An empty value leaves out as it was, so whatever default the caller put there survives a
  // missing property.
  if (!value.empty()) out = std::move(value);
}

void ReadNumber(zx_session_info_* session, zx_xml_file* element, const char* name, unsigned& out) {
  const std::string value = Property(session, element, name);
  if (!value.empty()) out = DecimalToUInt(value);
}

void ReadCoordinate(zx_session_info_* session, zx_xml_file* element, const char* name, unsigned& out) {
  const std::string value = Property(session, element, name);
  if (!value.empty()) out = DecimalToCoordinate(value);
}

// A new element of that type, named as its type, with "Index" and "Token"
// (when set); the caller owns it until it is included.
void NewElement(zx_session_info_* session, XmlDocument& element, const char* type, unsigned index,
                const std::string& token) {
  ZxCall(session, zx_aaaaxe, type, ELEMENT_VERSION, element.Out());
  // Index is written in the same signed text form that FindNodeElement compares against; changing
  // one side alone would make stored elements impossible to find.
  ZxCall(session, zx_aaaaxf, element.get(), "Index", UIntToDecimal(index).c_str());
  if (!token.empty()) ZxCall(session, zx_aaaaxf, element.get(), "Token", token.c_str());
}

void WriteGeometry(zx_session_info_* session, zx_xml_file* element, const std::string& backgroundColor,
                   const std::string& borderColor, unsigned x, unsigned y, unsigned height, unsigned width) {
  ZxCall(session, zx_aaaaxf, element, "BackgroundColor", backgroundColor.c_str());
  ZxCall(session, zx_aaaaxf, element, "BorderColor", borderColor.c_str());
  ZxCall(session, zx_aaaaxf, element, "XCoord", UIntToDecimal(x).c_str());
  ZxCall(session, zx_aaaaxf, element, "YCoord", UIntToDecimal(y).c_str());
  ZxCall(session, zx_aaaaxf, element, "Height", UIntToDecimal(height).c_str());
  ZxCall(session, zx_aaaaxf, element, "Width", UIntToDecimal(width).c_str());
}

// Hands the element to the parent as an include named as its type; until
// the engine takes it, the element stays the caller's (and is freed).
zx_xml_file* Include(zx_session_info_* session, zx_xml_file* parent, XmlDocument& element, const char* name) {
  ZxCall(session, zx_aaaaxg, parent, name, 1, static_cast<void*>(element.get()));
  // Release comes only after the engine has accepted the include. Released earlier, the element
  // would leak when ZxCall throws; not released at all, it would be freed while the parent still
  // holds it.
  return element.Release();
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  const size_t separator = std::strlen(LINE_SEPARATOR);
  size_t start = 0;
  // With the separator "\n\r", the text "a\n\r\n\rb" is cut at 1 and at 3, giving "a" and an empty
  // line; the push after the loop adds "b". Moving start past the whole separator keeps its second
  // character out of the next line.
  for (size_t cut; (cut = text.find(LINE_SEPARATOR, start)) != std::string::npos; start = cut + separator)
    lines.push_back(text.substr(start, cut - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += LINE_SEPARATOR;
    text += lines[i];
  }
  return text;
}

std::string UIntToDecimal(unsigned value) { return std::to_string(static_cast<int32_t>(value)); }

unsigned DecimalToUInt(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  uint64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // Checked after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot wrap, however long the text. "4294967296" ends here with 0.
    if (value > UINT32_MAX) return 0;
  }
  return negative ? 0 : static_cast<unsigned>(value);
}

unsigned DecimalToCoordinate(const std::string& text) {
  constexpr uint64_t LARGEST = INT32_MAX;
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Unlike DecimalToUInt, too large a number is clamped, not dropped. Once past the limit, value
  // is pinned at 2147483648; a further digit makes it at least 21474836480, so it is pinned again
  // and cannot wrap. "99999999999" therefore gives 2147483647.
  uint64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    if ((value = value * 10 + static_cast<unsigned>(text[at] - '0')) > LARGEST) value = LARGEST + 1;
  if (negative) return 0;
  return static_cast<unsigned>(value > LARGEST ? LARGEST : value);
}

zx_xml_file* FindNodeElement(zx_session_info_* session, const zx_xml_file* container, const char* name,
                             unsigned index, const std::string& token) {
  // The name may be null because callers pass ElementName(type) straight in; a type without an
  // element name thus simply finds nothing.
  if (!container || !name) return nullptr;
  const std::string wanted = UIntToDecimal(index);
  for (int32_t i = 0; i < container->include_count; ++i) {
    zx_xml_file* element = container->includes[i].file;
    if (!element || std::strcmp(element->type, name) != 0) continue;
    if (Property(session, element, "Index") != wanted) continue;
    // An empty token matches an element whatever Token it carries, so the first one with the right
    // type and Index wins.
    if (!token.empty() && Property(session, element, "Token") != token) continue;
    return element;
  }
  return nullptr;
}

zx_xml_file* WriteNodeLayout(zx_session_info_* session, zx_xml_file* parent, NodeType type, unsigned index,
                             const std::string& token, const std::string& borderColor,
                             const std::string& backgroundColor, unsigned x, unsigned y, unsigned height,
                             unsigned width) {
  const char* name = ElementName(type);
  if (!parent || !name) return nullptr;
  XmlDocument element(session);
  NewElement(session, element, name, index, token);
  // WriteGeometry takes the background color before the border color, the reverse of this
  // function's own parameters. Both are strings, so a swap would compile unnoticed.
  WriteGeometry(session, element.get(), backgroundColor, borderColor, x, y, height, width);
  return Include(session, parent, element, name);
}

zx_xml_file* ReadNodeLayout(zx_session_info_* session, const zx_xml_file* container, NodeType type,
                            unsigned index, const std::string& token, unsigned& x, unsigned& y, unsigned& height,
                            unsigned& width, std::string& backgroundColor, std::string& borderColor) {
  zx_xml_file* element = FindNodeElement(session, container, ElementName(type), index, token);
  if (!element) return nullptr;
  // Each property is copied on its own: an element holding only XCoord changes x and leaves the
  // other outputs at the caller's values.
  ReadText(session, element, "BorderColor", borderColor);
  ReadText(session, element, "BackgroundColor", backgroundColor);
  ReadCoordinate(session, element, "XCoord", x);
  ReadCoordinate(session, element, "YCoord", y);
  ReadCoordinate(session, element, "Height", height);
  ReadCoordinate(session, element, "Width", width);
  return element;
}

zx_xml_file* WriteNoteLayout(zx_session_info_* session, zx_xml_file* parent, unsigned index,
                             const std::string& backgroundColor, const std::string& borderColor, unsigned x,
                             unsigned y, unsigned height, unsigned width, const std::string& title,
                             const std::string& text) {
  if (!parent) return nullptr;
  XmlDocument element(session);
  NewElement(session, element, NOTE_ELEMENT, index, "");
  WriteGeometry(session, element.get(), backgroundColor, borderColor, x, y, height, width);
  ZxCall(session, zx_aaaaxf, element.get(), "Title", title.c_str());
  // The records go into the still detached element, so a line refused halfway discards the whole
  // note and not just the rest of its text.
  WriteCommentRecords(session, element.get(), text);
  Include(session, parent, element, NOTE_ELEMENT);
  return parent;
}

// The element has the same type, Index and Token as the one WriteNodeLayout makes for that box. If
// both stood in one container, FindNodeElement would return whichever came first for either
// lookup.
void WriteNodeComment(zx_session_info_* session, const std::string& comment, zx_xml_file* parent, NodeType type,
                      unsigned index, const std::string& token) {
  const char* name = ElementName(type);
  if (!parent || !name || comment.empty()) return;
  XmlDocument element(session);
  NewElement(session, element, name, index, token);
  WriteCommentRecords(session, element.get(), comment);
  Include(session, parent, element, name);
}

std::string ReadNodeComment(zx_session_info_* session, const zx_xml_file* container, NodeType type,
                            unsigned index, const std::string& token) {
  // A box without a comment element gives a null container here, which ReadCommentRecords turns
  // into empty text.
  return ReadCommentRecords(FindNodeElement(session, container, ElementName(type), index, token));
}

bool ReadNoteLayout(zx_session_info_* session, const zx_xml_file* container, unsigned index, unsigned& x,
                    unsigned& y, unsigned& height, unsigned& width, std::string& backgroundColor,
                    std::string& borderColor, std::string& title, std::string& text) {
  zx_xml_file* element = FindNodeElement(session, container, NOTE_ELEMENT, index, "");
  if (!element) return false;
  ReadText(session, element, "BorderColor", borderColor);
  ReadText(session, element, "BackgroundColor", backgroundColor);
  ReadNumber(session, element, "XCoord", x);
  ReadNumber(session, element, "YCoord", y);
  ReadNumber(session, element, "Height", height);
  ReadNumber(session, element, "Width", width);
  ReadText(session, element, "Title", title);
  // Assigned even when the element has no records, so the caller's old text is replaced by an
  // empty one, whereas an empty title keeps the old title.
  text = ReadCommentRecords(element);
  return true;
}

// Records are appended to those already in the container. If the engine refuses one, the lines
// added before it stay, which is why the element writers call this before including their element.
zx_xml_file* WriteCommentRecords(zx_session_info_* session, zx_xml_file* container, const std::string& text) {
  if (!container) return nullptr;
  // The engine takes no null key.
  for (const std::string& line : SplitLines(text)) ZxCall(session, zx_xml_addrec, container, "", line.c_str(), nullptr);
  return container;
}

std::string ReadCommentRecords(const zx_xml_file* container) {
  if (!container) return "";
  std::vector<std::string> lines;
  for (int32_t i = 0; i < container->record_count; ++i) {
    const zx_xml_record& record = container->records[i];
    if (!record.key) continue;  // an empty slot
    // A null value still counts as an empty line; skipping it would pull the following lines up by
    // one.
    lines.push_back(record.value ? record.value : "");
  }
  return JoinLines(lines);
}

}  // namespace TVPP
