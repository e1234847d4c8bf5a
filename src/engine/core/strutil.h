// Small text functions shared by the whole engine: bounded copies, numbers,
// trimming, name comparison, code-point stepping through internal text and
// the similarity of two short texts.
#pragma once

#include <cstddef>
#include <cstdint>

struct zx_session_info_;

namespace zx {

// Copies at most size - 1 bytes and always terminates (size 0 writes
// nothing).  Returns the source's full length: a result >= size means the copy
// was cut.  Bytes are counted, so a character may be cut: use
// text_buffer_copy where whole characters matter.
size_t str_copy_bounded(char* dst, const char* src, size_t size);
// A heap copy (release with std::free), or null for a null text or no memory.
char* str_duplicate(const char* text);
// Decimal text of value into dst (at least 12 bytes); returns dst.
char* int_to_text(int32_t value, char* dst);
// -1 when the text contains ",", else 0.
int text_has_comma(const char* text);
// Compares two names byte by byte up to the first "." of each: 0 when they
// agree up to where both have "." or both end, else the difference of the
// first differing bytes.
int name_compare_to_dot(const char* a, const char* b);
// True when two library names agree up to the first "." of each (or their
// end), so that "basic" names the library loaded as "basic.chp".
bool name_same_stem(const char* a, const char* b);
// Removes leading and trailing white space in place.
void text_trim(char* text);
// A terminated copy cut at a character boundary to fit capacity; returns the
// bytes written.
size_t text_buffer_copy(char* dst, const char* src, size_t capacity);

// Reads the character at *cursor into *cp and moves the cursor past it.  An
// ill-formed sequence gives 63 ("?") and -9002 and moves past it; the
// terminator gives 0 and leaves the cursor where it is.
int codepoint_next(const char** cursor, int32_t* cp);
// Writes cp as UTF-8 at *cursor when it fits in *space: the cursor advances,
// the space shrinks; returns the bytes written, 0 when it does not fit (or cp
// is not a character).
int codepoint_put(int32_t cp, char** cursor, size_t* space);
// Code points of text into out, at most max; returns their number (no
// terminator is stored).
size_t text_to_codepoints(const char* text, int32_t* out, size_t max);
// Writes the zero-terminated code points into dst (limit bytes, terminator
// included), stopping at the first one that does not fit so the text never
// has a hole; returns the bytes used (terminator excluded).
size_t codepoints_to_text(const int32_t* cps, char* dst, size_t limit);
// Non-zero for white space (the same definition trimming uses).
int codepoint_is_space(int32_t cp);

// 1 when the host text is null or its first character (taken in through the
// input converter) is the terminator, else 0 (also 0 without a session).
int text_is_empty(zx_session_info_* s, const char* text, int convert);
// Similarity of two internal texts, 0.0 to 1.0: a character matches a still
// unused equal one at the same or the next position, counted both ways.  With
// case_flag 0 both are upper-cased first by the session's current locale.
double text_similarity(zx_session_info_* s, int case_flag, const char* a, const char* b);

// The pieces of text_similarity, for searches that keep the upper-cased forms
// of many texts and bound the similarity before computing it.
constexpr size_t SIMILARITY_CODEPOINTS = 257;  // code points compared per text
// The upper-cased form compared: the text's first 1024 bytes upper-cased by
// the rules of tag (null: general rules), cut to 1024 bytes, as at most 257
// code points into out; their number.
size_t similarity_form(const char* tag, const char* text, int32_t* out);
// One pass: how many code points of a match a still unused equal one of b at
// the same or the next position (na, nb <= 257).
size_t similarity_pass(const int32_t* a, size_t na, const int32_t* b, size_t nb);
// The similarity of m1 matches of a's na code points and m2 of b's nb (both
// non-zero); it never decreases as m1 or m2 grows, so counts that bound the
// matches bound the similarity.
inline double similarity_of_matches(size_t m1, size_t na, size_t m2, size_t nb) {
  return (static_cast<double>(m1) / static_cast<double>(na) + static_cast<double>(m2) / static_cast<double>(nb)) * 0.5;
}
// text_similarity of two forms (0.0 when either is empty).
double codepoint_similarity(const int32_t* a, size_t na, const int32_t* b, size_t nb);

}  // namespace zx
