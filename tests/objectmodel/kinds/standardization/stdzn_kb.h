// The knowledge base the standardization-kind suites open: locale L2 with
// the parse definition "Names" (Prefix, Given, Middle, Family, Suffix), the
// case definitions "Upper Names" and "Lower Names", and the standardization
// definition "Std Names" using three of the five tokens in the order Family,
// Given, Middle: Family with two normalization regexlibs, the scheme
// streets.sch (caseless element), separator ", ", case lower and "Lower
// Names"; Given without uppercasing; Middle without separator.  The
// definition's case is upper with "Upper Names".  The parse definition
// "Brackets" (datatype Pair, a grammar whose parser gives up on long inputs)
// and "Std Brackets" on it (First, Second, parsed input allowed) are for
// the runs.
#pragma once

#include "kb_fixture.h"

namespace tvpptest {

inline void AddStandardizationKindKb(Kb& kb) {
  kb.Add("l2", Form::Zem, "stdznkind");
  for (const char* file : {"shape.rgx", "names.rgx", "grow.rgx", "morph_norm.rgx"}) kb.AddLibrary("regexlib", file);
  kb.AddLibrary("scheme", "streets.sch");
  kb.AddLibrary("grammar", "person.gmr");
  kb.AddLibrary("grammar", "brackets.gmr");
  kb.AddLibrary("chopinfo", "basic.chp");
  kb.AddVocabulary("small.vcb");
}

}  // namespace tvpptest
