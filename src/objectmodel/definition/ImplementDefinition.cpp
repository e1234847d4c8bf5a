// The base answers of the definition implementation base.
#include "objectmodel/definition/ImplementDefinition.h"

#include <algorithm>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Node.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinition";
// A long long like the sum it bounds in ShiftNodes: std::min and std::max need both arguments of
// one type, and the sum is formed without wrapping at 32 bits.
constexpr long long MAX_Y = 2147483647;

// Being noreturn lets it stand as the whole body of a slot of whatever result type, with no return
// statement after it.
[[noreturn]] void NotApplicable() { throw ExceptionConstraintViolatedImp(SOURCE, MSG_NOT_APPLICABLE); }

// Sorted byte-wise, each name once.
void SortUnique(std::vector<std::string>& names) {
  // std::unique drops only equal neighbours, so the sort has to come first: b, a, b becomes a, b,
  // b and then a, b.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

DefinitionImp::DefinitionImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : layoutFromFile_(true), session_(session), index_(index), locale_(locale) {}

// index_ and layoutFromFile_ keep their member defaults here: all bits set and false.
DefinitionImp::DefinitionImp(zx_session_info_* session, LocaleImp* locale) : session_(session), locale_(locale) {}

DefinitionImp::~DefinitionImp() {
  // The active batch holds plain pointers to the definitions it noted. Without this its Commit
  // would call RebuildNow on an object that is gone.
  RebuildBatch::Forget(this);
  DestroyNodes();
  std::vector<Note*> notes;
  notes.swap(notes_);
  for (Note* note : notes) PoolDestroy(static_cast<NoteImp*>(note));
}

void DefinitionImp::DestroyNodes() {
  // The list is emptied first, so that no box ends while the definition
  // still shows it.
  std::vector<Node*> nodes;
  nodes.swap(nodes_);
  for (Node* node : nodes) DestroyNode(node);
}

// ---- Definition ----

bool DefinitionImp::Valid(std::string& why) const {
  why.clear();
  std::string reason;
  for (const Node* node : nodes_) {
    if (!node->Valid(reason)) {
      why = MSG_AT_LEAST_ONE_NODE_INVALID;
      return false;
    }
  }
  return true;
}


Note* DefinitionImp::AddNote() {
  RequireEditable(SOURCE);
  // Notes are numbered by position, so the count is the next free number.
  PoolPtr<NoteImp> note(
      RequirePoolObject(NoteImp::PoolNew(session_, this, static_cast<unsigned>(notes_.size())), SOURCE));
  // The pool pointer still owns the note while the list grows, so a push_back that throws does not
  // leak it. Only then does ownership pass to notes_.
  notes_.push_back(note.get());
  return note.release();
}

void DefinitionImp::RemoveNote(Note* note) {
  // Looked up before the read-only check, so a foreign or null note is ignored quietly even where
  // edits are refused.
  const auto found = std::find(notes_.begin(), notes_.end(), note);
  if (found == notes_.end()) return;
  RequireEditable(SOURCE);
  notes_.erase(found);
  PoolDestroy(static_cast<NoteImp*>(note));
  // Closes the gap, because AddNote takes the count as the next free number: with notes 0, 1, 2
  // and 1 removed, the old 2 becomes 1 and the next new note gets 2.
  for (size_t i = 0; i < notes_.size(); ++i) static_cast<NoteImp*>(notes_[i])->Index(static_cast<unsigned>(i));
}

// ---- the slots with a base answer ----

void DefinitionImp::Touch() {}

void DefinitionImp::UpdateDatatypeName(const std::string& oldName, const std::string& newName) {
  if (datatype_ == oldName) datatype_ = newName;
}

// Moves only the boxes after node in list order, not node itself, and ignores the horizontal
// shift. With dy -50 a box at 30 stops at 0 and one at 80 goes to 30.
void DefinitionImp::ShiftNodes(Node* node, int, int dy) {
  const auto found = std::find(nodes_.begin(), nodes_.end(), node);
  if (found == nodes_.end()) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_NODE);
  for (auto after = found + 1; after != nodes_.end(); ++after) {
    // A box never moves above the top of the diagram nor past the largest
    // coordinate a layout block holds.
    const long long y = std::min(std::max(static_cast<long long>((*after)->YCoord()) + dy, 0LL), MAX_Y);
    (*after)->YCoord(static_cast<unsigned>(y), false);
  }
}

bool DefinitionImp::CaseDefinitionCanBeEmpty() const { return true; }
bool DefinitionImp::GuessLanguageDefinitionCanBeEmpty() const { return true; }
bool DefinitionImp::ParseDefinitionCanBeEmpty() const { return true; }
bool DefinitionImp::GrammarCanBeEmpty() const { return false; }
bool DefinitionImp::CanHaveZeroDefaultCategories() const { return false; }

void DefinitionImp::GetCategoriesFromGrammar(const std::string& grammar, std::vector<AbbrevDesc>& out) const {
  GrammarCategories(grammar, out, session_, false);
}

void DefinitionImp::GetBasicCategoriesFromGrammar(const std::string& grammar, std::vector<AbbrevDesc>& out) const {
  GrammarCategories(grammar, out, session_, true);
}

// Adds nothing and does not clear the list, so whatever the caller had in it stays.
void DefinitionImp::GetTokens(std::vector<std::string>&) const {}

// The diagram operations (AlignNodesVertical, UsageOfLibrary ...) and the
// run helpers stand on the boxes and the results: they are in
// diagram/ImplementDefinitionDiagram.cpp and diagram/DefinitionRunHelpers.cpp.

// ---- the slots no kind answers by default ----

#define TVPP_SLOT_BODY(number, policy, kinds, result, name, params, qual) \
  TVPP_SLOT_BODY_##policy(result, name, params, qual)
// The policy of a slot's row is pasted onto the macro name, and only NA rows produce a function
// here.
#define TVPP_SLOT_BODY_NA(result, name, params, qual) \
  result DefinitionImp::name params qual { NotApplicable(); }
// The remaining policies expand to nothing, so a body written by hand does not meet a second
// definition. A policy added to the list needs its own macro here too.
#define TVPP_SLOT_BODY_KIND(result, name, params, qual)
#define TVPP_SLOT_BODY_BASE(result, name, params, qual)
#define TVPP_SLOT_BODY_BASE_PROTECTED(result, name, params, qual)
#define TVPP_SLOT_BODY_DESTRUCTOR(result, name, params, qual)
#define TVPP_SLOT_BODY_COVARIANT(result, name, params, qual)
TVPP_DEFINITION_SLOTS(TVPP_SLOT_BODY)
#undef TVPP_SLOT_BODY

// ---- what the base offers besides ----

bool DefinitionImp::DefinitionIsValid(const std::string& name, DefinitionType type) const {
  const DefinitionImp* found = FindDefinitionInScope(*this, name, type);
  std::string why;
  return found && found->Valid(why);
}

void DefinitionImp::GetEmbeddableParseDefinitions(std::vector<std::string>& out) const {
  out.clear();
  std::vector<DefinitionImp*> parses;
  DefinitionsInScope(*this, DEFINITION_PARSE, parses);
  for (const DefinitionImp* parse : parses)
    if (parse->Datatype() == datatype_) out.push_back(parse->Name());
  // A locale and its ancestor can each have a definition of the same name. Both were collected,
  // and the name must appear once.
  SortUnique(out);
}

void DefinitionImp::GetEmbeddableCaseDefinitions(std::vector<std::string>& out, CaseType caseType) const {
  out.clear();
  std::vector<DefinitionImp*> cases;
  DefinitionsInScope(*this, DEFINITION_CASE, cases);
  for (DefinitionImp* definition : cases)
    if (definition->Datatype() == datatype_ && (caseType == CASE_NONE || definition->GetOutputCase("") == caseType))
      out.push_back(definition->Name());
  SortUnique(out);
}

// ---- rebuilds held back ----

RebuildBatch* RebuildBatch::active_ = nullptr;

// A batch opened while another is active stays passive: what is noted goes to the outer one, and
// its own Commit and destructor change nothing.
RebuildBatch::RebuildBatch() {
  if (!active_) active_ = this;
}

RebuildBatch::~RebuildBatch() {
  if (active_ == this) active_ = nullptr;
}

bool RebuildBatch::Note(DefinitionImp* definition, const std::string& oldToken, const std::string& newToken) {
  // False tells the caller that nothing was noted and the rebuild is still to be done.
  if (!active_) return false;
  std::vector<Entry>& entries = active_->entries_;
  auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.definition == definition; });
  if (at == entries.end()) {
    entries.push_back({definition, {}});
    // push_back may have moved the entries, so the iterator is taken afresh.
    at = entries.end() - 1;
  }
  // Renames are kept in the order they came, so after A to B and then B to C a box bound to A ends
  // at C. An empty or unchanged token adds no rename, but the definition stays noted for a
  // rebuild.
  if (!oldToken.empty() && oldToken != newToken) at->renames.emplace_back(oldToken, newToken);
  return true;
}

void RebuildBatch::Forget(const DefinitionImp* definition) {
  if (!active_) return;
  std::vector<Entry>& entries = active_->entries_;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.definition == definition; }),
                entries.end());
}

void RebuildBatch::Commit(const std::vector<DefinitionImp*>* only, std::vector<DefinitionImp*>* rebuilt) {
  if (active_ != this) return;
  // From here the definitions rebuild at once.
  active_ = nullptr;
  // The entries move to a local list that Forget does not reach, so the noted definitions must
  // stay alive until the loop ends.
  std::vector<Entry> entries;
  entries.swap(entries_);
  for (const Entry& entry : entries) {
    // A definition skipped here is not held for later: its entry goes with the local list.
    if (only && std::find(only->begin(), only->end(), entry.definition) == only->end()) continue;
    entry.definition->RebuildNow(entry.renames);
    // Added only once RebuildNow has returned. If that throws, the failing definition is not
    // listed and those after it are not rebuilt.
    if (rebuilt) rebuilt->push_back(entry.definition);
  }
}

}  // namespace TVPP
