// The few questions a lower layer asks of a higher one, answered here, at
// the top, where every layer is in view.  Each is declared in the header of
// the layer that asks.
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/kinds/KindLocale.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/zem/ImplementZem.h"

namespace TVPP {

// Asked by the locale catalogue, which reads the engine's table through the
// knowledge-base object's session when there is one.
zx_session_info_* KnowledgeBaseSession() {
  const ZemImp* zem = ZemImp::Instance();
  return zem ? zem->Session() : nullptr;
}

// Asked by a note inside a group, which finds its layout under the group's
// own element.
void GroupLayoutIdentity(const GroupImp& group, NodeType& type, unsigned& index, std::string& token) {
  group.LayoutIdentity(type, index, token);
}

// Asked by the definitions, which belong to a locale.
LocaleDeepImp* DefinitionImp::Locale() const { return dynamic_cast<LocaleDeepImp*>(locale_); }
TVPP::Locale* DefinitionImp::DeepLocale() const { return Locale(); }
// A box moved or a note added counts as no edit of what validity answers:
// only a refusal goes through the locale's check.
void DefinitionImp::RequireEditable(const char* source) const {
  if (locale_ && locale_->IsReadOnly() && !DiagramBuild::Active()) locale_->RequireEditable(source);
}

DefinitionImp* FindDefinitionInScope(const DefinitionImp& from, const std::string& name, DefinitionType type) {
  const LocaleDeepImp* locale = from.Locale();
  return locale ? locale->FindDefinition(name, type) : nullptr;
}

void DefinitionsInScope(const DefinitionImp& from, DefinitionType type, std::vector<DefinitionImp*>& out) {
  for (const LocaleDeepImp* locale = from.Locale(); locale; locale = locale->ParentLocale()) {
    const std::vector<DefinitionImp*>& own = locale->DefinitionsOf(type);
    out.insert(out.end(), own.begin(), own.end());
  }
}

// Asked by the definitions, which end their boxes.
void DestroyNode(Node* node) {
  if (NodeImp* box = dynamic_cast<NodeImp*>(node)) box->Destroy();
}

// Asked by the definition kinds, which belong to a locale.
namespace kindlocale {

void MakeCurrent(const LocaleImp& locale) { locale.MakeCurrent(); }
void RequireEditable(const LocaleImp& locale, const char* source) { locale.RequireEditable(source); }
bool IsReadOnly(const LocaleImp& locale) { return locale.IsReadOnly(); }

bool DefinitionInUse(LocaleImp& locale, const std::string& name, DefinitionType type) {
  DefinitionUser user;
  return locale.UsageOfDefinition(name, type, false, user);
}

void RequireRenameCanReach(const LocaleImp& locale, const std::string& oldName, DefinitionType type,
                           const std::string& newName) {
  locale.RequireChangeCanReach(
      LocaleChange::Of(LocaleChange::EMBEDDED_DEFINITION_RENAMED, oldName, std::string(), newName, type));
}

void TellRenamed(LocaleImp& locale, const std::string& oldName, DefinitionType type, const std::string& newName,
                 std::function<void()> putBack) {
  CascadeScope scope;
  scope.Origin(std::move(putBack));
  locale.UpdateEmbeddedDefinitionName(oldName, type, newName, false);
  scope.Commit();
}

int32_t Code(const LocaleImp& locale) { return locale.Code(); }

void LanguageDefinitions(const LocaleImp& locale, std::vector<std::string>& out) {
  if (const auto* deep = dynamic_cast<const LocaleDeepImp*>(&locale)) deep->GetLanguageDefinitions(out);
}

}  // namespace kindlocale

}  // namespace TVPP
