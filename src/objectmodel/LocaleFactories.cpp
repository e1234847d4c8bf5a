// Where the knowledge-base object gets its locale objects from: the deep
// and the shallow locale put their factories here.
#include <string>

#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/zem/ImplementZem.h"

namespace TVPP {

namespace {

LocaleImp* DeepLocale(zx_session_info_* session, const std::string& iso, zx_lock* lock, ZemImp* owner) {
  return LocaleDeepImp::PoolNew(session, iso, lock, owner);
}

LocaleImp* ShallowLocale(zx_session_info_* session, const std::string& iso, ZemImp* owner) {
  return LocaleShallowImp::PoolNew(session, iso, owner);
}

LocaleFactories& InUse() {
  static LocaleFactories factories{DeepLocale, ShallowLocale};
  return factories;
}

}  // namespace

const LocaleFactories& ZemImp::Factories() { return InUse(); }

ZemImp::FactoryOverride::FactoryOverride(const LocaleFactories& factories) : previous_(InUse()) {
  InUse() = factories;
}

ZemImp::FactoryOverride::~FactoryOverride() { InUse() = previous_; }

}  // namespace TVPP
