// The demonstration knowledge base's locale guesses "Text" (one in each
// language's locale) through the object model, against a separate engine
// session over the same files: every demonstration sentence scores for each
// locale as the engine scores it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../support/demo_sentences.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/kinds/guesslocale/ImplementDefinitionGuessLocale.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

struct DemoLocale {
  const char* iso;
  int code;
};
const DemoLocale LOCALES[] = {{"EN", 29000}, {"DE", 39000}, {"ES", 109000}, {"FR", 35000},
                              {"IT", 55000}, {"NL", 28000}, {"PT", 88000}};

TEST(GuessLocaleDemonstrationKb, EverySentenceScoresAsASeparateEngineSessionScoresIt) {
  tvpptest::Kb kb;
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  auto* zem = static_cast<ZemImp*>(ObtainZem());
  ASSERT_NE(zem, nullptr);
  zem->Path(kb.root());
  tvpptest::EngineSession engine;
  ASSERT_EQ(zx_session_encoding_set(engine, ENCODING_UTF8), 0);
  ASSERT_EQ(zx_zem_path_set(engine, kb.root().c_str()), 0);
  for (const DemoLocale& locale : LOCALES) {
    SCOPED_TRACE(locale.iso);
    auto* deep = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale(locale.iso));
    ASSERT_NE(deep, nullptr);
    auto* text = dynamic_cast<DefinitionGuessLocaleImp*>(deep->FindDefinition("Text", DEFINITION_GUESS_LOCALE));
    ASSERT_NE(text, nullptr);
    ASSERT_GE(zx_zem_locale_load(engine, locale.code, ZX_LOAD_ALL), 0) << engine.LastErrorText();
    ASSERT_EQ(zx_locale_set(engine, locale.code), 0);
    unsigned own = 0;
    for (const zxtest::DemoSentences& language : zxtest::demo_sentences)
      for (const char* sentence : language.sentences) {
        SCOPED_TRACE(sentence);
        int theirs = -1;
        ASSERT_EQ(zx_locale_set(engine, locale.code), 0);
        EXPECT_GE(zx_guess_locale_score(engine, "Text", sentence, locale.code, &theirs), 0) << engine.LastErrorText();
        std::unique_ptr<OutputNodeGuessScoring> mine(text->OutputOfDefinition(sentence));
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->Confidence(), static_cast<unsigned>(theirs));
        if (language.locale == locale.code) own += mine->Confidence();
      }
    // Not a vacuous comparison: the locale's own sentences score.
    EXPECT_GT(own, 0u);
  }
  ReleaseZem();
}

}  // namespace
