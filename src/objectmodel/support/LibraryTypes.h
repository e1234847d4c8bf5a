// What each LibraryType is on disk: its subfolder of the knowledge base, the
// extension of its editable source file, the extensions of its stored forms
// (current, then older; checked in that order) and the engine's library kind
// used when a copied library file is opened for editing.
#pragma once

#include <string>

#include "tvpp/Enums.h"

namespace TVPP {

struct LibraryTypeInfo {
  const char* subfolder;
  const char* sourceExtension;
  const char* storedExtension;
  const char* legacyStoredExtension;
  bool vault;  // stored in the vault form (vocabularies)
  int engineKind;
};

// Null for a number that names no library type.
const LibraryTypeInfo* LibraryTypeInfoOf(LibraryType type);

// The file the engine opens for a scheme named without its extension:
// "<name>.sch" ("x.sch", or "x.sch" with a storage extension, as it is).
// Whoever looks for a scheme's file tries the name as given first, then this.
std::string SchemeFileName(const std::string& name);

}  // namespace TVPP
