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

  // Sets the knowledge-base root, an existing folder (else
  // ExceptionInvalidInput naming it, and nothing changes), and lists the
  // locales whose files it holds.  Every locale object is destroyed first,
  // saved or not: pointers handed out before are dead afterwards.  A
  // relative root is read from the current folder once, here: a later
  // change of the current folder leaves the object on the same knowledge
  // base (as do the roots given to the calls below).
  virtual void Path(const std::string& root) = 0;
  // The locale loaded for editing (read-only when another holder has its
  // lock), with its parents; the same object while it stays active.
  virtual Locale* ActivateLocale(const std::string& iso) = 0;
  // The active locales, by ISO code.
  virtual void LoadedLocales(std::vector<Locale*>& out) const = 0;
  // The root's locales by ISO code, with their descriptions and lock state;
  // countryOnly leaves out catalogue roots and language locales.  Each lock
  // state comes from a probe (below).
  virtual void AvailableLocales(std::vector<LocaleDescription>& out, bool countryOnly) const = 0;
  virtual bool MustConvertOnSave() const = 0;
  // Writes every loaded locale and every locale file a change must reach,
  // or none.  An invalid definition anywhere throws ExceptionSingle "At
  // least one locale is not valid".  Every file is checked before the first
  // write; when one cannot be written (a read-only locale a change must
  // reach, a file another holder has locked, a folder that takes no writes)
  // it throws ExceptionMultiple "Locales could not be saved; nothing was
  // written" with one line "<ISO>: <reason>" per locale.  A write that still
  // fails puts every file back and throws its failure.  Either way the
  // changes stay pending for the next Save.
  virtual void Save() = 0;
  // Whether another holder (another process, or another session) has the
  // lock of the locale's file under root.  The probe takes the lock and
  // drops it at once: for that moment another process asking for it is
  // refused.  When locked, code is the engine's status (-802 for a live
  // holder; a missing file reads as locked with its not-found status) and
  // message "TV error <code>: <engine text>".  A lock held by this object's
  // own locales reads as free.  The object's root is put back afterwards,
  // also when the call throws; with no root yet, root stays set.
  virtual bool LocaleLockedByOther(const std::string& root, const std::string& iso, int& code,
                                   std::string& message) const = 0;
  // AvailableLocales for the locales under another root, with the root put
  // back as LocaleLockedByOther does; the object's own locales stay as they are.
  virtual void AvailableLocalesFromPath(const std::string& root, std::vector<LocaleDescription>& out,
                                        bool countryOnly) const = 0;
  // Writes datatypes and definitions with everything they use into folder;
  // libraries receives the library files copied, log per ISO code and
  // DefinitionType (datatypes under DEFINITION_NONE) the names written.
  // Nothing in folder is replaced: a file already there, a missing library
  // or an invalid definition refuses the export before the first write, and
  // a later failure removes what the call wrote (both maps left empty).
  virtual void Export(const std::string& folder, const std::vector<Datatype*>& datatypes,
                      const std::vector<Definition*>& definitions,
                      std::map<std::string, LibraryType>& libraries,
                      std::map<std::string, std::map<DefinitionType, std::vector<std::string>>>& log)
      const = 0;
  // Reads an export folder into the target locales (ISO codes of the root;
  // one it does not hold throws "Locale not supported" before anything
  // happens).  Each library of libraries (name -> type, as Export gave
  // them) is copied into its subfolder, under its own name when that is
  // free, else as prefix + base + "(2)" + suffix + source extension, then
  // "(3)", ..., with the object name inside changed the same way; renames
  // receives name -> name in the knowledge base (added to, not emptied).
  // A library name, or a name built from it, that is not a bare file name
  // throws ExceptionInvalidInput "Not a bare file name: <name>" before
  // anything is copied; nothing in the knowledge base is ever replaced.
  // A target loaded read-only, or without its file in the folder, is
  // skipped and logged; the others are merged, language locales before
  // their countries, each appending its record to log: a datatype or
  // definition whose name the locale holds is renamed (prefix + name +
  // suffix, then " (2)", ...) and every reference to it follows.  Libraries
  // are copied only when some target is merged, and removed again when the
  // import fails before any merge reached the engine.  A merge makes every
  // datatype and definition object of its locale anew: pointers to them
  // handed out before are dead.
  virtual void Import(const std::string& folder, const std::map<std::string, LibraryType>& libraries,
                      const std::vector<std::string>& targets, const std::string& prefix,
                      const std::string& suffix, std::map<std::string, std::string>& renames,
                      std::vector<ImportLogLocale>& log) = 0;
  // Who uses a library file, in the locale and the locales below it.
  virtual void UsageOfLibrary(const std::string& file, const std::string& iso, bool flag,
                              std::vector<UserOfFileLoaded>& loaded,
                              std::vector<UserOfFileNotLoaded>& notLoaded) = 0;
  // Whether the engine has a library or locale of that file name loaded.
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
