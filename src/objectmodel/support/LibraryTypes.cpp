/*
 * Gives each library type its row of on-disk facts, and completes a scheme's name to its file
 * name.
 */
#include "objectmodel/support/LibraryTypes.h"

namespace TVPP {

namespace {

// Indexed by the LibraryType value, so the rows must stay in the enum's order.
const LibraryTypeInfo LIBRARY_TYPES[NUM_LIBRARY_TYPES] = {
    {"chopinfo", ".chp", ".zem", ".tvd", false, 2},  // LIBRARY_CHOP_TABLE
    {"grammar", ".gmr", ".zem", ".tvd", false, 3},   // LIBRARY_GRAMMAR
    {"sonvex", ".phx", ".zem", ".tvd", false, 5},    // LIBRARY_PHONETICS
    {"regexlib", ".rgx", ".zem", ".tvd", false, 6},  // LIBRARY_REGEXLIB
    {"scheme", ".sch", ".zem", ".tvd", false, 7},    // LIBRARY_SCHEME
    {"vocab", ".vcb", ".zmv", ".tvv", true, 8},      // LIBRARY_VOCABULARY
};

}  // namespace

const LibraryTypeInfo* LibraryTypeInfoOf(LibraryType type) {
  const unsigned t = static_cast<unsigned>(type);
  return t < NUM_LIBRARY_TYPES ? &LIBRARY_TYPES[t] : nullptr;
}

std::string SchemeFileName(const std::string& name) {
  auto endsWith = [&](std::size_t end) { return end >= 4 && name.compare(end - 4, 4, ".sch") == 0; };
  // The second test skips any four-character ending: "x.sch.zem" has ".sch" before it and stays,
  // "x" becomes "x.sch".
  if (endsWith(name.size()) || (name.size() >= 4 && endsWith(name.size() - 4))) return name;
  return name + ".sch";
}

}  // namespace TVPP
