// Where the knowledge-base object gets its locale objects from.  The deep
// and the shallow locale put their factories here; until a kind exists,
// asking for one throws ExceptionConstraintViolated naming it.
#include <string>

#include "ImplementException.h"
#include "ImplementLocaleShallow.h"
#include "ImplementZem.h"
#include "Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementZem";

LocaleImp* NoDeepLocale(zx_session_info_*, const std::string&, zx_lock*, ZemImp*) {
  throw ExceptionConstraintViolatedImp(SOURCE, WithArgument(MSG_NOT_AVAILABLE, "deep locale"));
}

LocaleImp* ShallowLocale(zx_session_info_* session, const std::string& iso, ZemImp* owner) {
  return LocaleShallowImp::PoolNew(session, iso, owner);
}

LocaleFactories& InUse() {
  static LocaleFactories factories{NoDeepLocale, ShallowLocale};
  return factories;
}

}  // namespace

const LocaleFactories& ZemImp::Factories() { return InUse(); }

ZemImp::FactoryOverride::FactoryOverride(const LocaleFactories& factories) : previous_(InUse()) {
  InUse() = factories;
}

ZemImp::FactoryOverride::~FactoryOverride() { InUse() = previous_; }

}  // namespace TVPP
