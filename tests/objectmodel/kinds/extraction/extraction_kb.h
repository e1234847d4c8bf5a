// The knowledge base the extraction-kind suites open: locale L2 of
// tests/kb/extractkind with its definitions, and the libraries they name
// (the grammars, vocabulary and scheme of the engine's extraction fixture).
//
// L2 holds the datatypes Contact (Name, Phone, E-mail), Pair (Zip, Phone)
// and Wide (T01 to T32), and the extraction definitions
// - "Contact" on Contact: chopper basic.chp, preprocessing names.rgx, the
//   vocabulary xtrac.vcb, the default category WORD (30), the
//   categorization regexlib names.rgx (SUFFIX, 70), the schemes states
//   (to Phone) and keyed (to E-mail, case-sensitive), and three patterns: ADDR of
//   xtrac.gmr seeking STREET for Name, CITY of xtrac.gmr seeking CITY for
//   E-mail (phrase), ADDR of swap.gmr seeking NUM for Phone; parser on,
//   separator " + ";
// - "Bare" on Contact: chopper basic.chp and tokens only, parser off;
// - "Wide" on Wide: chopper basic.chp, 32 tokens.
#pragma once

#include <string>

#include "kb_fixture.h"
#include "tarvex82.h"

namespace tvpptest {

inline constexpr int EXTRACTION_L2 = 800001;

inline void AddExtractionKindKb(Kb& kb) {
  kb.Add("l2", Form::Zem, "extractkind");
  kb.AddLibrary("grammar", "xtrac.gmr", "xtrac");
  kb.AddLibrary("grammar", "swap.gmr", "xtrac");
  kb.AddLibrary("scheme", "states.sch", "xtrac");
  kb.AddLibrary("scheme", "keyed.sch");
  kb.AddLibrary("regexlib", "names.rgx");
  kb.AddLibrary("chopinfo", "basic.chp");
  kb.AddVocabulary("xtrac.vcb", "xtrac");
}

}  // namespace tvpptest
