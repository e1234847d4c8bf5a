// The layer the kinds with a row of token groups share (match,
// standardization, gender analysis), written once over the kind's
// TokenRowTraits (Self::TOKEN_ROW) on top of the kind skeleton
// (KindTemplate.h).  Such a definition has a head and a few fixed boxes
// above the row (one of them the embedded parse definition), one token
// group per token shown, side by side, and one box under the row that
// collects it.
//
// The tokens live in the engine as an ordered list of names (a token's
// position is its index).  Without an embedded parse definition a
// definition has one token, named as its datatype; with one, the parse
// definition's tokens that are switched on.  The row shows the tokens in
// use first, in engine order, then the parse definition's other tokens
// switched off; without a parse definition the datatype's group is always
// offered, switched off while its token is not in use, so that the only
// token can always be switched on again.
//
// Every token change rebuilds the diagram (after its engine writes
// succeeded, so that a refusal leaves the calling box standing): pointers
// to boxes are not valid after UseToken, AddToken, RemoveToken,
// RenameToken or SetEmbeddedParseDefinition; fetch them again from Nodes.
//
// Self derives from TokenRowKind<Self, Interface, Group>, gives
//   static const KindTraits TRAITS;  static const TokenRowTraits TOKEN_ROW;
// and calls FinishLoad / FinishCreate / FinishCopy(source) from its
// constructors as on the skeleton.  Group is the token group class
// (PoolNew (session, token, x, y, previous, owner), Used, SetToken,
// AllLibraries).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "objectmodel/definition/TokenKeeper.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

// The engine's token, embedded-parse and parsed-input calls of a kind.
struct TokenRowCalls {
  int (*tokenCount)(zx_session_info_*, int index, int* count);
  int (*tokenName)(zx_session_info_*, int index, int t, char* name);  // ZX_DEFN_NAME_SIZE bytes
  int (*tokenAppend)(zx_session_info_*, int index, int* t);
  int (*tokenRename)(zx_session_info_*, int index, int t, const char* name);
  int (*tokenDelete)(zx_session_info_*, int index, int t);
  int (*parseIndexGet)(zx_session_info_*, int index, int* parse);  // -1: none
  int (*parseIndexSet)(zx_session_info_*, int index, int parse);
  int (*parseName)(zx_session_info_*, int index, char* name);  // ZX_E_PARSE_DEFN_NAME: none
  // The embedded parse definition's own tokens, as the engine sees it.
  int (*parseTokenCount)(zx_session_info_*, int index, int* count);
  int (*parseTokenName)(zx_session_info_*, int index, int t, char* name);
  int (*parsedInputGet)(zx_session_info_*, int index, int* flag);
  int (*parsedInputSet)(zx_session_info_*, int index, int flag);
};

// What GetCount answers for a token in use: the engine's count of that
// token's list for boxes of the type.
struct TokenCountRow {
  NodeType type;
  int (*count)(zx_session_info_*, int index, int t, int* count);
};

struct TokenRowTraits {
  TokenRowCalls engine;
  unsigned embeddedParseNode;  // position of the embedded-parse box
  unsigned firstTokenGroup;    // position of the first token group
  TableRef<DiagramRow> fixed;     // the boxes above the row, top to bottom
  TableRef<DiagramRow> newFixed;  // a new definition's, where they differ (empty: fixed)
  NodeType group;                 // the token groups' type
  NodeType collector;             // the box under the row
  NodeImp* (*makeCollector)(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous);
  TableRef<TokenCountRow> counts;  // types without a row count 0
  bool newTokenUsed;               // a new definition's datatype group starts switched on
};

// Moves box by (dx, dy), its children with it, kept within the coordinates
// a layout block holds.
void MoveBox(Node& box, int dx, int dy);

template <class Self, class Interface, class Group>
class TokenRowKind : public KindTemplate<Self, Interface> {
  using Kind = KindTemplate<Self, Interface>;

 public:
  // ---- validity ----
  // Some token group switched on, else "No tokens are active"; with a
  // parse definition every token one of the parse definition's datatype's
  // (a copy onto another datatype keeps its parse definition), else "Token
  // is not a token of the datatype" naming it (the engine would not load
  // it).
  bool KindValid(std::string& why) const {
    const std::vector<Group*> groups = TokenGroups();
    if (std::none_of(groups.begin(), groups.end(), [](const Group* group) { return group->Used(); })) {
      why = MSG_NO_TOKENS_ACTIVE;
      return false;
    }
    try {
      if (!HasParseDefinition()) return true;
      std::vector<std::string> tokens;
      GetTokens(tokens);
      const std::vector<std::string> known = DatatypeTokens();
      for (const std::string& token : tokens)
        if (std::find(known.begin(), known.end(), token) == known.end()) {
          why = WithArgument(MSG_TOKEN_NOT_OF_DATATYPE, token);
          return false;
        }
    } catch (const std::exception& failure) {
      why = failure.what();
      return false;
    }
    return true;
  }

  // ---- tokens ----
  // The first token group; null when the row is empty.
  Node* FirstTokenGroup() const override {
    const std::vector<Group*> groups = TokenGroups();
    return groups.empty() ? nullptr : groups.front();
  }
  // The position of the token of exactly that name (case counts), all bits
  // set when the definition does not use it.
  unsigned TokenIndexFromName(const std::string& token) const override {
    this->Current();
    const unsigned n = TokenCount();
    for (unsigned t = 0; t < n; ++t)
      if (TokenName(t) == token) return t;
    return ~0u;
  }
  bool UsesToken(const std::string& token) const override { return TokenIndexFromName(token) != ~0u; }
  // The token names in token order, in place of out.
  void GetTokens(std::vector<std::string>& out) const override {
    out.clear();
    this->Current();
    const unsigned n = TokenCount();
    for (unsigned t = 0; t < n; ++t) out.push_back(TokenName(t));
  }
  // On: appends the token (its index); off: deletes it (its former index).
  // Already so: that index, or all bits set, and nothing changes.  A name
  // the engine refuses takes the appended token away again.  The diagram
  // is rebuilt and aligned last, once the engine holds the change.
  unsigned UseToken(const std::string& token, bool use) override {
    const unsigned found = TokenIndexFromName(token);
    if (use == (found != ~0u)) return found;
    Writing();
    const Calls& calls = Engine();
    unsigned result = found;
    if (use) {
      int added = -1;
      ZxCall(this->session_, calls.tokenAppend, EngineIndex(), &added);
      try {
        ZxCall(this->session_, calls.tokenRename, EngineIndex(), added, token.c_str());
      } catch (...) {
        calls.tokenDelete(this->session_, EngineIndex(), added);
        throw;
      }
      result = static_cast<unsigned>(added);
    } else {
      ZxCall(this->session_, calls.tokenDelete, EngineIndex(), static_cast<int>(found));
    }
    Node* last = this->LastNode();
    if (last && last->Type() == Row().collector) this->ArrangeNodesDefault();
    return result;
  }
  // A datatype gained a token: the row may offer it.
  void AddToken(const std::string&, const std::string&) override { this->RepopulateNodes(); }
  // The token goes from the definition when it uses it; the row follows.
  void RemoveToken(const std::string& datatype, const std::string& token) override {
    if (datatype != this->datatype_) return;
    const unsigned found = TokenIndexFromName(token);
    if (found != ~0u) {
      Writing();
      DropToken(*this, found, Engine().tokenDelete);
    }
    this->RepopulateNodes();
  }
  // Without a parse definition the single token bears the datatype's name,
  // so only a rename to that name goes ahead.  The renamed token's group
  // (in use or offered switched off) keeps its place, layout and comment.
  void RenameToken(const std::string& datatype, const std::string& oldName, const std::string& newName) override {
    if (datatype != this->datatype_) return;
    if (!HasParseDefinition() && newName != this->datatype_) return;
    const unsigned found = TokenIndexFromName(oldName);
    if (found != ~0u) {
      Writing();
      ZxCall(this->session_, Engine().tokenRename, EngineIndex(), static_cast<int>(found), newName.c_str());
    }
    this->RepopulateNodesAfterRename(oldName, newName);
  }
  // Without a parse definition the single token follows the datatype.
  void UpdateDatatypeName(const std::string& oldName, const std::string& newName) override {
    DefinitionImp::UpdateDatatypeName(oldName, newName);
    if (!HasParseDefinition()) RenameToken(newName, oldName, newName);
  }

  // ---- the embedded parse definition ----
  bool Embeds(const std::string& name, DefinitionType type) override {
    return type == DEFINITION_PARSE && GetEmbeddedParseDefinition() == name;
  }
  // The engine holds the parse definition by index and already reports the
  // new name: the box shows it.
  void UpdateEmbeddedDefinitionName(const std::string&, const DefinitionType& type,
                                    const std::string& newName) override {
    if (type != DEFINITION_PARSE) return;
    if (GetEmbeddedParseDefinition() != newName) return;
    if (auto* node = EmbeddedParseNode()) node->ShowDefinitionName(newName);
  }
  // Empty when there is none.
  std::string GetEmbeddedParseDefinition() const override {
    this->Current();
    std::vector<char> name(ZX_DEFN_NAME_SIZE, '\0');
    const int status = Engine().parseName(this->session_, EngineIndex(), name.data());
    if (status == ZX_E_PARSE_DEFN_NAME) return std::string();
    ZxCheck(this->session_, status);
    name.back() = '\0';
    return std::string(name.data());
  }
  // Another parse definition ("" for none): every token goes (with its
  // settings); without one the datatype's token comes back and parsed input
  // is no longer allowed; the row shows the new tokens, switched off.  The
  // name already set changes nothing.
  void SetEmbeddedParseDefinition(const std::string& name) override {
    if (name == GetEmbeddedParseDefinition()) return;
    Writing();
    int parse = -1;
    if (!name.empty()) ZxCall(this->session_, zx_aaaaix, name.c_str(), &parse);
    const Calls& calls = Engine();
    ZxCall(this->session_, calls.parseIndexSet, EngineIndex(), parse);
    for (unsigned n = TokenCount(); n > 0; --n) ZxCall(this->session_, calls.tokenDelete, EngineIndex(), 0);
    if (name.empty()) {
      // Parsed input names the parse definition's tokens: none without one.
      ZxCall(this->session_, calls.parsedInputSet, EngineIndex(), 0);
      int added = -1;
      ZxCall(this->session_, calls.tokenAppend, EngineIndex(), &added);
      ZxCall(this->session_, calls.tokenRename, EngineIndex(), added, this->datatype_.c_str());
    }
    this->ArrangeNodesDefault();
  }
  // After a deep copy: the copy's parse definition replaces the original,
  // tokens and diagram kept.
  void DeepCopyRepointEmbeddedParseDefinition(const std::string& oldName, const std::string& newName) override {
    if (oldName.empty() || newName.empty()) return;
    if (GetEmbeddedParseDefinition() != oldName) return;
    Writing();
    int parse = -1;
    ZxCall(this->session_, zx_aaaaix, newName.c_str(), &parse);
    ZxCall(this->session_, Engine().parseIndexSet, EngineIndex(), parse);
    if (auto* node = EmbeddedParseNode()) node->ShowDefinitionName(newName);
  }
  bool GetAllowParsedInput() const override {
    this->Current();
    int flag = 0;
    ZxCall(this->session_, Engine().parsedInputGet, EngineIndex(), &flag);
    return flag != 0;
  }
  void SetAllowParsedInput(bool allow) const override {
    Writing();
    ZxCall(this->session_, Engine().parsedInputSet, EngineIndex(), allow ? 1 : 0);
  }

  // ---- the diagram ----
  // The token's entries behind boxes of the type; 0 for a token not in use
  // and for a type the kind counts nothing of.
  unsigned GetCount(NodeType type, const std::string& token) const override {
    const unsigned t = TokenIndexFromName(token);
    if (t == ~0u) return 0;
    for (const TokenCountRow& row : Row().counts) {
      if (row.type != type) continue;
      int n = 0;
      ZxCall(this->session_, row.count, EngineIndex(), static_cast<int>(t), &n);
      return n > 0 ? static_cast<unsigned>(n) : 0u;
    }
    return 0;
  }
  // The fixed boxes, the row, the collector; aligned unless the stored
  // layout placed them; the stored notes.
  void PopulateNodes() override {
    BuildColumn(*this, Row().fixed, this->nodes_, Traits().source);
    const NodeDefinitionEmbeddedParseImp* parse = EmbeddedParseNode();
    std::vector<std::string> names;
    GetTokenNamesForPopulate(names, parse ? parse->DefinitionName() : std::string());
    BuildRow(names);
    if (!this->layoutFromFile_) AlignNodesVertical();
    this->LoadNotes(this->ReadLayoutBlock());
  }
  // The tokens in use in engine order, then the embedded parse definition's
  // others in its order; without a parse definition the datatype's name
  // when it is not in use.
  void GetTokenNamesForPopulate(std::vector<std::string>& names, const std::string& parseName) const {
    GetTokens(names);
    if (parseName.empty()) {
      if (std::find(names.begin(), names.end(), this->datatype_) == names.end()) names.push_back(this->datatype_);
      return;
    }
    const Calls& calls = Engine();
    int n = 0;
    ZxCall(this->session_, calls.parseTokenCount, EngineIndex(), &n);
    const std::vector<std::string> used = names;
    for (int t = 0; t < n; ++t) {
      std::vector<char> name(ZX_DEFN_NAME_SIZE, '\0');
      ZxCall(this->session_, calls.parseTokenName, EngineIndex(), t, name.data());
      name.back() = '\0';
      const std::string token(name.data());
      if (std::find(used.begin(), used.end(), token) == used.end()) names.push_back(token);
    }
  }
  // The boxes above and under the row centred on it; the row stays.  A
  // box wider than twice the centre goes to 0.
  void AlignNodesVertical() const override {
    if (this->layoutFromFile_) return;
    const std::vector<Group*> groups = TokenGroups();
    if (groups.empty()) return;
    const Node* first = groups.front();
    const Node* last = groups.back();
    const unsigned long long centre =
        (static_cast<unsigned long long>(first->XCoord()) + last->XCoord() + last->Width()) / 2;
    for (Node* node : this->nodes_) {
      if (node->Type() == Row().group) continue;
      const unsigned long long half = node->Width() / 2;
      node->XCoord(half > centre ? 0u : static_cast<unsigned>(centre - half), false);
    }
  }
  // After box grew or moved: a fixed box moves everything after it down; a
  // token group moves the later groups right and the collector down; the
  // collector moves nothing.
  void ShiftNodes(Node* node, int dx, int dy) override {
    const unsigned at = this->LookupNodeOrder(node);
    if (at == ~0u) throw ExceptionInvalidInputImp(Traits().source, MSG_NO_SUCH_NODE);
    std::vector<Node*>& nodes = this->nodes_;
    if (node->Type() == Row().collector) return;
    if (node->Type() != Row().group) {
      for (std::size_t i = at + 1; i < nodes.size(); ++i) MoveBox(*nodes[i], 0, dy);
      return;
    }
    for (std::size_t i = at + 1; i < nodes.size(); ++i) {
      if (nodes[i]->Type() == Row().group)
        MoveBox(*nodes[i], dx, 0);
      else if (nodes[i]->Type() == Row().collector)
        MoveBox(*nodes[i], 0, dy);
    }
  }

 protected:
  using Calls = TokenRowCalls;
  using Kind::Kind;

  static const TokenRowTraits& Row() { return Self::TOKEN_ROW; }
  static const Calls& Engine() { return Self::TOKEN_ROW.engine; }
  static const KindTraits& Traits() { return Self::TRAITS; }
  int EngineIndex() const { return static_cast<int>(this->index_); }

  // A new definition: the fixed boxes, the datatype's group (switched on
  // where the kind says so, which gives the engine its token), the
  // collector, all centred.
  void FinishCreate() {
    this->UnloadOnFailure([&] {
      const TableRef<DiagramRow> fixed = Row().newFixed.count ? Row().newFixed : Row().fixed;
      BuildColumn(*this, fixed, this->nodes_, Traits().source);
      std::vector<Group*> groups = BuildRow({this->datatype_});
      if (Row().newTokenUsed && !groups.empty()) groups.front()->Used(true);
      DefinitionImp::AlignNodesVertical();
    });
  }
  // A copy onto another datatype without a parse definition: the single
  // token, its group and the collector take the new datatype's name.
  void FinishCopy(const Self* source) {
    const bool single = this->datatype_ != source->Datatype() && source->GetEmbeddedParseDefinition().empty();
    this->UnloadOnFailure([&] {
      this->CopyNodesAndNotes(source);
      if (!single) return;
      Writing();
      if (TokenCount() > 0) ZxCall(this->session_, Engine().tokenRename, EngineIndex(), 0, this->datatype_.c_str());
      const std::vector<Group*> groups = TokenGroups();
      if (!groups.empty()) groups.front()->SetToken(this->datatype_);
      RenewCollector();
    });
  }

  // The site for the kind's parameter bindings; writers check the locale.
  BindingSite Reading() const {
    this->Current();
    return {this->session_, EngineIndex(), Traits().source};
  }
  BindingSite Writing() const {
    this->RequireWritable();
    this->Current();
    return {this->session_, EngineIndex(), Traits().source};
  }
  // The token's position, or ExceptionInvalidInput "Token is not in use".
  int RequireToken(const std::string& token) const {
    const unsigned t = TokenIndexFromName(token);
    if (t == ~0u) throw ExceptionInvalidInputImp(Traits().source, MSG_TOKEN_NOT_IN_USE);
    return static_cast<int>(t);
  }
  bool HasParseDefinition() const {
    this->Current();
    int parse = -1;
    ZxCall(this->session_, Engine().parseIndexGet, EngineIndex(), &parse);
    return parse != -1;
  }

  // The token groups of the row, in row order.
  std::vector<Group*> TokenGroups() const {
    std::vector<Group*> groups;
    for (std::size_t i = Row().firstTokenGroup; i < this->nodes_.size(); ++i)
      if (auto* group = dynamic_cast<Group*>(this->nodes_[i])) groups.push_back(group);
    return groups;
  }
  // Every token group's libraries.
  void RowLibraries(LibraryFiles& out) const {
    for (const Group* group : TokenGroups()) group->AllLibraries(out);
  }
  NodeDefinitionEmbeddedParseImp* EmbeddedParseNode() const {
    const unsigned at = Row().embeddedParseNode;
    return at < this->nodes_.size() ? dynamic_cast<NodeDefinitionEmbeddedParseImp*>(this->nodes_[at]) : nullptr;
  }

 private:
  // The tokens of the embedded parse definition's datatype as the engine
  // holds them.
  std::vector<std::string> DatatypeTokens() const {
    this->Current();
    int parse = -1;
    ZxCall(this->session_, Engine().parseIndexGet, EngineIndex(), &parse);
    int datatype = -1;
    ZxCall(this->session_, zx_parse_defn_datatype_index_get, parse, &datatype);
    int n = 0;
    ZxCall(this->session_, zx_datatype_token_count_get, datatype, &n);
    std::vector<std::string> names;
    for (int t = 0; t < n; ++t) {
      std::vector<char> name(ZX_DATATYPE_TEXT_SIZE, '\0');
      ZxCall(this->session_, zx_datatype_token_value_get, datatype, t, name.data());
      name.back() = '\0';
      names.emplace_back(name.data());
    }
    return names;
  }
  unsigned TokenCount() const {
    int n = 0;
    ZxCall(this->session_, Engine().tokenCount, EngineIndex(), &n);
    return n > 0 ? static_cast<unsigned>(n) : 0u;
  }
  std::string TokenName(unsigned t) const {
    std::vector<char> name(ZX_DEFN_NAME_SIZE, '\0');
    ZxCall(this->session_, Engine().tokenName, EngineIndex(), static_cast<int>(t), name.data());
    name.back() = '\0';
    return std::string(name.data());
  }
  // Appends one group per name side by side below the last box, each with
  // that box as its previous one, then the collector under them.
  std::vector<Group*> BuildRow(const std::vector<std::string>& names) {
    Node* above = this->nodes_.empty() ? nullptr : this->nodes_.back();
    const std::vector<Node*> before = above ? std::vector<Node*>{above} : std::vector<Node*>{};
    std::vector<Group*> groups;
    std::vector<Node*> row;
    unsigned x = 0;
    unsigned y = 0;
    PlaceBelow(*this, above, Row().group, x, y);
    for (const std::string& name : names) {
      if (!row.empty()) PlaceRightOf(*this, *row.back(), Row().group, x, y);
      Group* group = RequirePoolObject(Group::PoolNew(this->session_, name, x, y, before, this), Traits().source);
      Append(group);
      groups.push_back(group);
      row.push_back(group);
    }
    PlaceUnderRow(*this, row, above, Row().collector, x, y);
    Append(RequirePoolObject(Row().makeCollector(this, x, y, row.empty() ? before : row), Traits().source));
    return groups;
  }
  // The collector made anew in its place, so that it lists the tokens as
  // they are now named.
  void RenewCollector() {
    Node* old = this->LastNode();
    if (!old || old->Type() != Row().collector) return;
    const std::vector<Node*> previous = old->PreviousNodes();
    NodeImp* fresh =
        RequirePoolObject(Row().makeCollector(this, old->XCoord(), old->YCoord(), previous), Traits().source);
    this->nodes_.back() = fresh;
    DestroyNode(old);
  }
  void Append(NodeImp* box) {
    try {
      this->nodes_.push_back(box);
    } catch (...) {
      box->Destroy();
      throw;
    }
  }
};

}  // namespace TVPP
