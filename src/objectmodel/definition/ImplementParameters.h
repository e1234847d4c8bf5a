// The small views definitions hand out: a default category with its
// likelihood, the parse-optimisation settings and the entity lists of gender
// and identification definitions.  None talks to the engine: each writes an
// accepted change straight through to its owner definition, and a change
// that it or its owner refuses leaves it as it was.
//
// CategoryLikelihoodImp, ParameterEntityTripleImp and ParameterEntityValuesImp
// live in the pool (made by their factories, ended by PoolDestroy);
// ParameterParseOptimizationImp is a plain value.
#pragma once

#include <string>
#include <vector>

#include "tvpp/Parameters.h"

namespace TVPP {

class DefinitionImp;
class ParameterEntityValuesImp;

class CategoryLikelihoodImp : public CategoryLikelihood {
 public:
  CategoryLikelihoodImp(const std::string& category, TVPP::Likelihood likelihood, unsigned index,
                        DefinitionImp* owner);
  // An empty pair: empty category, LIKELIHOOD_NONE.
  CategoryLikelihoodImp(unsigned index, DefinitionImp* owner);
  virtual ~CategoryLikelihoodImp();
  CategoryLikelihoodImp(const CategoryLikelihoodImp&) = default;
  CategoryLikelihoodImp& operator=(const CategoryLikelihoodImp&) = default;

  static CategoryLikelihoodImp* PoolNew(const std::string& category, TVPP::Likelihood likelihood, unsigned index,
                                        DefinitionImp* owner);
  static CategoryLikelihoodImp* PoolNewEmpty(unsigned index, DefinitionImp* owner);

  const std::string& Category() const override { return category_; }
  TVPP::Likelihood Likelihood() const override { return likelihood_; }
  // The owner's SetDefaultCategory (index, the new pair) first; kept only
  // when the owner took it.
  void Set(const std::string& category, TVPP::Likelihood likelihood) override;

  unsigned Index() const { return index_; }
  // The position in the owner's list, for the list's holder after the
  // owner's list was renumbered.
  void Index(unsigned index) { index_ = index; }

 private:
  std::string category_;
  TVPP::Likelihood likelihood_;
  unsigned index_;
  DefinitionImp* owner_;
};

// The settings of one parser use: resource limit level 0..5, scoring levels
// 5..10, input length level 0..2; index names the owner's pattern the
// settings belong to (0 for a parse definition's one setting).
class ParameterParseOptimizationImp : public ParameterParseOptimization {
 public:
  explicit ParameterParseOptimizationImp(DefinitionImp* owner = nullptr, unsigned index = 0,
                                         unsigned resourceLimit = DEFAULT_RESOURCE_LIMIT,
                                         unsigned levels = DEFAULT_LEVELS,
                                         unsigned inputLength = DEFAULT_INPUT_LENGTH);
  virtual ~ParameterParseOptimizationImp();
  ParameterParseOptimizationImp(const ParameterParseOptimizationImp&) = default;
  ParameterParseOptimizationImp& operator=(const ParameterParseOptimizationImp&) = default;

  // Each setter checks the value (ExceptionInvalidInput), hands the owner's
  // SetParseOptimization the settings with it, and keeps it only then.
  void ResourceLimit(unsigned level) override;
  unsigned ResourceLimit() const override { return resourceLimit_; }
  void Levels(unsigned levels) override;
  unsigned Levels() const override { return levels_; }
  void InputLength(unsigned level) override;
  unsigned InputLength() const override { return inputLength_; }

  unsigned Index() const { return index_; }
  DefinitionImp* Owner() const { return owner_; }
  // Points the settings at another owner's pattern (a null owner: none, so
  // the setters only keep their values); the values stay.
  void Bind(DefinitionImp* owner, unsigned index) {
    owner_ = owner;
    index_ = index;
  }

  // Level 0..5 <-> the engine's resource limit 2000, 2800, 7000, 10000,
  // 25000, 50000; anything else throws "Invalid value for optimization
  // resources".
  static int ResourceLimitToCore(unsigned level);
  static unsigned ResourceLimitFromCore(int limit);
  // 0, 1 and 2 unchanged (the engine's own values); anything else throws
  // "Invalid value for input length".
  static unsigned CheckedInputLength(unsigned level);

 private:
  // Hands the owner this object with one value changed, then keeps it.
  void Apply(unsigned ParameterParseOptimizationImp::*field, unsigned value);

  unsigned resourceLimit_;
  unsigned levels_;
  unsigned inputLength_;
  DefinitionImp* owner_;
  unsigned index_;
};

class ParameterEntityTripleImp : public ParameterEntityTriple {
 public:
  // An entity the owner definition has.
  ParameterEntityTripleImp(const std::string& name, const std::string& value, bool flag,
                           ParameterEntityValuesImp* owner);
  // A new, empty entry: the owner definition hears of it once it is Set.
  explicit ParameterEntityTripleImp(ParameterEntityValuesImp* owner);
  virtual ~ParameterEntityTripleImp();
  ParameterEntityTripleImp(const ParameterEntityTripleImp&) = delete;
  ParameterEntityTripleImp& operator=(const ParameterEntityTripleImp&) = delete;

  static ParameterEntityTripleImp* PoolNew(const std::string& name, const std::string& value, bool flag,
                                           ParameterEntityValuesImp* owner);
  static ParameterEntityTripleImp* PoolNewEmpty(ParameterEntityValuesImp* owner);

  const std::string& Name() const override { return name_; }
  const std::string& Value() const override { return value_; }
  bool Flag() const override { return flag_; }
  // "Duplicate name" when another entity of the owner definition has the new
  // name; a flag set here is cleared on the list's other entries; the whole
  // list is written to the definition, then a rename announced.
  void Set(const std::string& name, const std::string& value, bool flag) override;

  // False for an entry made by AddEntity and not Set since.
  bool IsSet() const { return set_; }

 private:
  friend class ParameterEntityValuesImp;

  std::string name_;
  std::string value_;
  bool flag_ = false;
  ParameterEntityValuesImp* owner_;
  bool set_;
};

// A gender or identification definition's entities, owned entries in order.
class ParameterEntityValuesImp : public ParameterEntityValues {
 public:
  explicit ParameterEntityValuesImp(DefinitionImp* owner);
  virtual ~ParameterEntityValuesImp();
  ParameterEntityValuesImp(const ParameterEntityValuesImp&) = delete;
  ParameterEntityValuesImp& operator=(const ParameterEntityValuesImp&) = delete;

  static ParameterEntityValuesImp* PoolNew(DefinitionImp* owner);
  // A new list for owner with a copy of every entry of source, in order;
  // null when the pool gives no memory.
  static ParameterEntityValuesImp* Copy(const ParameterEntityValuesImp* source, DefinitionImp* owner);

  const std::vector<ParameterEntityTriple*>& Entities() const override { return entities_; }
  // An empty entry at the end; nothing reaches the definition until it is Set.
  ParameterEntityTriple* AddEntity() override;
  // Takes the entry out and destroys it, writes the list and announces the
  // removal; an entry not in the list, or never Set, changes nothing in the
  // definition.
  void RemoveEntity(ParameterEntityTriple* entity) override;

  // The list a definition fills with the entries it has (ParameterEntityTripleImp::PoolNew).
  std::vector<ParameterEntityTriple*>& EntriesToFill() { return entities_; }
  DefinitionImp* Owner() const { return owner_; }

 private:
  friend class ParameterEntityTripleImp;

  void RequireEditable() const;
  void Set(ParameterEntityTripleImp& entry, const std::string& name, const std::string& value, bool flag);
  // RemoveAllEntities, then AddEntity for every entry that has been Set.
  void WriteToOwner() const;

  std::vector<ParameterEntityTriple*> entities_;
  DefinitionImp* owner_;
};

}  // namespace TVPP
