/*
 * Shows and edits the name of a definition that another definition runs as a step, for a token's
 * case definition, a locale guess's language guess and a parse definition. A box reads its
 * starting values from the owner, or from a source box when copied, and keeps them in its own
 * fields. A setter sends the choice to the owner and updates the field through the WriteThrough
 * helpers. The Valid methods share one check, EmbeddedValid, fed by a small table entry per kind.
 * The parse box also holds a flag that depends on its name, and it has to finish its own work
 * before the owner's last call.
 */
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"

#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// What an embedded box of one kind checks of its name.
struct EmbeddedKind {
  // Passed to DefinitionIsValid with the name, so a valid definition of another kind under the
  // same name does not count.
  DefinitionType type;
  // Pointer to a DefinitionImp method, called on the box's owner, because whether an empty name is
  // allowed depends on that owner and not on the kind alone.
  bool (DefinitionImp::*canBeEmpty)() const;
  const char* notSet;
  const char* invalid;
};

// Constant entries: a further kind of box needs an entry here and no change to EmbeddedValid.
constexpr EmbeddedKind CASE_KIND{DEFINITION_CASE, &DefinitionImp::CaseDefinitionCanBeEmpty,
                                 MSG_CASE_DEFINITION_NOT_SET, MSG_INVALID_EMBEDDED_CASE};
constexpr EmbeddedKind LANGUAGE_KIND{DEFINITION_GUESS_LANGUAGE, &DefinitionImp::GuessLanguageDefinitionCanBeEmpty,
                                     MSG_LANGUAGE_DEFINITION_NOT_SET, MSG_INVALID_EMBEDDED_LANGUAGE};
constexpr EmbeddedKind PARSE_KIND{DEFINITION_PARSE, &DefinitionImp::ParseDefinitionCanBeEmpty,
                                  MSG_PARSE_DEFINITION_NOT_SET, MSG_INVALID_EMBEDDED_PARSE};

// No name: valid where the owner lets it be empty.  A name: valid when the
// owner sees a valid definition of that name and kind.
bool EmbeddedValid(const DefinitionImp* owner, const std::string& name, const EmbeddedKind& kind,
                   std::string& why) {
  // Cleared first, so a caller that reuses one string for several boxes does not read the reason
  // of an earlier failure after a true result.
  why.clear();
  if (name.empty()) {
    // The two cases treat a missing owner differently: with an empty name the box is valid, with a
    // name it is not, since there is nobody to look the name up. So a box without owner and with
    // name "X" skips this branch, fails the test below and reports kind.invalid.
    if (!owner || (owner->*kind.canBeEmpty)()) return true;
    why = kind.notSet;
    return false;
  }
  if (owner && owner->DefinitionIsValid(name, kind.type)) return true;
  why = kind.invalid;
  return false;
}

}  // namespace

// ---- the case definition of a token ----

NodeDefinitionEmbeddedCaseImp::NodeDefinitionEmbeddedCaseImp(zx_session_info_* session, const std::string& token,
                                                             unsigned x, unsigned y,
                                                             const std::vector<Node*>& previous,
                                                             DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(session, token, 0, x, y, previous, owner, parent) {
  // For a token the owner does not use, the fields keep their defaults, CASE_NONE and an empty
  // name, and the owner is not asked for an entry.
  if (owner && owner->UsesToken(token)) {
    outputCase_ = owner->GetOutputCase(token);
    definitionName_ = owner->GetEmbeddedCaseDefinition(token);
  }
}

// Takes the shown values from source and not from the new owner, so the copy can show a choice the
// new owner does not hold.
NodeDefinitionEmbeddedCaseImp::NodeDefinitionEmbeddedCaseImp(const NodeDefinitionEmbeddedCaseImp& source,
                                                             unsigned x, unsigned y,
                                                             const std::vector<Node*>& previous,
                                                             DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent),
      outputCase_(source.outputCase_),
      definitionName_(source.definitionName_) {}

bool NodeDefinitionEmbeddedCaseImp::Valid(std::string& why) const {
  return EmbeddedValid(owner_, definitionName_, CASE_KIND, why);
}

// The token's output case goes with the name, so that the engine holds the
// pair the box shows.
void NodeDefinitionEmbeddedCaseImp::DefinitionName(const std::string& name) {
  // This form takes the owner's write and the field's update as two steps, because the write here
  // consists of two calls. Both calls use owner_ without a check and so rely on running only when
  // there is one.
  WriteThrough(
      [&] {
        owner_->SetOutputCase(token_, outputCase_);
        owner_->SetEmbeddedCaseDefinition(token_, name);
      },
      [&] { definitionName_ = name; });
}

void NodeDefinitionEmbeddedCaseImp::EmbeddableDefinitions(std::vector<std::string>& out,
                                                          CaseType outputCase) const {
  // Emptied even without an owner, so names left from an earlier call are not offered again.
  out.clear();
  if (owner_) owner_->GetEmbeddableCaseDefinitions(out, outputCase);
}

void NodeDefinitionEmbeddedCaseImp::OutputCase(CaseType outputCase) {
  // This form gets the field, its new value and the owner's write; the embedded definition's name
  // is not touched.
  WriteThrough(outputCase_, outputCase, [&] { owner_->SetOutputCase(token_, outputCase); });
}

// ---- the language guess of a locale guess ----

NodeDefinitionEmbeddedGuessLanguageImp::NodeDefinitionEmbeddedGuessLanguageImp(zx_session_info_* session,
                                                                               unsigned x, unsigned y,
                                                                               const std::vector<Node*>& previous,
                                                                               DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {
  // There is no token here: the owner has one embedded language definition, so its getter needs no
  // key.
  if (owner) definitionName_ = owner->GetEmbeddedLanguageDefinition();
}

NodeDefinitionEmbeddedGuessLanguageImp::NodeDefinitionEmbeddedGuessLanguageImp(
    const NodeDefinitionEmbeddedGuessLanguageImp& source, unsigned x, unsigned y,
    const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent), definitionName_(source.definitionName_) {}

bool NodeDefinitionEmbeddedGuessLanguageImp::Valid(std::string& why) const {
  return EmbeddedValid(owner_, definitionName_, LANGUAGE_KIND, why);
}

void NodeDefinitionEmbeddedGuessLanguageImp::DefinitionName(const std::string& name) {
  WriteThrough(definitionName_, name, [&] { owner_->SetEmbeddedLanguageDefinition(name); });
}

void NodeDefinitionEmbeddedGuessLanguageImp::EmbeddableDefinitions(std::vector<std::string>& out) const {
  out.clear();
  if (owner_) owner_->GetLanguageDefinitions(out);
}

// ---- the parse definition ----

NodeDefinitionEmbeddedParseImp::NodeDefinitionEmbeddedParseImp(zx_session_info_* session, unsigned x, unsigned y,
                                                               const std::vector<Node*>& previous,
                                                               DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {
  // Without an owner the box starts with parsed input off and no name, the defaults of its fields.
  if (!owner) return;
  allowParsedInput_ = owner->GetAllowParsedInput();
  definitionName_ = owner->GetEmbeddedParseDefinition();
}

NodeDefinitionEmbeddedParseImp::NodeDefinitionEmbeddedParseImp(const NodeDefinitionEmbeddedParseImp& source,
                                                               unsigned x, unsigned y,
                                                               const std::vector<Node*>& previous,
                                                               DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent),
      allowParsedInput_(source.allowParsedInput_),
      definitionName_(source.definitionName_) {}

bool NodeDefinitionEmbeddedParseImp::Valid(std::string& why) const {
  return EmbeddedValid(owner_, definitionName_, PARSE_KIND, why);
}

// Parsed input needs a parse definition that names its tokens.
void NodeDefinitionEmbeddedParseImp::AllowParsedInput(bool allow) {
  // Checked before anything is written, so a refusal leaves both the owner and the box as they
  // were. Turning the flag off passes with an empty name too.
  if (allow && definitionName_.empty())
    throw ExceptionConstraintViolatedImp(ROW.source, MSG_PARSE_DEFINITION_NOT_SET);
  WriteThrough(allowParsedInput_, allow, [&] { owner_->SetAllowParsedInput(allow); });
}

void NodeDefinitionEmbeddedParseImp::DefinitionName(const std::string& name, bool allow) {
  // Keeps the rule that parsed input needs a name: DefinitionName("", true) is handled as ("",
  // false) instead of being refused.
  if (name.empty()) allow = false;
  // The flag goes before the name, since this box may no longer exist after the name's call and
  // allowParsedInput_ could then not be set.
  WriteThrough(allowParsedInput_, allow, [&] { owner_->SetAllowParsedInput(allow); });
  // With an unchanged name only the flag is written, and the owner gets no call that could rebuild
  // its diagram.
  if (name == definitionName_) return;
  // The owner may rebuild its diagram and end this box: its call comes last.
  DefinitionImp* owner = owner_;
  // The lambda holds a copy of the owner pointer and not this, so it does not read a member of a
  // box that the call may end. Add nothing after this line that touches the box.
  WriteThroughRebuildLast(definitionName_, name, [owner, &name] { owner->SetEmbeddedParseDefinition(name); });
}

void NodeDefinitionEmbeddedParseImp::EmbeddableDefinitions(std::vector<std::string>& out) const {
  out.clear();
  if (owner_) owner_->GetEmbeddableParseDefinitions(out);
}

// Gives the same answer as EmbeddedValid does for an empty name, so the two have to change
// together.
bool NodeDefinitionEmbeddedParseImp::CanBeEmpty() const { return !owner_ || owner_->ParseDefinitionCanBeEmpty(); }

}  // namespace TVPP
