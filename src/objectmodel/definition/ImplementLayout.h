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
