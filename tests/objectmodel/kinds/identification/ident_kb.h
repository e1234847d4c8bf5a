// The knowledge base the identification-kind suites open: locale L2
// (tests/kb/identkind) with "Contacts" (four entity values, four known
// entities over two schemes, three patterns, the second with its stop flag,
// and the categorization libraries), "Loose" (a stored pattern without a
// grammar) and one definition per older format version ("Entity V7",
// "Entity V5"), and the libraries they name.
#pragma once

#include "kb_fixture.h"

namespace tvpptest {

inline void AddIdentKindKb(Kb& kb) {
  kb.Add("l2", Form::Zem, "identkind");
  kb.AddLibrary("grammar", "idr.gmr", "identrun");
  kb.AddLibrary("grammar", "ident.gmr", "ident");
  kb.AddLibrary("grammar", "addr.gmr");
  kb.AddLibrary("scheme", "idr_known.sch", "identrun");
  kb.AddLibrary("scheme", "places.sch", "identkind");
  kb.AddLibrary("scheme", "known_orgs.sch", "ident");
  kb.AddLibrary("regexlib", "idr_pre.rgx", "identrun");
  kb.AddLibrary("regexlib", "shape.rgx");
  kb.AddVocabulary("idr.vcb", "identrun");
  kb.AddVocabulary("ident.vcb", "ident");
}

}  // namespace tvpptest
