/*
 * Builds a message text from a number and typed arguments in the caller's buffer. msg_format()
 * checks locale and catalogue name, finds the template, fills it in a std::string and copies out
 * the cut result.
 */
#include "platform/msg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/msg_catalogue.h"
#include "platform/uchar.h"

namespace zx {

// Stores nothing: it only tests for "EN" in either case, and msg_format() calls it for each
// message.
int msg_set_locale(const char* locale) {
  if (!locale) return -1;
  if ((locale[0] == 'E' || locale[0] == 'e') && (locale[1] == 'N' || locale[1] == 'n') && locale[2] == 0) return 0;
  return -1;
}

namespace {

const char* find_template(int number) {
  const msg_template* first = msg_catalogue;
  const msg_template* last = msg_catalogue + msg_catalogue_size;
  // lower_bound gives the first entry not below number: 146 lands on 204, hence the equality test.
  const msg_template* it =
      std::lower_bound(first, last, number, [](const msg_template& t, int n) { return t.number < n; });
  return (it != last && it->number == number) ? it->text : nullptr;
}

void append_arg(std::string& out, const msg_arg& a) {
  char buf[64];
  switch (a.kind) {
    case msg_arg::TEXT:
      out += a.text;
      break;
    case msg_arg::INT:
      std::snprintf(buf, sizeof buf, "%lld", a.integer);
      out += buf;
      break;
    case msg_arg::REAL:
      std::snprintf(buf, sizeof buf, "%g", a.real);
      out += buf;
      break;
  }
}

}  // namespace

int msg_format(const char*, int, const char* locale, const char* catalogue, int number, char* out,
               std::initializer_list<msg_arg> args) {
  if (!out) return -1;
  // Emptied before the checks, so a refused call still leaves a terminated string.
  out[0] = 0;
  if (msg_set_locale(locale) != 0 || !catalogue || std::strcmp(catalogue, "Tarvex") != 0) return -1;
  std::string text;
  const char* tpl = find_template(number);
  if (!tpl) {
    // Number 999 with "a" and 3 gives "Message 999: a: 3".
    text = "Message " + std::to_string(number);
    for (const msg_arg& a : args) {
      text += ": ";
      append_arg(text, a);
    }
  } else {
    for (const char* p = tpl; *p; ++p) {
      if (p[0] == '{' && p[1] >= '1' && p[1] <= '9' && p[2] == '}') {
        size_t idx = static_cast<size_t>(p[1] - '1');
        // A placeholder without an argument vanishes; inserted text is not scanned again, so "{2}"
        // inside an argument stays literal.
        if (idx < args.size()) append_arg(text, *(args.begin() + idx));
        p += 2;
      } else {
        text += *p;
      }
    }
  }
  size_t n = uchar_cut_length(text.data(), text.size(), MSG_TEXT_MAX);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return 0;
}

}  // namespace zx
