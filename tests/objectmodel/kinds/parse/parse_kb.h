// The knowledge base the parse-kind suites open: locale L2 with its "Names"
// and "Brackets" parse definitions, and the libraries they and their edits
// name.
#pragma once

#include "kb_fixture.h"

namespace tvpptest {

inline void AddParseKindKb(Kb& kb) {
  kb.Add("l2", Form::Zem, "parsekind");
  for (const char* file : {"shape.rgx", "grow.rgx", "names.rgx", "morph_norm.rgx"}) kb.AddLibrary("regexlib", file);
  kb.AddLibrary("grammar", "person.gmr");
  kb.AddLibrary("grammar", "addr.gmr");
  kb.AddLibrary("grammar", "brackets.gmr");
  kb.AddLibrary("chopinfo", "basic.chp");
  kb.AddVocabulary("small.vcb");
  kb.AddVocabulary("turkish.vcb");
}

}  // namespace tvpptest
