// Small views that definitions hand out: a default category with its
// likelihood, parse-optimisation settings, entity triples and their lists.
// Every change is written straight back to the owning definition.
#ifndef TVPP_PARAMETERS_H
#define TVPP_PARAMETERS_H

#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"

namespace TVPP {

class TVPP_API CategoryLikelihood {
 public:
  CategoryLikelihood() = default;
  CategoryLikelihood(const CategoryLikelihood&) = default;
  CategoryLikelihood& operator=(const CategoryLikelihood&) = default;

  virtual const std::string& Category() const = 0;
  virtual TVPP::Likelihood Likelihood() const = 0;
  virtual void Set(const std::string& category, TVPP::Likelihood likelihood) = 0;

 protected:
  ~CategoryLikelihood() = default;
};

class TVPP_API ParameterParseOptimization {
 public:
  static constexpr unsigned DEFAULT_LEVELS = 6;
  static constexpr unsigned MIN_LEVELS = 5;
  static constexpr unsigned MAX_LEVELS = 10;
  static constexpr unsigned DEFAULT_RESOURCE_LIMIT = 1;  // a level 0..5
  static constexpr unsigned DEFAULT_INPUT_LENGTH = 2;    // a level 0..2

  ParameterParseOptimization() = default;
  ParameterParseOptimization(const ParameterParseOptimization&) = default;
  ParameterParseOptimization& operator=(const ParameterParseOptimization&) = default;

  virtual void ResourceLimit(unsigned level) = 0;
  virtual unsigned ResourceLimit() const = 0;
  virtual void Levels(unsigned levels) = 0;
  virtual unsigned Levels() const = 0;
  virtual void InputLength(unsigned level) = 0;
  virtual unsigned InputLength() const = 0;

 protected:
  ~ParameterParseOptimization() = default;
};

class TVPP_API ParameterEntityTriple {
 public:
  ParameterEntityTriple() = default;
  ParameterEntityTriple(const ParameterEntityTriple&) = default;
  ParameterEntityTriple& operator=(const ParameterEntityTriple&) = default;

  virtual const std::string& Name() const = 0;
  virtual const std::string& Value() const = 0;
  virtual bool Flag() const = 0;
  virtual void Set(const std::string& name, const std::string& value, bool flag) = 0;

 protected:
  ~ParameterEntityTriple() = default;
};

class TVPP_API ParameterEntityValues {
 public:
  ParameterEntityValues() = default;
  ParameterEntityValues(const ParameterEntityValues&) = default;
  ParameterEntityValues& operator=(const ParameterEntityValues&) = default;

  virtual const std::vector<ParameterEntityTriple*>& Entities() const = 0;
  virtual ParameterEntityTriple* AddEntity() = 0;
  // Ends the entry.  In the owner's diagram only the boxes that name the
  // entity are ended (categorization regexlibs of that gender value;
  // known-entity schemes and patterns of that identification value); the
  // other boxes, and the other entries, stay.
  virtual void RemoveEntity(ParameterEntityTriple* entity) = 0;

 protected:
  ~ParameterEntityValues() = default;
};

}  // namespace TVPP

#endif
