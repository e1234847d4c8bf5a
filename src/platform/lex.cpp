/*
 * Reads a text file one line at a time and cuts the current line into fields. After open(), each
 * next_line() replaces the line that split() works on; split() leaves that line unchanged.
 * Failures return -1 with the reason in message_, which only open() clears, so it means something
 * only right after a failure.
 */
#include "platform/lex.h"

#include "platform/fio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zx {

int line_lexer::open(const char* path) {
  close();
  message_.clear();
  line_no_ = 0;
  if (!path || !path[0]) {
    message_ = "no file name";
    return -1;
  }
  // Only regular files: opening a FIFO or a device would block or never end.
  int fd = fio_open_read_fd(path);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    message_ = std::string(path) + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Clears O_NONBLOCK and keeps the other status flags; a failed F_GETFL gives -1, which must not
  // be used as a flag set.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On success file_ owns fd, and fclose() in close() releases both.
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    message_ = std::string(path) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return 0;
}

int line_lexer::next_line() {
  line_.clear();
  fields_.clear();
  if (!file_) {
    message_ = "no file open";
    return -1;
  }
  // End of file counts only before a line's first byte: "a\nb" gives "a", then "b", then 1.
  int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) {
      message_ = "read failure";
      return -1;
    }
    return 1;
  }
  ++line_no_;
  while (c != EOF && c != '\n') {
    // Tested before the append, so exactly LEX_LINE_MAX bytes pass; a '\r' counts too.
    if (line_.size() >= LEX_LINE_MAX) {
      message_ = "line " + std::to_string(line_no_) + " is too long";
      return -1;
    }
    line_ += static_cast<char>(c);
    c = std::getc(file_);
  }
  if (c == EOF && std::ferror(file_)) {
    message_ = "read failure";
    return -1;
  }
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return 0;
}

int line_lexer::split(lex_line_kind* kind) {
  fields_.clear();
  *kind = LEX_EMPTY;
  size_t i = 0, n = line_.size();
  auto blank = [&](size_t k) { return line_[k] == ' ' || line_[k] == '\t'; };
  while (i < n && blank(i)) ++i;
  if (i == n) return 0;
  if (line_[i] == '#') {
    *kind = LEX_COMMENT;
    return 0;
  }
  while (i < n) {
    if (line_[i] == '"') {
      // A quote matters only at a field's start: a"b is one plain field, while "" gives an empty
      // field.
      size_t close_at = line_.find('"', i + 1);
      if (close_at == std::string::npos) {
        fields_.clear();
        message_ = "line " + std::to_string(line_no_) + ": unclosed quote";
        return -1;
      }
      if (close_at + 1 < n && !blank(close_at + 1)) {
        fields_.clear();
        message_ = "line " + std::to_string(line_no_) + ": text after a closing quote";
        return -1;
      }
      fields_.push_back(line_.substr(i + 1, close_at - i - 1));
      i = close_at + 1;
    } else {
      size_t start = i;
      while (i < n && !blank(i)) ++i;
      fields_.push_back(line_.substr(start, i - start));
    }
    while (i < n && blank(i)) ++i;
  }
  *kind = LEX_LIST;
  return 0;
}

void line_lexer::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace zx
