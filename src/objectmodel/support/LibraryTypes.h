// What each LibraryType is on disk: its subfolder of the knowledge base, the
// extension of its editable source file, the extensions of its stored forms
// (current, then older; checked in that order) and the engine's library kind
// used when a copied library file is opened for editing.
#pragma once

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

}  // namespace TVPP
