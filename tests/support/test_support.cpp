/*
 * Gives tests engine sessions and scratch folders that live as long as a scope, plus error-list,
 * file, pipe and child-process helpers. Both constructors report failure through a gtest
 * expectation, which marks the test failed but lets it run on. The destructors then release what
 * was acquired.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zxtest {

Session::Session(const char* root, bool edit) {
  int rc = edit ? zx_aaaavg(&s_, root) : zx_init(&s_, root);
  EXPECT_GE(rc, 0);
}

Session::~Session() {
  if (s_) zx_close(s_);
}

int Session::error_count() const {
  int n = -1;
  zx_error_count_get(s_, &n);
  return n;
}

std::string Session::last_error_text() const {
  int code = 0;
  char text[4200] = {0};
  zx_error_info_get(s_, &code, text);
  return text;
}

int Session::last_error_code() const {
  int code = 0;
  char text[4200] = {0};
  zx_error_info_get(s_, &code, text);
  return code;
}

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/tarvex-test-XXXXXX";
  std::string buf = base;
  // mkdtemp replaces the six X's inside buf itself, so buf, not base, holds the folder's real
  // name.
  char* made = mkdtemp(&buf[0]);
  EXPECT_NE(made, nullptr);
  path_ = buf;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Passing ec keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

int run_unprivileged(const std::function<int()>& check) {
  pid_t child = fork();
  if (child < 0) return 100;
  if (child == 0) {
    // The group goes first, since setgid would be refused once the user is no longer root.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(101);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
  // Only the low eight bits survive, so a check returning 256 reads as 0; results of 1 to 99 stay
  // distinct from the setup codes.
  return WEXITSTATUS(status);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string read_to_end(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  close(fd);
  return all;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::pair<int, std::string>> listed_errors(zx_session_info_* s) {
  std::vector<std::pair<int, std::string>> out;
  int n = 0;
  zx_error_count_get(s, &n);
  for (int i = 0; i < n; ++i) {
    int code = 0;
    char text[ZX_ERROR_TEXT_SIZE] = {0};
    zx_error_info_get_by_index(s, static_cast<unsigned>(i), &code, text);
    out.emplace_back(code, text);
  }
  return out;
}

}  // namespace zxtest
