// What a locale object asks of the object that owns it, the knowledge-base
// object: the other locale objects of its map and the ancestry of the
// locales its root holds.  The knowledge-base object sits above the locales
// (it makes them), so they see it only through this interface; ZemImp
// implements it.
#pragma once

#include <string>
#include <vector>

#include "tarvex82.h"

namespace TVPP {

class LocaleImp;

class LocaleOwner {
 public:
  virtual ~LocaleOwner() = default;

  // The deep locale of an ISO code the root holds: the active one, else a
  // new one made with the lock (null: the new locale makes its own).  Null
  // when the pool gives no memory.
  virtual LocaleImp* LoadLocaleDeep(const std::string& iso, zx_lock* lock) = 0;
  // The locale object of an ISO code the root holds, deep or shallow; a
  // shallow one is made when there is none (null when the pool gives no memory).
  virtual LocaleImp* LoadLocaleShallow(const std::string& iso) = 0;
  // The ISO code of the parent that the locale's own file names ("" when it
  // names none or the file is not found in an enciphered form).
  virtual std::string GetParentIsoFromFile(const std::string& iso) const = 0;
  // The locale's parent as the engine's loader takes it ("" for none).
  virtual const std::string& ParentIso(const std::string& iso) const = 0;
  // The ISO codes of the locales whose parent is the locale, in code order.
  virtual void GetChildLocaleIsoCodes(const LocaleImp* locale, std::vector<std::string>& out) const = 0;
  virtual void GetChildLocaleIsoCodes(const std::string& iso, std::vector<std::string>& out) const = 0;
  virtual bool IsAvailable(const std::string& iso) const = 0;
  virtual LocaleImp* LocaleIfLoaded(const std::string& iso) const = 0;
};

}  // namespace TVPP
