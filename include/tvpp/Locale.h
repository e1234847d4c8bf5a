// A locale of the knowledge base, activated for editing: its datatypes, its
// definitions by kind and datatype, and its place in the locale hierarchy.
// Owned by the knowledge-base object; never delete it.
#ifndef TVPP_LOCALE_H
#define TVPP_LOCALE_H

#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Exception.h"

namespace TVPP {

class Datatype;
class Definition;

class TVPP_API Locale {
 public:
  Locale() = default;
  Locale(const Locale&) = default;
  Locale& operator=(const Locale&) = default;

  virtual const std::vector<Datatype*>& Datatypes() const = 0;
  // Valid until the next call.
  virtual const std::vector<Definition*>& Definitions(const std::string& datatype,
                                                      DefinitionType type) = 0;
  virtual const std::string& ISO() const = 0;
  virtual Locale* Parent() const = 0;
  virtual const std::vector<std::string>& IsoChain() const = 0;
  // 0 root, 1 language locale, 2 country locale, 3 second inherited code only.
  virtual unsigned Level() const = 0;
  virtual Definition* CreateDefinition(DefinitionType type, const std::string& name,
                                       const std::string& datatype) = 0;
  virtual Datatype* AddDatatype(const std::string& name) = 0;
  virtual void RemoveDefinition(DefinitionType type, const std::string& name) = 0;
  virtual void RemoveDatatype(const std::string& name) = 0;
  virtual Definition* CopyDefinition(Definition* source, const std::string& prefix,
                                     const std::string& suffix) = 0;
  virtual Datatype* CopyDatatype(Datatype* source, const std::string& prefix,
                                 const std::string& suffix) = 0;
  virtual Datatype* DeepCopyDefinition(Datatype* datatype, const std::vector<Definition*>& definitions,
                                       const std::string& prefix, const std::string& suffix) = 0;
  virtual bool DefinitionExists(const std::string& name, DefinitionType type) const = 0;
  virtual bool DatatypeExists(const std::string& name) const = 0;
  virtual bool ReadOnly() const = 0;
  virtual const ExceptionMultiple& LoadErrors() const = 0;
  virtual bool& Dirty() = 0;

  // The built-in locale catalogue, looked up by whole, case-sensitive text;
  // an unknown argument throws ExceptionInvalidInput "Locale not supported"
  // naming it.  Usable before ObtainZem.
  static std::string DescriptionFromISO(const std::string& iso);
  static std::string ISOFromDescription(const std::string& description);

 protected:
  ~Locale() = default;
};

}  // namespace TVPP

#endif
