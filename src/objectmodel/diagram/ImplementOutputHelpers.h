// What the result implementations share inside the library.
#pragma once

#include <string>
#include <vector>

#include "tvpp/Output.h"

namespace TVPP {

// A text handed in as a char pointer; null reads as empty.
inline std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// ExceptionInvalidInput "Index out of range": an index, or a cluster, that
// the result did not give out.
[[noreturn]] void ThrowIndexOutOfRange();
// ExceptionInvalidInput "No such entity".
[[noreturn]] void ThrowNoSuchEntity();

// Best first; equal scores keep their order, so two runs show the same list.
void SortSolutions(std::vector<OutputSolution*>& solutions);

}  // namespace TVPP
