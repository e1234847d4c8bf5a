#include "objectmodel/support/ImplementException.h"

#include <algorithm>

#include "objectmodel/support/Messages.h"
#include "platform/uchar.h"

namespace TVPP {

// Out of line, so that each interface's type information is emitted once, in
// this library, and a host's catch matches what the library throws.
Exception::~Exception() = default;
ExceptionSingle::~ExceptionSingle() = default;
ExceptionMultiple::~ExceptionMultiple() = default;
ExceptionInvalidInput::~ExceptionInvalidInput() = default;
ExceptionConstraintViolated::~ExceptionConstraintViolated() = default;
ExceptionUsedByOther::~ExceptionUsedByOther() = default;

namespace {

// The last entry an exception showed: a later failure that added none must
// not show it again as its own.
struct ShownEntry {
  zx_session_info_* session = nullptr;
  int count = -1;
  int code = 0;
  std::string text;
};
ShownEntry shown;

}  // namespace

ExceptionSingleImp::ExceptionSingleImp(int32_t status, zx_session_info_* session)
    : message_("TV error " + std::to_string(status) + ": ") {
  TakeEngineText(status, session, false, true);
}

ExceptionSingleImp::ExceptionSingleImp(int32_t status, zx_session_info_* session, bool entryAdded)
    : message_("TV error " + std::to_string(status) + ": ") {
  TakeEngineText(status, session, true, entryAdded);
}

void ExceptionSingleImp::TakeEngineText(int32_t status, zx_session_info_* session, bool known, bool entryAdded) {
  int code = 0;
  int count = 0;
  char text[ZX_ERROR_TEXT_SIZE] = {0};
  bool own = entryAdded && zx_error_info_get(session, &code, text) >= 0 && code == status;
  text[sizeof text - 1] = 0;
  zx_error_count_get(session, &count);
  // The same entry again, the list unchanged: an older failure's.
  if (own && !known && session == shown.session && count == shown.count && code == shown.code &&
      shown.text == text && count < ZX_ERROR_LIST_MAX)
    own = false;
  if (own) {
    message_ += text;
    shown.session = session;
    shown.count = count;
    shown.code = code;
    shown.text = text;
  } else {
    message_ += MSG_NO_FURTHER_DETAILS;
  }
}

ExceptionSingleImp::ExceptionSingleImp(const char* source, const std::string& text)
    : message_("Error: " + text), source_(source ? source : "") {}

ExceptionMultipleImp::ExceptionMultipleImp(zx_session_info_* session, int count)
    : message_(MSG_ERRORS_UPON_LOAD) {
  // The list may be shorter than count; only what it holds is taken.
  int available = 0;
  zx_error_count_get(session, &available);
  const int lines = std::max(0, std::min(count, available));
  errors_.reserve(static_cast<size_t>(lines));
  char text[ZX_ERROR_TEXT_SIZE];
  for (int i = 0; i < lines; ++i) {
    int code = 0;
    text[0] = 0;
    if (zx_error_info_get_by_index(session, static_cast<unsigned>(i), &code, text) < 0) continue;
    text[sizeof text - 1] = 0;
    errors_.push_back("[" + std::to_string(code) + "] " + text);
  }
  zx_errors_clear(session);
}

void RequireNameFits(const char* source, const std::string& name) {
  if (name.size() > MAX_NAME_BYTES)
    throw ExceptionInvalidInputImp(source, WithArgument(MSG_NAME_TOO_LONG, std::to_string(MAX_NAME_BYTES)));
  // The session speaks UTF-8: the engine keeps a name only up to its first
  // ill-formed sequence or zero byte, and every definition would take the
  // cut name.
  for (size_t at = 0; at < name.size();)
    if (zx::uchar_next(name.data(), name.size(), &at) <= 0) throw ExceptionInvalidInputImp(source, MSG_NAME_NOT_UTF8);
}

void ExceptionMultipleImp::Add(const std::string& line) {
  if (message_.empty()) message_ = MSG_ERRORS_UPON_LOAD;
  errors_.push_back(line);
}

}  // namespace TVPP
