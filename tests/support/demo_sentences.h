// Two sentences in each language of the demonstration knowledge base, with
// the code of the language's locale: what the language and locale guesses
// must tell apart.
#pragma once

namespace zxtest {

struct DemoSentences {
  int locale;
  const char* sentences[2];
};

inline constexpr DemoSentences demo_sentences[] = {
    {29000, {"The weather is lovely this morning", "Where is the nearest train station?"}},
    {39000, {"Das Wetter ist heute wunderschön", "Wo ist der nächste Bahnhof?"}},
    {109000, {"El tiempo es muy agradable hoy", "¿Dónde está la estación de tren?"}},
    {35000, {"Il fait très beau ce matin", "Où se trouve la gare la plus proche ?"}},
    {55000, {"Oggi il tempo è bellissimo", "Dove si trova la stazione più vicina?"}},
    {28000, {"Het weer is vandaag prachtig", "Waar is het dichtstbijzijnde treinstation?"}},
    {88000, {"Não sei onde estão as minhas chaves", "Onde fica a estação de comboios?"}},
};

}  // namespace zxtest
