// Single steps of the definition diagrams: the scoring of a gender or
// identification definition's entities and of a language or locale guess,
// the token order of a gender definition, and the switch that upper-cases a
// token before its normalization.
#ifndef TVPP_NODESCORING_H
#define TVPP_NODESCORING_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"

namespace TVPP {

class TVPP_API NodeEntityScoring : public virtual Node {
 public:
  NodeEntityScoring() = default;
  NodeEntityScoring(const NodeEntityScoring&) = default;
  NodeEntityScoring& operator=(const NodeEntityScoring&) = default;

  // Runs the definition up to this box; the caller owns the result.
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeEntityScoring() = default;
};

class TVPP_API NodeGuessScoring : public virtual Node {
 public:
  NodeGuessScoring() = default;
  NodeGuessScoring(const NodeGuessScoring&) = default;
  NodeGuessScoring& operator=(const NodeGuessScoring&) = default;

  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeGuessScoring() = default;
};

class TVPP_API NodeGenderTokenOrder : public virtual Node {
 public:
  NodeGenderTokenOrder() = default;
  NodeGenderTokenOrder(const NodeGenderTokenOrder&) = default;
  NodeGenderTokenOrder& operator=(const NodeGenderTokenOrder&) = default;

  // Per token, written to and read from the definition each time.
  virtual void TokenStopFlag(const std::string& token, bool stop) = 0;
  virtual bool TokenStopFlag(const std::string& token) const = 0;
  // Token names in the order the definition weighs them.  Setting it may
  // rebuild the definition's diagram: this box is then ended.
  virtual void TokenOrder(const std::vector<std::string>& order) = 0;
  virtual const std::vector<std::string>& TokenOrder() const = 0;
  // Nothing to show: always null.
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeGenderTokenOrder() = default;
};

class TVPP_API NodeNormalizationUppercase : public virtual Node {
 public:
  NodeNormalizationUppercase() = default;
  NodeNormalizationUppercase(const NodeNormalizationUppercase&) = default;
  NodeNormalizationUppercase& operator=(const NodeNormalizationUppercase&) = default;

  // Whether the token is upper-cased before it is normalized.
  virtual void AutomaticUppercasing(bool on) = 0;
  virtual bool AutomaticUppercasing() const = 0;
  virtual Output* Run(const std::map<std::string, std::string>& input) = 0;
  virtual Output* Run(const std::string& input) = 0;

 protected:
  ~NodeNormalizationUppercase() = default;
};

}  // namespace TVPP

#endif
