// The character layer: conversion between the engine's character sets and
// internal text (UTF-8), UTF-8 stepping, case mapping, character classes and
// bounded copies.  Built on ICU; every function is safe to call from several
// threads at once (the tables behind it are filled once and then only read).
//
// Texts are zero-terminated.  A destination "capacity" counts every byte the
// function may write, terminator included; results are always cut at a
// character boundary, so a destination never ends in half a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zx {

// Character-set codes (the third column of the encoding table).
enum uchar_charset : int {
  CS_UTF8 = 0,
  CS_ISO_8859_1 = 1,
  CS_ISO_8859_2 = 2,
  CS_ISO_8859_5 = 3,
  CS_ISO_8859_7 = 4,
  CS_ISO_8859_9 = 5,
  CS_ISO_8859_11 = 6,
  CS_UCS2_BE = 7,
  CS_UCS2_LE = 8,
  CS_IBM_1047 = 10,
  CS_CP874 = 21,
  CS_CP1250 = 22,
  CS_CP1251 = 23,
  CS_CP1252 = 24,
  CS_CP1253 = 25,
  CS_CP1254 = 26,
};

// Flags the engine adds to a character-set code to form a conversion mode.
// They are accepted and carry no behaviour here: a cut or failed conversion
// always leaves a terminated prefix of whole characters and returns non-zero,
// and the engine applies its own truncation policy to that result.
constexpr int UCHAR_MODE_INTERFACE = 0x1000;
constexpr int UCHAR_MODE_CUT_IS_ERROR = 0x200;

// Results of uchar_encode / uchar_decode.
enum uchar_result : int {
  UCHAR_OK = 0,
  UCHAR_CUT = 1,        // the text did not fit; a whole-character prefix is kept
  UCHAR_INVALID = 2,    // ill-formed source or a character the target lacks
  UCHAR_UNKNOWN = -1,   // the character set is not known (or its data is missing)
};

// Minimum bytes of one character: 1 for UTF-8 and the single-byte sets, 2 for
// UCS-2; -1 for an unknown character set.
int uchar_chsize_min(int mode);
// Whether the set's bytes below 0x80 are the ASCII characters both ways, so
// that ASCII text is the same in it as in internal text.
bool uchar_ascii_same(int mode);

// Text in the character set of mode into internal text.  UCS-2 sources end
// with a 16-bit zero unit and are read as 16-bit units (no surrogates).
int uchar_encode(int mode, const char* text, char* dst, size_t capacity);
// The same for the len bytes of text (ending earlier at a terminator): no
// byte past them is read.  Half a UCS-2 unit at the end is UCHAR_INVALID.
int uchar_encode_n(int mode, const char* text, size_t len, char* dst, size_t capacity);
// Internal text into the character set of mode, terminated by a zero of the
// set's character size.  A character the set cannot hold (for UCS-2 anything
// above U+FFFF) stops the conversion with UCHAR_INVALID.
int uchar_decode(int mode, const char* text, char* dst, size_t capacity);

// Code point of the first character and its length in bytes.  At the
// terminator: 0 and length 0.  An ill-formed sequence gives a negative value
// and the length of its maximal ill-formed part (at least 1).
int32_t uchar_toint(const char* text, int* length);
// The code point at text[*pos] of text[0..len), advancing *pos past it; -1
// (and *pos past the ill-formed part) for ill-formed UTF-8, surrogates,
// overlong forms and values above U+10FFFF.  Does not stop at a terminator.
int32_t uchar_next(const char* text, size_t len, size_t* pos);
// The longest length <= limit of text[0..len) that does not split a UTF-8
// character.
size_t uchar_cut_length(const char* text, size_t len, size_t limit);
// Writes the code point as UTF-8 (not terminated); the bytes written, 0 when
// it does not fit in space or is not a Unicode scalar value.
int uchar_intcopy(int32_t cp, char* dst, size_t space);
// The text count characters on, or its terminator when it is shorter.
const char* uchar_seek(const char* text, size_t count);
// Number of characters (an ill-formed part counts as one).
size_t uchar_length(const char* text);

// Case mapping with Unicode's full mappings.  tag is "tr", "az", "lt" or null
// for the general rules; any other tag gets the general rules too.  The
// result is written terminated and cut at a character boundary to fit the
// capacity; src and dst may be the same buffer.  Returns the bytes written
// (terminator excluded); *cut, when given, tells whether the result was cut.
size_t uchar_upper_cs(const char* tag, const char* src, char* dst, size_t capacity, bool* cut = nullptr);
size_t uchar_lower_cs(const char* tag, const char* src, char* dst, size_t capacity, bool* cut = nullptr);
// General rules on the first src_len bytes of src; at most capacity bytes are
// written, NOT terminated (the caller terminates).  Returns the bytes written.
size_t uchar_upper(const char* src, size_t src_len, char* dst, size_t capacity);
size_t uchar_lower(const char* src, size_t src_len, char* dst, size_t capacity);

// Compares two texts ignoring case (full case folding, so "Straße" equals
// "STRASSE"): 0 when equal, otherwise -1 or 1.  Ill-formed UTF-8 compares
// byte for byte.
int uchar_icomp(const char* a, const char* b);
// Non-zero when the first character is upper case; *length gets its bytes.
int uchar_isupper(const char* text, int* length);
// Non-zero for white space (Unicode White_Space); used by trim as well.
int uchar_isspace(int32_t cp);

// The text without leading and trailing white space, terminated and cut at a
// character boundary to fit; src and dst may overlap.  Returns bytes written.
size_t uchar_trim(const char* src, char* dst, size_t capacity);
// A terminated copy cut at a character boundary to fit; src and dst may
// overlap.  Returns the bytes written (terminator excluded).
size_t uchar_bufcopy(const char* src, char* dst, size_t capacity);
// Copies n <= 16 bytes between buffers that do not overlap in at most two
// moves of a fixed size: the few bytes of a word cost less than a library
// call takes to start.
inline void uchar_copy_short(char* dst, const char* src, size_t n) {
  if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

}  // namespace zx
