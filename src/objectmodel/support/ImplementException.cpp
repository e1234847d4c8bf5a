#include "objectmodel/support/ImplementException.h"

#include <algorithm>

#include "objectmodel/support/Messages.h"

namespace TVPP {

// Out of line, so that each interface's type information is emitted once, in
// this library, and a host's catch matches what the library throws.
Exception::~Exception() = default;
ExceptionSingle::~ExceptionSingle() = default;
ExceptionMultiple::~ExceptionMultiple() = default;
ExceptionInvalidInput::~ExceptionInvalidInput() = default;
ExceptionConstraintViolated::~ExceptionConstraintViolated() = default;
ExceptionUsedByOther::~ExceptionUsedByOther() = default;

ExceptionSingleImp::ExceptionSingleImp(int32_t status, zx_session_info_* session)
    : message_("TV error " + std::to_string(status) + ": ") {
  int code = 0;
  char text[ZX_ERROR_TEXT_SIZE] = {0};
  if (zx_error_info_get(session, &code, text) >= 0 && code == status) {
    text[sizeof text - 1] = 0;
    message_ += text;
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

void ExceptionMultipleImp::Add(const std::string& line) {
  if (message_.empty()) message_ = MSG_ERRORS_UPON_LOAD;
  errors_.push_back(line);
}

}  // namespace TVPP
