/*
 * Reads the engine's table of supported locales into rows and answers look-ups by ISO code,
 * description or numeric code. Read walks the table by position, follows each locale's chain of
 * parents, then builds maps from each key to a row position. Only after that can it link regional
 * locales to their language, since this uses the ISO map. Get runs Read at the first call and
 * hands out the same catalogue from then on.
 */
#include "objectmodel/locale/LocaleCatalog.h"

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"

namespace TVPP {

namespace {

// A session for reading the catalogue when the knowledge-base object has
// none to lend: UTF-8 like the object's own, closed on every path.
class OwnSession {
 public:
  OwnSession() {
    const int status = zx_init(&session_, nullptr);
    if (status < 0) throw ExceptionSingleImp(status, session_);
    SessionToUtf8OrClose(session_);
  }
  ~OwnSession() { zx_close(session_); }
  OwnSession(const OwnSession&) = delete;
  OwnSession& operator=(const OwnSession&) = delete;
  zx_session_info_* get() const { return session_; }

 private:
  zx_session_info_* session_ = nullptr;
};

template <class Key>
const LocaleCatalogRow* Find(const std::vector<LocaleCatalogRow>& rows, const std::unordered_map<Key, int>& index,
                             const Key& key) {
  const auto it = index.find(key);
  return it == index.end() ? nullptr : &rows[static_cast<size_t>(it->second)];
}

}  // namespace

// A session passed in is borrowed and left open. One opened here lives until the return, as the
// calls below use it.
std::unique_ptr<LocaleCatalog> LocaleCatalog::Read(zx_session_info_* session) {
  std::unique_ptr<OwnSession> own;
  if (!session) {
    own = std::make_unique<OwnSession>();
    session = own->get();
  }
  std::unique_ptr<LocaleCatalog> catalog(new LocaleCatalog());
  std::vector<LocaleCatalogRow>& rows = catalog->rows_;
  // The positional look-up reaches every row of the table and refuses the
  // first index past it.
  int32_t code = -1;
  for (int index = 0; zx_supported_locale_code_get(index, &code) == 0; ++index) {
    LocaleCatalogRow row;
    row.code = code;
    char iso[ISO_BUFFER_SIZE] = {0};
    ZxCall(session, zx_locale_iso_name_get_by_code, code, iso);
    row.iso = iso;
    char description[DESCRIPTION_BUFFER_SIZE] = {0};
    ZxCall(session, zx_locale_description_get_by_code, code, description);
    row.description = description;
    int32_t up = code;
    // Each step asks for the parent of the one before. If 10 has parent 20 and 20 has none, the
    // entries become 20 and -1, and the loop stops.
    for (int32_t& inherited : row.inherited) {
      if (up == -1) break;
      int parent = -1;
      ZxCheck(session, zx_aaaavb(up, &parent));
      inherited = up = parent;
    }
    rows.push_back(std::move(row));
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = static_cast<int>(i);
    // emplace keeps the first row when a key occurs twice.
    catalog->byIso_.emplace(rows[i].iso, at);
    catalog->byDescription_.emplace(rows[i].description, at);
    catalog->byCode_.emplace(rows[i].code, at);
  }
  for (LocaleCatalogRow& row : rows) {
    // Five characters means a form like "de-CH", whose first two give "de". Without a row for
    // that, language keeps its initial value.
    if (row.iso.size() != 5) continue;
    if (const LocaleCatalogRow* language = catalog->RowOfIso(row.iso.substr(0, 2))) row.language = language->code;
  }
  return catalog;
}

const LocaleCatalog& LocaleCatalog::Get() {
  static std::unique_ptr<LocaleCatalog> catalog;
  if (!catalog) {
    // Assigned only when Read succeeds, so after a throw the next call tries again.
    catalog = Read(KnowledgeBaseSession());
  }
  return *catalog;
}

int LocaleCatalog::IndexOfIso(const std::string& iso) const {
  const auto it = byIso_.find(iso);
  return it == byIso_.end() ? -1 : it->second;
}

const LocaleCatalogRow* LocaleCatalog::RowOfIso(const std::string& iso) const { return Find(rows_, byIso_, iso); }

const LocaleCatalogRow* LocaleCatalog::RowOfDescription(const std::string& description) const {
  return Find(rows_, byDescription_, description);
}

const LocaleCatalogRow* LocaleCatalog::RowOfCode(int32_t code) const { return Find(rows_, byCode_, code); }

// 0 means neither entry is set, 1 only the first, 2 both, 3 only the second.
unsigned LocaleCatalog::Level(const LocaleCatalogRow& row) {
  const bool first = row.inherited[0] != -1;
  const bool second = row.inherited[1] != -1;
  if (first) return second ? 2 : 1;
  return second ? 3 : 0;
}

}  // namespace TVPP
