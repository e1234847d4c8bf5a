// The part every locale object shares, and the catalogue look-ups of Locale.
#include "objectmodel/locale/ImplementLocale.h"

#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/locale/LocaleOwner.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ValidityMemo.h"
#include "tvpp/Locale.h"

namespace TVPP {

namespace {

// Construction resolves an ISO code to an engine locale code and a catalogue row index, and the
// later look-ups work from those two. Related locales are kept as ISO codes and turned into
// objects through the owner whenever they are needed. Construction, destruction and each
// editability check also call NoteEdit.
constexpr char SOURCE[] = "ImplementLocale";

}  // namespace

LocaleImp::LocaleImp(zx_session_info_* session, const std::string& iso, LocaleOwner* owner)
    : session_(session), iso_(iso), owner_(owner) {
  int code = -1;
  ZxCall(session_, zx_locale_code_get_by_iso_name, iso_.c_str(), &code);
  code_ = code;
  // A throw from here on leaves the object unbuilt, so the destructor and its NoteEdit do not run
  // for it.
  catalogRow_ = LocaleCatalog::Get().IndexOfIso(iso_);
  // Every locale the engine knows has a row; the check keeps a row index valid.
  if (catalogRow_ < 0) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LOCALE_NOT_SUPPORTED, iso_));
  // A locale coming changes what definitions see around them.
  NoteEdit();
}

LocaleImp::~LocaleImp() { NoteEdit(); }

const LocaleCatalogRow& LocaleImp::CatalogRow() const {
  // The constructor refuses a negative row, so the cast cannot wrap round to a huge index.
  return LocaleCatalog::Get().Rows()[static_cast<size_t>(catalogRow_)];
}

unsigned LocaleImp::Level() const { return LocaleCatalog::Level(CatalogRow()); }

void LocaleImp::RequireChangeCanReach(const LocaleChange&) const {}

void LocaleImp::PlanSave(LocaleSavePlan&, const std::vector<LocaleChange>&) {}

std::string LocaleImp::DatatypeNameHeld(const std::string&, const std::string&) { return ""; }

void LocaleImp::MakeCurrent() const { ZxCall(session_, zx_locale_set, code_); }

// Every write to a definition, a datatype or a locale passes here first.
void LocaleImp::RequireEditable(const char* source) const {
  // Noted before the check, so a refused edit counts as one too.
  NoteEdit();
  if (readOnly_) throw ExceptionConstraintViolatedImp(source, WithArgument(MSG_LOCALE_READ_ONLY, iso_));
}

void LocaleImp::ChildLocalesForUpdate() {
  languageChildIsoCodes_.clear();
  for (const LocaleCatalogRow& row : LocaleCatalog::Get().Rows()) {
    // The row's language is an engine code, not an ISO code: with code_ 7, only available rows
    // whose language is 7 pass.
    if (row.language != code_ || !owner_->IsAvailable(row.iso)) continue;
    // The object itself is not kept; the call makes sure the owner has one before the code is
    // listed.
    RequirePoolObject(owner_->LoadLocaleShallow(row.iso), SOURCE);
    languageChildIsoCodes_.push_back(row.iso);
  }
}

// Gives one object per code, in the order given and with duplicates repeated. Use the pointers at
// once, as activation may replace a shallow locale.
std::vector<LocaleImp*> LocaleImp::LocalesOf(const std::vector<std::string>& isos) const {
  std::vector<LocaleImp*> locales;
  locales.reserve(isos.size());
  for (const std::string& iso : isos) locales.push_back(RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE));
  return locales;
}

DefinitionType LocaleImp::DefinitionTypeFromHeader(const std::string& tableName) {
  return DefinitionTypeOfTable(tableName.c_str());
}

bool LocaleImp::IsTokenTable(const std::string& tableName) {
  // The match is exact, case included: "token" gives false.
  return tableName == "Token" || tableName == "Parse Substring";
}

// ---- catalogue look-ups of Locale ----

std::string Locale::DescriptionFromISO(const std::string& iso) {
  const LocaleCatalogRow* row = LocaleCatalog::Get().RowOfIso(iso);
  if (!row) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LOCALE_NOT_SUPPORTED, iso));
  return row->description;
}

std::string Locale::ISOFromDescription(const std::string& description) {
  const LocaleCatalogRow* row = LocaleCatalog::Get().RowOfDescription(description);
  if (!row) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LOCALE_NOT_SUPPORTED, description));
  return row->iso;
}

}  // namespace TVPP
