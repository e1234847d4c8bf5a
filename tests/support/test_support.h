// Shared helpers for the engine's test suites.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarvex82.h"

namespace zxtest {

// A session closed at scope end.
class Session {
 public:
  explicit Session(const char* root = nullptr, bool edit = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  zx_session_info_* get() const { return s_; }
  operator zx_session_info_*() const { return s_; }
  int error_count() const;
  std::string last_error_text() const;
  int last_error_code() const;

 private:
  zx_session_info_* s_ = nullptr;
};

// Every entry of the session's error list, oldest first: {code, text}.
std::vector<std::pair<int, std::string>> listed_errors(zx_session_info_* s);

// A fresh, empty folder under the test temp directory, removed at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs check in a child process that, when this one is root, drops to the
// user "nobody" first, so that a folder's permission bits bind it.  The
// child's exit status: check's result (0 for success), or 100 and above when
// the child could not be set up.
int run_unprivileged(const std::function<int()>& check);

std::string read_file(const std::string& path);
// What a pipe carries until every writer has closed it; closes fd.
std::string read_to_end(int fd);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace zxtest
