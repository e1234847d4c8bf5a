// A datatype of a locale with its ordered tokens.  Owned by their locale and
// datatype; remove them through their owner, never delete them.
#ifndef TVPP_DATATYPE_H
#define TVPP_DATATYPE_H

#include <string>
#include <vector>

#include "tvpp/Api.h"

namespace TVPP {

class TVPP_API Token {
 public:
  Token() = default;
  Token(const Token&) = default;
  Token& operator=(const Token&) = default;

  virtual void Name(const std::string& name) = 0;
  virtual const std::string& Name() const = 0;
  virtual bool CanBeRemoved() const = 0;

 protected:
  ~Token() = default;
};

class TVPP_API Datatype {
 public:
  Datatype() = default;
  Datatype(const Datatype&) = default;
  Datatype& operator=(const Datatype&) = default;

  virtual void Name(const std::string& name) = 0;
  virtual const std::string& Name() const = 0;
  virtual void Example(const std::string& example) = 0;
  virtual const std::string& Example() const = 0;
  virtual std::string& Comment() = 0;
  virtual bool CanBeRemoved() const = 0;
  virtual bool Editable() const = 0;
  virtual const std::vector<Token*>& Tokens() const = 0;
  virtual Token* AddToken() = 0;
  virtual void RemoveToken(Token* token) = 0;
  virtual bool& Dirty() = 0;

 protected:
  ~Datatype() = default;
};

}  // namespace TVPP

#endif
