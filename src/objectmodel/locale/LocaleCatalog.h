// The built-in locale catalogue as the object model sees it: one row per row
// of the engine's locale table, in its order, read from the engine once per
// process (never copied into this library).
//
// Per row: ISO code, description, engine locale code, the inherited locale
// codes (parent, grandparent, great-grandparent; -1 beyond the chain) and the
// code of the row's language locale (the row named by the first two letters
// of a five-letter code; -1 for none).  Look-ups compare whole strings
// exactly and case-sensitively and give the first row in table order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvex82.h"

namespace TVPP {

// The knowledge-base object's session, null while there is none.  The
// knowledge-base object, above the locales, answers it.
zx_session_info_* KnowledgeBaseSession();

struct LocaleCatalogRow {
  std::string iso;
  std::string description;
  int32_t code = -1;
  int32_t inherited[3] = {-1, -1, -1};
  int32_t language = -1;
};

class LocaleCatalog {
 public:
  // The process's catalogue, read on first use through the knowledge-base
  // object's session, or through a session of its own when there is no
  // knowledge-base object yet.  An engine failure throws ExceptionSingle and
  // leaves it unread, so the next use tries again.
  static const LocaleCatalog& Get();
  // A catalogue read through this session (null: a session of its own).
  static std::unique_ptr<LocaleCatalog> Read(zx_session_info_* session);

  const std::vector<LocaleCatalogRow>& Rows() const { return rows_; }
  // Row index, or -1 when no row has it.
  int IndexOfIso(const std::string& iso) const;
  const LocaleCatalogRow* RowOfIso(const std::string& iso) const;
  const LocaleCatalogRow* RowOfDescription(const std::string& description) const;
  const LocaleCatalogRow* RowOfCode(int32_t code) const;

  // 0 catalogue root, 1 language locale, 2 country locale, 3 second
  // inherited code only, from the row's first two inherited codes.
  static unsigned Level(const LocaleCatalogRow& row);

 private:
  LocaleCatalog() = default;

  std::vector<LocaleCatalogRow> rows_;
  std::unordered_map<std::string, int> byIso_;
  std::unordered_map<std::string, int> byDescription_;
  std::unordered_map<int32_t, int> byCode_;
};

}  // namespace TVPP
