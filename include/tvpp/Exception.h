// The exceptions of the object model.  Every failure reaches the host as one
// of these, thrown by value; catch by reference to any base:
//
//   std::exception
//     Exception
//       ExceptionSingle              one message
//         ExceptionInvalidInput      a bad argument
//         ExceptionConstraintViolated  not allowed for this object's kind or state
//         ExceptionUsedByOther       the object is still used (User says by whom)
//       ExceptionMultiple            the engine's error list, one line per error
//
// An engine failure reads "TV error <status>: <engine text>"; every other
// failure "Error: <fixed text>", with ": <argument>" where one is named.
#ifndef TVPP_EXCEPTION_H
#define TVPP_EXCEPTION_H

#include <exception>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Records.h"

namespace TVPP {

class TVPP_API Exception : public std::exception {
 public:
  Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;
  const char* what() const noexcept override = 0;
};

class TVPP_API ExceptionSingle : public Exception {
 public:
  ExceptionSingle() = default;
  ExceptionSingle(const ExceptionSingle&) = default;
  ExceptionSingle& operator=(const ExceptionSingle&) = default;
  ~ExceptionSingle() override;
  virtual const std::string& Message() const = 0;
};

class TVPP_API ExceptionMultiple : public Exception {
 public:
  ExceptionMultiple() = default;
  ExceptionMultiple(const ExceptionMultiple&) = default;
  ExceptionMultiple& operator=(const ExceptionMultiple&) = default;
  ~ExceptionMultiple() override;
  virtual const std::string& Message() const = 0;
  // One line per engine error: "[<code>] <text>".
  virtual const std::vector<std::string>& Errors() const = 0;
};

class TVPP_API ExceptionInvalidInput : public ExceptionSingle {
 public:
  ExceptionInvalidInput() = default;
  ExceptionInvalidInput(const ExceptionInvalidInput&) = default;
  ExceptionInvalidInput& operator=(const ExceptionInvalidInput&) = default;
  ~ExceptionInvalidInput() override;
};

class TVPP_API ExceptionConstraintViolated : public ExceptionSingle {
 public:
  ExceptionConstraintViolated() = default;
  ExceptionConstraintViolated(const ExceptionConstraintViolated&) = default;
  ExceptionConstraintViolated& operator=(const ExceptionConstraintViolated&) = default;
  ~ExceptionConstraintViolated() override;
};

class TVPP_API ExceptionUsedByOther : public ExceptionSingle {
 public:
  ExceptionUsedByOther() = default;
  ExceptionUsedByOther(const ExceptionUsedByOther&) = default;
  ExceptionUsedByOther& operator=(const ExceptionUsedByOther&) = default;
  ~ExceptionUsedByOther() override;
  // The definition that still uses the object.
  virtual const DefinitionUser& User() const = 0;
};

}  // namespace TVPP

#endif
