// The kinds with a word-analysis stage (parse, identification, extraction,
// locale guess) read and write its vocabularies, fuzzy lookup,
// categorization regexlibs and default categories alike: through the shared
// bindings over the kind's own engine calls, which the kind names in
// Self::WORD_ANALYSIS.
#pragma once

#include <string>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"

namespace TVPP {

// The members are references, so the call tables a kind lists here must outlive every object of
// that kind. Tables with static storage meet this.
struct WordAnalysisCalls {
  const VocabListCalls& vocabularies;
  const FuzzyCalls& fuzzy;
  const CategorizationListCalls& categorization;
  const DefaultCategoryCalls& defaultCategories;
};

// Self is the concrete kind deriving from this template. It is still incomplete while this base is
// being instantiated, which is no obstacle here because Self::WORD_ANALYSIS is named only inside
// member bodies, and those are instantiated later. A kind that lacks the constant fails at compile
// time. Base depends on the template arguments, so inherited members must be reached through
// this->.
template <class Self, class Interface>
class WordAnalysisKind : public KindTemplate<Self, Interface> {
  using Base = KindTemplate<Self, Interface>;

 public:
  using Base::Base;

  // The leading string is ignored here and in the other vocabulary members: whatever the caller
  // passes, the same list is addressed, and only k selects the entry.
  void GetVocab(const std::string&, unsigned k, std::string& name, bool& stop) const override {
    binding::GetVocab(this->Reading(), Self::WORD_ANALYSIS.vocabularies, k, name, stop);
  }
  // Replacing a named vocabulary brings the categories up to date.
  void SetVocab(const std::string&, unsigned k, const std::string& name, bool stop) override {
    // UpdateCategories runs only when the binding answers true. This refresh is made on the object
    // itself, so SetVocab is not const, unlike the other setters here.
    if (binding::SetVocab(this->Writing(), Self::WORD_ANALYSIS.vocabularies, k, name, stop)) this->UpdateCategories();
  }
  // Hands back the binding's own result, and does not call UpdateCategories as SetVocab does.
  unsigned AddVocab(const std::string&, const std::string& name, bool stop) const override {
    return binding::AddVocab(this->Writing(), Self::WORD_ANALYSIS.vocabularies, name, stop);
  }
  void RemoveAllVocabs(const std::string&) const override {
    binding::RemoveAllVocabs(this->Writing(), Self::WORD_ANALYSIS.vocabularies);
  }
  // One setting a definition: k is not used.
  bool GetFuzzy(const std::string&, unsigned, int* threshold) const override {
    // The threshold pointer goes to the binding as received, with no check here, and the bool is
    // the binding's answer.
    return binding::GetFuzzy(this->Reading(), Self::WORD_ANALYSIS.fuzzy, threshold);
  }
  void SetFuzzy(const std::string&, unsigned, bool enabled, int threshold) const override {
    binding::SetFuzzy(this->Writing(), Self::WORD_ANALYSIS.fuzzy, enabled, threshold);
  }

  void GetCategorizationRegexlib(const std::string&, unsigned k, std::string& name, std::string& category,
                                 Likelihood& likelihood) const override {
    binding::GetCategorization(this->Reading(), Self::WORD_ANALYSIS.categorization, k, name, category, likelihood);
  }
  void SetCategorizationRegexlib(const std::string&, unsigned k, const std::string& name, const std::string& category,
                                 Likelihood likelihood) const override {
    binding::SetCategorization(this->Writing(), Self::WORD_ANALYSIS.categorization, k, name, category, likelihood);
  }
  unsigned AddCategorizationRegexlib(const std::string&, const std::string& name, const std::string& category,
                                     Likelihood likelihood) const override {
    return binding::AddCategorization(this->Writing(), Self::WORD_ANALYSIS.categorization, name, category,
                                      likelihood);
  }
  void RemoveAllCategorizationRegexlibs(const std::string&) const override {
    binding::RemoveAllCategorizations(this->Writing(), Self::WORD_ANALYSIS.categorization);
  }

  CategoryLikelihoodImp* GetDefaultCategory(unsigned k) const override {
    // The binding is given the concrete kind as a mutable pointer, while this getter is const. The
    // static_cast goes down to Self, which holds because Self derives from this template, and the
    // const_cast then drops the const.
    return binding::GetDefaultCategory(this->Reading(), Self::WORD_ANALYSIS.defaultCategories, k,
                                       const_cast<Self*>(static_cast<const Self*>(this)));
  }
  // The entry pointer is passed on unchecked, so the binding decides how a null is treated.
  void SetDefaultCategory(unsigned k, const CategoryLikelihoodImp* entry) const override {
    binding::SetDefaultCategory(this->Writing(), Self::WORD_ANALYSIS.defaultCategories, k, entry);
  }
  unsigned AddDefaultCategory() const override {
    return binding::AddDefaultCategory(this->Writing(), Self::WORD_ANALYSIS.defaultCategories);
  }
  void RemoveDefaultCategory(unsigned k) const override {
    binding::RemoveDefaultCategory(this->Writing(), Self::WORD_ANALYSIS.defaultCategories, k);
  }
  void RemoveAllDefaultCategories() const override {
    binding::RemoveAllDefaultCategories(this->Writing(), Self::WORD_ANALYSIS.defaultCategories);
  }
};

}  // namespace TVPP
