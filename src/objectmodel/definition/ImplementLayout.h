// The layout and comment blocks a definition keeps beside its engine
// settings, and the small text helpers behind their format.
//
// Multi-line texts (box comments, note texts, datatype comments) are stored
// one record per line: split and joined at LINE_SEPARATOR ("\n\r"), so that
// JoinLines(SplitLines(t)) == t for every text.  Records carry an empty key
// and the line as their value.
//
// Elements of a block are looked up by element name, "Index" (decimal text,
// compared as text: "007" does not match 7) and, when the caller names one,
// "Token".  Readers check neither container type nor version.  Containers
// handed in are borrowed: nothing here frees or keeps them.
#pragma once

#include <string>
#include <vector>

#include "tarvex82.h"
#include "tvpp/Enums.h"

namespace TVPP {

// The text cut at every separator, left to right; "" gives no lines, a text
// without separator one, a trailing separator an empty last line.
std::vector<std::string> SplitLines(const std::string& text);
// The lines with the separator between them; none gives "".
std::string JoinLines(const std::vector<std::string>& lines);

// The decimal text of the value taken as a signed 32-bit number (all bits
// set is "-1").
std::string UIntToDecimal(unsigned value);
// The leading decimal integer of the text: white space, an optional sign,
// digits, up to the first other character.  Negative, digitless or
// out-of-range text gives 0.
unsigned DecimalToUInt(const std::string& text);

// The first include of the container whose embedded container is of type
// name, with "Index" equal to the decimal of index and, when token is not
// empty, "Token" equal to it; null when none (or no container).
zx_xml_file* FindNodeElement(zx_session_info_* session, const zx_xml_file* container, const char* name,
                             unsigned index, const std::string& token);

// A box's coordinate or size read from its text: the leading decimal
// integer (as DecimalToUInt reads it), held within 0..2147483647 so that the
// signed decimal form writes it back unchanged; negative or digitless text
// gives 0.
unsigned DecimalToCoordinate(const std::string& text);

// Appends a box element to the parent: named after the box type, "Index"
// (signed decimal), "Token" only when not empty, "BackgroundColor",
// "BorderColor", "XCoord", "YCoord", "Height", "Width", in that order.
// Returns the element (the parent owns it; a group adds its notes into it),
// null for a null parent or a type outside the table.  A refused engine call
// throws ExceptionSingle and leaves the parent as it was.
zx_xml_file* WriteNodeLayout(zx_session_info_* session, zx_xml_file* parent, NodeType type, unsigned index,
                             const std::string& token, const std::string& borderColor,
                             const std::string& backgroundColor, unsigned x, unsigned y, unsigned height,
                             unsigned width);
// Finds the box's element (FindNodeElement) and copies each of
// "BorderColor", "BackgroundColor", "XCoord", "YCoord", "Height", "Width"
// that it holds with a non-empty value; numbers as DecimalToCoordinate.
// The element, or null with every output untouched.
zx_xml_file* ReadNodeLayout(zx_session_info_* session, const zx_xml_file* container, NodeType type,
                            unsigned index, const std::string& token, unsigned& x, unsigned& y, unsigned& height,
                            unsigned& width, std::string& backgroundColor, std::string& borderColor);

// Appends a "Note" element to the parent: "Index", "BackgroundColor",
// "BorderColor", "XCoord", "YCoord", "Height", "Width", "Title" (even when
// empty), then one record per line of the text.  Returns the parent, null
// for a null parent; a refused engine call throws ExceptionSingle and leaves
// the parent as it was.
zx_xml_file* WriteNoteLayout(zx_session_info_* session, zx_xml_file* parent, unsigned index,
                             const std::string& backgroundColor, const std::string& borderColor, unsigned x,
                             unsigned y, unsigned height, unsigned width, const std::string& title,
                             const std::string& text);

// Appends a comment element to the parent: named after the box type,
// "Index", "Token" only when not empty, one record per line of the
// comment.  Nothing for an empty comment or a null parent.  A refused
// engine call throws ExceptionSingle and leaves the parent as it was.
void WriteNodeComment(zx_session_info_* session, const std::string& comment, zx_xml_file* parent, NodeType type,
                      unsigned index, const std::string& token);
// The comment of the box's element joined from its records; "" when there
// is none.
std::string ReadNodeComment(zx_session_info_* session, const zx_xml_file* container, NodeType type,
                            unsigned index, const std::string& token);

// Finds the "Note" element of that index in the container and copies what
// it holds: each of "BorderColor", "BackgroundColor", "XCoord", "YCoord",
// "Height", "Width", "Title" that is present and not empty, then the text
// from its records.  False, with every output untouched, when there is no
// such element.
bool ReadNoteLayout(zx_session_info_* session, const zx_xml_file* container, unsigned index, unsigned& x,
                    unsigned& y, unsigned& height, unsigned& width, std::string& backgroundColor,
                    std::string& borderColor, std::string& title, std::string& text);

// Appends one record per line of the text to the container (none for an
// empty text) and hands it back; null for a null container.  A record the
// engine refuses throws ExceptionSingle.
zx_xml_file* WriteCommentRecords(zx_session_info_* session, zx_xml_file* container, const std::string& text);
// The record values of the container joined as lines; "" for none.
std::string ReadCommentRecords(const zx_xml_file* container);

}  // namespace TVPP
