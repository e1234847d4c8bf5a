// The knowledge base the gender-kind suites open: locale L2 with the parse
// definition "Names" (Prefix, Given, Middle, Family, Suffix) and the gender
// definition "Gender Names" embedding it: entities M, F, U (U default), the
// vocabularies genders.vcb and more.vcb (stop), and the tokens Given (match
// regexlib endings.rgx giving F) and Family (stop flag), each voting MALE M,
// FEMALE F, NICK U.  "Gender People" is the same on the parse definition
// "People" (datatype Person: Given, Middle, Family, Other) of the engine's
// gender fixture, which parses names of people.vcb (ANN, BEA, CAROL, KIM
// given; SMITH, JONES family) and fails on any other; "Gender Brackets"
// (token First) embeds "Brackets" (datatype Pair), whose ambiguous grammar
// makes the parser give up (202) on forty words.
#pragma once

#include "kb_fixture.h"

namespace tvpptest {

inline void AddGenderKindKb(Kb& kb) {
  kb.Add("l2", Form::Zem, "genderkind");
  for (const char* file : {"shape.rgx", "names.rgx", "grow.rgx", "morph_norm.rgx"}) kb.AddLibrary("regexlib", file);
  kb.AddLibrary("regexlib", "endings.rgx", "gender");
  kb.AddLibrary("grammar", "person.gmr");
  kb.AddLibrary("grammar", "people.gmr", "parse");
  kb.AddLibrary("grammar", "brackets.gmr");
  kb.AddLibrary("chopinfo", "basic.chp");
  kb.AddVocabulary("small.vcb");
  kb.AddVocabulary("genders.vcb", "gender");
  kb.AddVocabulary("more.vcb", "gender");
  kb.AddVocabulary("people.vcb", "parse");
}

}  // namespace tvpptest
