// Line lexer: reads a text file line by line and splits a line into fields.
//
// Syntax of a line:
//   - fields are separated by one or more blanks or tabs;
//   - a field that starts with a double quote runs to the next double quote
//     and may hold blanks and tabs (the quotes are not part of the field; a
//     closing quote must be followed by a blank, a tab or the end of the
//     line, and an unclosed quote is a split failure);
//   - a blank line, and a line whose first non-blank character is "#", is
//     not a plain list of fields.
// Line ends are "\n" or "\r\n".  A line longer than LEX_LINE_MAX bytes is a
// read failure, so a file without line ends cannot make the lexer hold it
// whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zx {

constexpr size_t LEX_LINE_MAX = 65536;

enum lex_line_kind { LEX_EMPTY = 0, LEX_LIST = 1, LEX_COMMENT = 2 };

class line_lexer {
 public:
  line_lexer() = default;
  ~line_lexer() { close(); }
  line_lexer(const line_lexer&) = delete;
  line_lexer& operator=(const line_lexer&) = delete;

  // 0 when the file is open; negative with message() otherwise.
  int open(const char* path);
  // Makes the next line current: 0, 1 at the end of the file, negative on a
  // read failure (with message()).
  int next_line();
  // Splits the current line: 0 with kind and fields, negative with message()
  // for a malformed line.
  int split(lex_line_kind* kind);
  const std::vector<std::string>& fields() const { return fields_; }
  const std::string& line() const { return line_; }
  const char* message() const { return message_.c_str(); }
  long line_number() const { return line_no_; }
  void close();

 private:
  std::FILE* file_ = nullptr;
  std::string line_;
  std::vector<std::string> fields_;
  std::string message_;
  long line_no_ = 0;
};

}  // namespace zx
