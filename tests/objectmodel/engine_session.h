// An engine session for the object model's suites, through the shared
// engine's exports only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tarvex82.h"

namespace tvpptest {

class EngineSession {
 public:
  EngineSession() { EXPECT_EQ(zx_init(&session_, nullptr), 0); }
  ~EngineSession() { zx_close(session_); }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  operator zx_session_info_*() const { return session_; }

  // A failing engine call: it returns a negative status and adds one entry
  // to the error list.
  int Fail() const { return zx_locale_set(session_, 99999); }

  int ErrorCount() const {
    int count = -1;
    zx_error_count_get(session_, &count);
    return count;
  }
  std::string LastErrorText() const {
    int code = 0;
    char text[ZX_ERROR_TEXT_SIZE] = {0};
    zx_error_info_get(session_, &code, text);
    return text;
  }
  // "[code] text" of one entry of the error list.
  std::string ErrorLine(unsigned index) const {
    int code = 0;
    char text[ZX_ERROR_TEXT_SIZE] = {0};
    zx_error_info_get_by_index(session_, index, &code, text);
    return "[" + std::to_string(code) + "] " + text;
  }

 private:
  zx_session_info_* session_ = nullptr;
};

}  // namespace tvpptest
