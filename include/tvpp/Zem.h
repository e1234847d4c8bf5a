// The knowledge-base object: the one object of the process through which a
// host reaches locales, datatypes and definitions.  Obtain it with ObtainZem
// and give it back with ReleaseZem; never delete it.
#ifndef TVPP_ZEM_H
#define TVPP_ZEM_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Records.h"

namespace TVPP {

class Locale;
class Datatype;
class Definition;

class TVPP_API Zem {
 public:
  Zem() = default;
  Zem(const Zem&) = default;
  Zem& operator=(const Zem&) = default;

  // Sets the knowledge-base root; every locale object is destroyed.
  virtual void Path(const std::string& root) = 0;
  virtual Locale* ActivateLocale(const std::string& iso) = 0;
  virtual void LoadedLocales(std::vector<Locale*>& out) const = 0;
  virtual void AvailableLocales(std::vector<LocaleDescription>& out, bool countryOnly) const = 0;
  virtual bool MustConvertOnSave() const = 0;
  virtual void Save() = 0;
  virtual bool LocaleLockedByOther(const std::string& root, const std::string& iso, int& code,
                                   std::string& message) const = 0;
  virtual void AvailableLocalesFromPath(const std::string& root, std::vector<LocaleDescription>& out,
                                        bool countryOnly) const = 0;
  // Writes datatypes and definitions with everything they use into folder;
  // libraries receives the library files copied, log per ISO code and
  // DefinitionType (datatypes under DEFINITION_NONE) the names written.
  virtual void Export(const std::string& folder, const std::vector<Datatype*>& datatypes,
                      const std::vector<Definition*>& definitions,
                      std::map<std::string, LibraryType>& libraries,
                      std::map<std::string, std::map<DefinitionType, std::vector<std::string>>>& log)
      const = 0;
  // Reads an export folder into the target locales; renames receives each
  // library's name in the knowledge base.
  virtual void Import(const std::string& folder, const std::map<std::string, LibraryType>& libraries,
                      const std::vector<std::string>& targets, const std::string& prefix,
                      const std::string& suffix, std::map<std::string, std::string>& renames,
                      std::vector<ImportLogLocale>& log) = 0;
  virtual void UsageOfLibrary(const std::string& file, const std::string& iso, bool flag,
                              std::vector<UserOfFileLoaded>& loaded,
                              std::vector<UserOfFileNotLoaded>& notLoaded) = 0;
  virtual bool LibraryIsLoaded(const std::string& file) const = 0;

 protected:
  // Only ReleaseZem destroys the knowledge-base object.
  virtual ~Zem();
};

}  // namespace TVPP

// The knowledge-base object, created on the first call (null when no memory
// could be had for it).
TVPP_API TVPP::Zem* ObtainZem();
// Destroys the knowledge-base object with every locale object and frees the
// object pool: every pointer handed out before is dead afterwards.
TVPP_API void ReleaseZem();

#endif
