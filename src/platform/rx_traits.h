// What an expression's text tells, read without compiling it: the work one
// step of the matcher may do, the bytes its far reads go over, and the
// literal bytes every match starts with.  The adapter (pcre_adapter.h)
// charges matches by it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zx {
namespace rx {

// What an expression's text tells of the work of one matcher step and of
// where its matches start, read without compiling.  The library counts a
// step where it may go back (a repeat, a group call, a way through an
// alternation), and one step can do much: a repeat of one character or
// class reads a whole run (a possessive or auto-possessive one at once), a
// class of properties or wide characters tests its items one by one for
// every character, a back reference compares as much as its group took, a
// look-around or a call rereads what a step before it read.  Costs are in
// sixty-fourths of a step of plain work.
struct expression_traits {
  uint32_t fixed = 0;      // what one step may spend on class items, however little it reads
  uint32_t per_char = 0;   // what it may spend for each subject character it reads (0: it reads few)
  bool reach_all = false;  // such reads may go over any byte
  uint64_t reach[4] = {};  // else only over these bytes (one bit a byte value)
  // Bytes every match starts with (caseless: ASCII letters either case).
  char prefix[8] = {};
  uint8_t prefix_length = 0;
  bool prefix_caseless = false;
};
// What cannot be told apart (an extended-mode expression, a verb or a
// callout) is taken at its dearest.
expression_traits expression_traits_of(std::string_view expr);

}  // namespace rx
}  // namespace zx
