// Operations on the word lists that chopping builds (chop_run.h), shared by
// the runs that work on words: a word, the text of a range of words or of
// the whole list, removing a word, slicing and copying a list, and the
// tokens themselves.
//
// Token offsets index the chopped source text; the list's own text drops the
// suppressed runs, and removing a word moves the later offsets back but
// keeps that text.  So every text built here comes from the tokens' texts in
// offset order, never from the list's text at a token's offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/run/chop/chop_run.h"

struct zx_session_info_;

namespace zx {

// Message numbers of the word-list operations.
enum morph_words_msg : int {
  MSG_WORD_INDEX = 233,
  MSG_WORD_RANGE = 234,
};

// ---- tokens ----

// A token from pool with an offset: empty text, length and characters 0.
// Null when memory runs out.
word_token* word_token_create(block_pool* pool, int32_t offset);
// Fills a token taken from pool (block: its block) the same way.
void word_token_init(word_token& t, block_pool* pool, void* block, int32_t offset);
// A copy of src taken from pool (src's own pool when pool is null).  0, or
// -1001 with *out null.
int word_token_copy(block_pool* pool, const word_token& src, word_token** out);
// Gives the token back to its pool (null is ignored).
void word_token_release(word_token* t);

// ---- word lists ----

// Word i's text into buffer (CHOP_MARKS bytes).  -2001 (message 233) when i
// is out of range, -7000 without buffer.
int word_list_word_get(zx_session_info_* s, const word_list& l, int32_t i, char* buffer);
// The text of words [from, to): each word after the first preceded by the
// separators between the word before it and itself (suppressed runs there
// add nothing).  The result is cut at a character boundary to fit size.
// -2001 unless 0 <= from <= to <= count, -7000 without buffer.
int word_list_text_range_get(char* buffer, size_t size, const word_list& l, int32_t from, int32_t to);
// The whole text: the first separator when it starts at offset 0, the text
// of every word, then the last separator when it starts after the last word.
int word_list_text_get(char* buffer, size_t size, const word_list& l);
// Removes word i and gives its token back; the later words, separators and
// suppressed runs move back by its length.  -2001 (message 233).
int word_list_word_remove(zx_session_info_* s, word_list& l, int32_t i);
// A new list (initialised here) holding copies of words [from..to] and of
// the separators and suppressed runs within their span, offsets re-based to
// word from's offset, and its own text of those words and separators.
// -2001 (message 234) unless 0 <= from <= to < count; on any failure out is
// released.  The copies come from the calling session's token pool.
int word_list_slice(zx_session_info_* s, const word_list& l, int32_t from, int32_t to, word_list& out);
// A copy of the list (text and every token), independent of the source.  On
// failure out is released.
int word_list_copy(zx_session_info_* s, const word_list& l, word_list& out);
// The same without a session: the vectors on the heap and the tokens from
// pool, so that the copy outlives every session (result records keep these).
int word_list_copy_to_pool(const word_list& l, block_pool* pool, word_list& out);

}  // namespace zx
