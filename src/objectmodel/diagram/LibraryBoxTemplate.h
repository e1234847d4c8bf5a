// The template of the seventeen library and scheme boxes (NodeLibChop ..
// NodeLibVocabNoise, types 18 to 34), over one table of rows
// (ImplementNodeLib.cpp): what each box keeps beside its library, its
// initial values, whether it keeps a token, how it reads its entry from the
// owner and writes it back, and what Valid asks of it.  The box-type table
// gives the rest (stored form, appearance column, run shape).
//
// Every setter follows one write-back rule (WriteBackSettings):
// - settings that are not complete yet (no library; for extraction and
//   identification schemes also no identity) are only kept;
// - a detached box (a Duplicate, one not held by its group or owner) only
//   keeps them;
// - a box bound to an entry (and a chop box at the top of a diagram, which
//   owns its token's one table) calls the owner first and keeps the new
//   values only when that succeeded;
// - an unbound box in a group keeps the new values and asks the group to
//   write its list back (the group binds it); it takes its old values back
//   when the group throws.
// A box's Index changes only through its group.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "tvpp/Enums.h"

namespace TVPP {

// What one box holds beside the node base; each row uses its own part.
struct LibrarySettings {
  std::string library;
  std::string category;  // categorization regex
  std::string identity;  // extraction (a token) and identification (an entity) schemes
  Likelihood likelihood = LIKELIHOOD_NONE;
  LanguageRegexLikelihood languageLikelihood = LANGUAGE_REGEX_MEDIUM;
  bool likelihoodUsed = true;
  bool stopFlag = false;
  bool skipFlag = false;
  bool caseSensitive = false;
  bool disableSonvex = false;
  bool element = true;
  bool outputCaseInUse = false;
  CaseType outputCase = CASE_NONE;
  int low = 50;
  int high = 100;
};

using LibraryRead = void (*)(DefinitionImp& owner, const std::string& token, unsigned index, LibrarySettings& out);
using LibraryWrite = void (*)(DefinitionImp& owner, const std::string& token, unsigned index,
                              const LibrarySettings& settings);

struct LibraryRow {
  NodeType type;
  bool keepsToken;      // else the box's token is always empty
  bool readNeedsToken;  // reads its entry only with a token (match schemes)
  bool needsCategory;   // Valid asks for a category and, where used, a likelihood
  bool needsIdentity;   // complete and valid only with an identity
  const char* missing;  // Valid's reason for an empty library
  void (*initial)(LibrarySettings& settings, const DefinitionImp* owner);
  LibraryRead read;
  LibraryWrite write;
};

inline constexpr NodeType FIRST_LIBRARY_BOX = NODE_LIB_CHOP;
inline constexpr NodeType LAST_LIBRARY_BOX = NODE_LIB_VOCAB_NOISE;

// The row of a library or scheme box type.
const LibraryRow& LibraryRowOf(NodeType type);

// The rule above.  True when the group wrote the list back.
bool WriteBackSettings(NodeImp& box, const LibraryRow& row, LibrarySettings& held, LibrarySettings next,
                       LibraryWrite write);
// Valid of every library and scheme box: what is missing, then the file.
bool LibrarySettingsValid(zx_session_info_* session, const LibraryRow& row, const LibrarySettings& settings,
                          std::string& why);

// While one lives (on this thread), a library file looked up once is not
// looked up again: checking a whole definition, whose token groups often
// name the same files, finds each file once (every look-up lists folders of
// the search path).  Scopes nest; the outermost one keeps the answers.
class LibraryLookupScope {
 public:
  LibraryLookupScope();
  ~LibraryLookupScope();
  LibraryLookupScope(const LibraryLookupScope&) = delete;
  LibraryLookupScope& operator=(const LibraryLookupScope&) = delete;

 private:
  bool outermost_;
};

template <class Self, NodeType TYPE, class Interface>
class LibraryBox : public BoxTemplate<Self, TYPE, Interface> {
  using Box = BoxTemplate<Self, TYPE, Interface>;
  static_assert(TYPE >= FIRST_LIBRARY_BOX && TYPE <= LAST_LIBRARY_BOX, "a library or scheme box type");

 public:
  // Building: the appearance, then for a known entry the stored comment and
  // layout and the entry itself.
  LibraryBox(zx_session_info_* session, const std::string& token, unsigned index, unsigned x, unsigned y,
             const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Box(session, Row().keepsToken ? token : std::string(), index, x, y, previous, owner, parent) {
    Row().initial(settings_, owner);
    if (index != NO_INDEX && owner && (!Row().readNeedsToken || !this->token_.empty()))
      Row().read(*owner, this->token_, index, settings_);
  }
  LibraryBox(const Self& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
             GroupImp* parent)
      : Box(source, x, y, previous, owner, parent),
        settings_(source.settings_),
        // A detached duplicate is a plain box naming a file that is missing.
        unread_(source.unread_ && parent) {}

  static const LibraryRow& Row() { return LibraryRowOf(TYPE); }

  const std::string& Library() const override { return settings_.library; }
  const LibrarySettings& Settings() const { return settings_; }

  bool Valid(std::string& why) const override {
    if (unread_) {
      why = WithArgument(MSG_LIBRARY_NOT_READ, settings_.library);
      return false;
    }
    return LibrarySettingsValid(this->session_, Row(), settings_, why);
  }

  // Makes the box (unbound, not yet in its group) stand for a library the
  // engine could not read.  Its settings cannot be written, so none changes.
  void MarkUnread(const std::string& library) {
    settings_.library = library;
    unread_ = true;
  }
  bool ShowsUnreadLibrary() const override { return unread_; }
  const std::string& LibraryName() const override { return settings_.library; }

  void UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                      std::vector<UserOfFileLoaded>& out) const override {
    if (settings_.library == file) this->AppendUser(context, false, out);
  }

 protected:
  // An empty library, scheme or identity name changes nothing.
  static void RequireName(const std::string& name) {
    if (name.empty()) throw ExceptionInvalidInputImp(Box::ROW.source, MSG_EMPTY_STRING);
  }
  // A range the engine would store but never apply (out of 0..100, or
  // inverted) is refused before anything is written.
  static void RequireRange(int low, int high) {
    if (low < 0 || high > 100 || low > high)
      throw ExceptionInvalidInputImp(Box::ROW.source, MSG_INVALID_SENSITIVITY_RANGE);
  }
  // The settings as change leaves them, written back by the rule.
  template <class Change>
  bool Update(Change&& change, LibraryWrite write = nullptr) {
    if (unread_)
      throw ExceptionConstraintViolatedImp(Box::ROW.source, WithArgument(MSG_LIBRARY_NOT_READ, settings_.library));
    LibrarySettings next = settings_;
    change(next);
    return WriteBackSettings(*this, Row(), settings_, std::move(next), write ? write : Row().write);
  }

  LibrarySettings settings_;
  bool unread_ = false;
};

}  // namespace TVPP
