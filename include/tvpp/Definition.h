// A definition of a locale, shown as a diagram of boxes (nodes and groups)
// with notes.  Each of the ten kinds has its own interface, deriving
// virtually from Definition, so that an object has one Definition part
// whichever way it is reached; convert across kinds with dynamic_cast.
// Owned by its locale; remove it through the locale, never delete it.
#ifndef TVPP_DEFINITION_H
#define TVPP_DEFINITION_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Records.h"

namespace TVPP {

class Node;
class Note;
class Output;
class OutputNodeGuessScoring;
class OutputNodeSubstitution;
class OutputNodeTokenMappings;

class TVPP_API Definition {
 public:
  Definition() = default;
  Definition(const Definition&) = default;
  Definition& operator=(const Definition&) = default;

  virtual void Name(const std::string& name) = 0;
  virtual const std::string& Name() const = 0;
  virtual const DefinitionType& Type() const = 0;
  virtual const std::string& Datatype() const = 0;
  virtual bool CanTakeParsed() const = 0;
  virtual bool CanBeRemoved() const = 0;
  virtual bool Editable() const = 0;
  // The top-level boxes of the diagram, in diagram order.
  virtual const std::vector<Node*>& Nodes() const = 0;
  virtual const std::vector<Note*>& Notes() const = 0;
  // False with a reason in why when a box is not valid; never throws.
  virtual bool Valid(std::string& why) const = 0;
  virtual Note* AddNote() = 0;
  virtual void RemoveNote(Note* note) = 0;
  virtual Node* LastNode() const = 0;
  // Builds the diagram anew in its default arrangement: every box and note
  // is ended and made again (colours, comments and notes kept), so no Node*
  // of the old diagram stays good.
  virtual void ArrangeNodesDefault() = 0;
  virtual bool& Dirty() = 0;
  virtual bool LegacyVersion() const = 0;

 protected:
  ~Definition() = default;
};

// A parse definition: splits a string into the tokens of its datatype.
class TVPP_API DefinitionParse : public virtual Definition {
 public:
  DefinitionParse() = default;
  DefinitionParse(const DefinitionParse&) = default;
  DefinitionParse& operator=(const DefinitionParse&) = default;

  // The categories of its grammars and vocabularies, sorted by abbreviation;
  // the first description of an abbreviation wins.
  virtual void AllCategories(std::vector<AbbrevDesc>& out) const = 0;
  // The token mappings of a parse of input, which the caller owns.
  virtual OutputNodeTokenMappings* OutputOfDefinition(const std::string& input) = 0;

 protected:
  ~DefinitionParse() = default;
};

// A match definition: match codes of a string or of parsed input, per token
// and sensitivity.
class TVPP_API DefinitionMatch : public virtual Definition {
 public:
  DefinitionMatch() = default;
  DefinitionMatch(const DefinitionMatch&) = default;
  DefinitionMatch& operator=(const DefinitionMatch&) = default;

  // Whether it takes parsed input (a map from token name to value).
  virtual bool ParsedInputAllowed() const = 0;
  // The match code of input, or of parsed input (token name -> value), at
  // a sensitivity (50 to 95; lower runs as 50), which the caller owns.
  virtual OutputNodeSubstitution* OutputOfDefinition(const std::string& input, int sensitivity) = 0;
  virtual OutputNodeSubstitution* OutputOfDefinition(const std::map<std::string, std::string>& input,
                                                     int sensitivity) = 0;

 protected:
  ~DefinitionMatch() = default;
};

// A standardization definition: the tokens of a string, each processed,
// joined into the standard form.
class TVPP_API DefinitionStandardization : public virtual Definition {
 public:
  DefinitionStandardization() = default;
  DefinitionStandardization(const DefinitionStandardization&) = default;
  DefinitionStandardization& operator=(const DefinitionStandardization&) = default;

  // Whether it takes parsed input (a map from token name to value).
  virtual bool ParsedInputAllowed() const = 0;
  // The standard form of input, or of parsed input (token name -> value),
  // which the caller owns; Changed is always true.
  virtual OutputNodeSubstitution* OutputOfDefinition(const std::string& input) = 0;
  virtual OutputNodeSubstitution* OutputOfDefinition(const std::map<std::string, std::string>& input) = 0;

 protected:
  ~DefinitionStandardization() = default;
};

// A gender analysis: which of its entities (gender values) a name stands for.
class TVPP_API DefinitionGender : public virtual Definition {
 public:
  DefinitionGender() = default;
  DefinitionGender(const DefinitionGender&) = default;
  DefinitionGender& operator=(const DefinitionGender&) = default;

  // Its entities in order, as value and description.
  virtual void AllEntities(std::vector<AbbrevDesc>& out) const = 0;
  // The categories of the vocabularies its token groups show, added to out.
  virtual void AllCategories(std::vector<AbbrevDesc>& out) const = 0;
  // Whether it takes parsed input (a map from token name to value).
  virtual bool ParsedInputAllowed() const = 0;
  // The entity scoring of input, or of input already parsed into the
  // definition's tokens (token name to value): the votes of every gender
  // value and the winning value; the caller owns it (null from a parsed
  // run that has nothing to show).
  virtual Output* OutputOfDefinition(const std::string& input) = 0;
  virtual Output* OutputOfDefinition(const std::map<std::string, std::string>& input) = 0;

 protected:
  ~DefinitionGender() = default;
};

// An identification: which of its entity values a string holds.
class TVPP_API DefinitionIdentification : public virtual Definition {
 public:
  DefinitionIdentification() = default;
  DefinitionIdentification(const DefinitionIdentification&) = default;
  DefinitionIdentification& operator=(const DefinitionIdentification&) = default;

  // The entity scoring of input (the scores and the answer), which the
  // caller owns.
  virtual Output* OutputOfDefinition(const std::string& input) = 0;
  // The categories of its grammars and vocabularies, sorted by abbreviation;
  // the first description of an abbreviation wins.
  virtual void AllCategories(std::vector<AbbrevDesc>& out) const = 0;
  // Its entity values as {value, description}, in the definition's order.
  virtual void AllEntities(std::vector<AbbrevDesc>& out) const = 0;

 protected:
  ~DefinitionIdentification() = default;
};

// An extraction definition: pulls the tokens of its datatype out of free
// text.
class TVPP_API DefinitionExtraction : public virtual Definition {
 public:
  DefinitionExtraction() = default;
  DefinitionExtraction(const DefinitionExtraction&) = default;
  DefinitionExtraction& operator=(const DefinitionExtraction&) = default;

  // The tokens extracted from input, which the caller owns.
  virtual OutputNodeTokenMappings* OutputOfDefinition(const std::string& input) = 0;
  // The categories of its grammars and vocabularies, sorted by abbreviation;
  // the first description of an abbreviation wins.
  virtual void AllCategories(std::vector<AbbrevDesc>& out) const = 0;

 protected:
  ~DefinitionExtraction() = default;
};

// A pattern analysis: an input's pattern by one regular-expression library.
class TVPP_API DefinitionAnalysis : public virtual Definition {
 public:
  DefinitionAnalysis() = default;
  DefinitionAnalysis(const DefinitionAnalysis&) = default;
  DefinitionAnalysis& operator=(const DefinitionAnalysis&) = default;

  // The pattern of input (the regexlib box's result), which the caller owns.
  virtual OutputNodeSubstitution* OutputOfDefinition(const std::string& input) = 0;

 protected:
  ~DefinitionAnalysis() = default;
};

// A case definition: changes the case of a text, stage by stage.
class TVPP_API DefinitionCase : public virtual Definition {
 public:
  DefinitionCase() = default;
  DefinitionCase(const DefinitionCase&) = default;
  DefinitionCase& operator=(const DefinitionCase&) = default;

  // The text after the last stage (the postprocessing box's result), which
  // the caller owns.
  virtual OutputNodeSubstitution* OutputOfDefinition(const std::string& input) = 0;

 protected:
  ~DefinitionCase() = default;
};

// A language-guess definition: scores how well a text fits one language.
class TVPP_API DefinitionGuessLanguage : public virtual Definition {
 public:
  DefinitionGuessLanguage() = default;
  DefinitionGuessLanguage(const DefinitionGuessLanguage&) = default;
  DefinitionGuessLanguage& operator=(const DefinitionGuessLanguage&) = default;

  // The score of input (the guess-score box's result), which the caller owns.
  virtual OutputNodeGuessScoring* OutputOfDefinition(const std::string& input) = 0;

 protected:
  ~DefinitionGuessLanguage() = default;
};

// A locale-guess definition: scores how well a text fits its own locale.
class TVPP_API DefinitionGuessLocale : public virtual Definition {
 public:
  DefinitionGuessLocale() = default;
  DefinitionGuessLocale(const DefinitionGuessLocale&) = default;
  DefinitionGuessLocale& operator=(const DefinitionGuessLocale&) = default;

  // The categories of its pattern grammars and vocabularies, sorted by
  // abbreviation; the first description of an abbreviation wins.
  virtual void AllCategories(std::vector<AbbrevDesc>& out) const = 0;
  // The overall score of input for the definition's locale (the scoring
  // box's result), which the caller owns.
  virtual OutputNodeGuessScoring* OutputOfDefinition(const std::string& input) = 0;

 protected:
  ~DefinitionGuessLocale() = default;
};

}  // namespace TVPP

#endif
