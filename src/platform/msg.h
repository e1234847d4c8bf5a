// The message catalogue "Tarvex": numbered message texts in a message locale.
// Arguments are typed; texts that come from files are only ever substituted
// into a compiled-in template, never used as a format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace zx {

struct msg_arg {
  enum kind_t { TEXT, INT, REAL } kind;
  const char* text;
  long long integer;
  double real;
  msg_arg(const char* t) : kind(TEXT), text(t ? t : ""), integer(0), real(0) {}
  msg_arg(int v) : kind(INT), text(nullptr), integer(v), real(0) {}
  msg_arg(unsigned v) : kind(INT), text(nullptr), integer(v), real(0) {}
  msg_arg(long v) : kind(INT), text(nullptr), integer(v), real(0) {}
  msg_arg(long long v) : kind(INT), text(nullptr), integer(v), real(0) {}
  msg_arg(double v) : kind(REAL), text(nullptr), integer(0), real(v) {}
};

constexpr size_t MSG_TEXT_MAX = 4099;  // bytes of text; the buffer holds one more

// 0 when the catalogue has the locale, negative otherwise.
int msg_set_locale(const char* locale);

// Formats message number into out (at least MSG_TEXT_MAX + 1 bytes).  The
// template's {1}, {2}, ... take the arguments in order; the result is cut at a
// character boundary to MSG_TEXT_MAX bytes.  An unknown number gives a
// generic text naming it.  Returns 0, or negative when nothing could be written.
int msg_format(const char* unit, int line, const char* locale, const char* catalogue, int number, char* out,
               std::initializer_list<msg_arg> args);

}  // namespace zx
