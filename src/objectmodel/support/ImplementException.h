// The exceptions the object model throws, and the one way an engine status
// becomes one.
//
// Messages are made three ways only:
//   ExceptionSingleImp(status, session)   "TV error <status>: <engine's last error text>"
//                                         (or "No further details could be provided"
//                                         when the last error is not this status,
//                                         or is an older entry than this failure's)
//   ExceptionSingleImp(source, text)      "Error: <text>"; source names the
//                                         throwing unit for diagnostics only
//   ExceptionMultipleImp(session, count)  "Errors encountered upon load" with one
//                                         "[<code>] <text>" line per engine error;
//                                         empties the session's error list
//   ExceptionMultipleImp(message) + Add   a fixed text with one line per reason
// Building one never throws on its own account beyond running out of memory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarvex82.h"
#include "tvpp/Exception.h"

namespace TVPP {

class ExceptionSingleImp : public ExceptionSingle {
 public:
  ExceptionSingleImp(int32_t status, zx_session_info_* session);
  // entryAdded: whether the failing call added an error entry (false: the
  // last entry is an older failure's, and its text is not this one's).
  ExceptionSingleImp(int32_t status, zx_session_info_* session, bool entryAdded);
  ExceptionSingleImp(const char* source, const std::string& text);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const override { return message_; }
  const char* Source() const { return source_; }

 private:
  // known: whether entryAdded was measured; unmeasured, an entry an earlier
  // exception showed, the list unchanged since, is taken as an older one.
  void TakeEngineText(int32_t status, zx_session_info_* session, bool known, bool entryAdded);

  std::string message_;
  const char* source_ = "";
};

class ExceptionMultipleImp : public ExceptionMultiple {
 public:
  ExceptionMultipleImp() = default;
  // Takes count entries of the session's error list (the caller reads the
  // count with zx_error_count_get), then empties the list.
  ExceptionMultipleImp(zx_session_info_* session, int count);
  explicit ExceptionMultipleImp(const char* message) : message_(message) {}

  // One more line; without a message of its own the message becomes
  // "Errors encountered upon load".
  void Add(const std::string& line);
  bool Empty() const { return errors_.empty(); }

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const override { return message_; }
  const std::vector<std::string>& Errors() const override { return errors_; }

 private:
  std::string message_;
  std::vector<std::string> errors_;
};

// The single-message kinds wrap an ExceptionSingleImp made from a fixed text.
template <class Interface>
class ExceptionWithTextImp : public Interface {
 public:
  ExceptionWithTextImp(const char* source, const std::string& text) : single_(source, text) {}

  const char* what() const noexcept override { return single_.what(); }
  const std::string& Message() const override { return single_.Message(); }
  const char* Source() const { return single_.Source(); }

 private:
  ExceptionSingleImp single_;
};

class ExceptionInvalidInputImp : public ExceptionWithTextImp<ExceptionInvalidInput> {
 public:
  using ExceptionWithTextImp::ExceptionWithTextImp;
};

class ExceptionConstraintViolatedImp : public ExceptionWithTextImp<ExceptionConstraintViolated> {
 public:
  using ExceptionWithTextImp::ExceptionWithTextImp;
};

class ExceptionUsedByOtherImp : public ExceptionWithTextImp<ExceptionUsedByOther> {
 public:
  // Shows "Error: "; the record says who uses the object.
  explicit ExceptionUsedByOtherImp(DefinitionUser user)
      : ExceptionWithTextImp<ExceptionUsedByOther>("", ""), user_(std::move(user)) {}

  const DefinitionUser& User() const override { return user_; }

 private:
  DefinitionUser user_;
};

// The longest definition, datatype and token name the engine keeps whole.
inline constexpr size_t MAX_NAME_BYTES = ZX_DEFN_NAME_SIZE - 1;
static_assert(ZX_DATATYPE_NAME_SIZE == ZX_DEFN_NAME_SIZE, "one name limit for definitions and datatypes");
// Refuses a name the engine would cut, before anything changes:
// ExceptionInvalidInput naming the limit, or saying that the name is not
// well-formed UTF-8 (the session's encoding) or holds a zero byte.
void RequireNameFits(const char* source, const std::string& name);

// Every engine call of the object model goes through here: a negative status
// throws ExceptionSingleImp(status, session); anything else is handed back.
inline int ZxCheck(zx_session_info_* session, int status) {
  if (status < 0) throw ExceptionSingleImp(status, session);
  return status;
}

// The same for the usual shape, session first: ZxCall(session, zx_locale_set, code).
// Only an error entry the call itself added gives the text: the list's
// length is compared (a full list drops its oldest entry and keeps its
// length, so there the last entry is taken).
template <class... Params, class... Args>
int ZxCall(zx_session_info_* session, int (*function)(zx_session_info_*, Params...), Args&&... args) {
  int before = 0;
  zx_error_count_get(session, &before);
  const int status = function(session, std::forward<Args>(args)...);
  if (status >= 0) return status;
  int after = 0;
  zx_error_count_get(session, &after);
  throw ExceptionSingleImp(status, session, after != before || before >= ZX_ERROR_LIST_MAX);
}

}  // namespace TVPP
