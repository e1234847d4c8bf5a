#include "objectmodel/definition/ImplementLayout.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char NOTE_ELEMENT[] = "Note";

// The property's value, or "" when the container has none (the engine
// reads an absent property as empty text).
std::string Property(zx_session_info_* session, zx_xml_file* element, const char* name) {
  char value[PROPERTY_BUFFER_SIZE] = {0};
  if (zx_aaaaxh(session, element, name, value) < 0) return "";
  value[sizeof value - 1] = 0;
  return value;
}

void ReadText(zx_session_info_* session, zx_xml_file* element, const char* name, std::string& out) {
  std::string value = Property(session, element, name);
  if (!value.empty()) out = std::move(value);
}

void ReadNumber(zx_session_info_* session, zx_xml_file* element, const char* name, unsigned& out) {
  const std::string value = Property(session, element, name);
  if (!value.empty()) out = DecimalToUInt(value);
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  const size_t separator = std::strlen(LINE_SEPARATOR);
  size_t start = 0;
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
    if (value > UINT32_MAX) return 0;
  }
  return negative ? 0 : static_cast<unsigned>(value);
}

zx_xml_file* FindNodeElement(zx_session_info_* session, const zx_xml_file* container, const char* name,
                             unsigned index, const std::string& token) {
  if (!container || !name) return nullptr;
  const std::string wanted = UIntToDecimal(index);
  for (int32_t i = 0; i < container->include_count; ++i) {
    zx_xml_file* element = container->includes[i].file;
    if (!element || std::strcmp(element->type, name) != 0) continue;
    if (Property(session, element, "Index") != wanted) continue;
    if (!token.empty() && Property(session, element, "Token") != token) continue;
    return element;
  }
  return nullptr;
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
  text = ReadCommentRecords(element);
  return true;
}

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
    lines.push_back(record.value ? record.value : "");
  }
  return JoinLines(lines);
}

}  // namespace TVPP
