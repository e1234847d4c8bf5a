// The demonstration knowledge base's parse definition "Name" (EN, reached
// from ENUSA) through the object model, against a separate engine session
// over the same files: the token mappings are the engine's own parse, with
// either parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr int ENUSA = ZX_LOCALE_ENUSA;

// The names the demonstration parses: titles, initials, a particle, a suffix
// after a comma, the family name first, and two family names without a
// solution.
const char* const NAMES[] = {"Dr. Mary Ann Jones-Smith, Jr.", "  mr   john q. public ", "WILLIAM SMITHJR",
                             "JONES, MARY ANN", "Smith, John, Jr.", "Mary de Jones", "Smith Jones", "J. Smith",
                             "Mary Ann Jones", "Dr. Mary Ann Jones", ""};

// The engine's own parse, in a session of its own over root.
class EngineOracle {
 public:
  explicit EngineOracle(const std::string& root) {
    EXPECT_EQ(zx_session_encoding_set(session_, ENCODING_UTF8), 0);
    EXPECT_EQ(zx_zem_path_set(session_, root.c_str()), 0);
    EXPECT_GE(zx_zem_locale_load(session_, ENUSA, ZX_LOAD_ALL), 0) << session_.LastErrorText();
    EXPECT_EQ(zx_locale_set(session_, ENUSA), 0);
  }
  void InputLength(int length) { EXPECT_EQ(zx_parse_opt_params_input_length_override_set(session_, length), 0); }
  // Token names and values of name's parse; status the run's.
  Pairs Parse(const std::string& input, int& status) {
    zx_parse_info* info = nullptr;
    zx_aaaahb(&info);
    std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
    int count = 0;
    status = zx_aaaahd(session_, "Name", input.c_str(), tokens.data(), &count, info);
    Pairs pairs;
    for (int i = 0; i < count; ++i) {
      char name[ZX_PARSE_INFO_TEXT_SIZE] = {0};
      EXPECT_GE(zx_aaaaic(session_, info, i, name), 0);
      pairs.emplace_back(name, tokens[i].value);
    }
    zx_aaaahf(info);
    return pairs;
  }

 private:
  tvpptest::EngineSession session_;
};

TEST(ParseDemonstrationKb, TokenMappingsAreASeparateEngineSessionsParse) {
  tvpptest::Kb kb;
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  auto* zem = static_cast<ZemImp*>(ObtainZem());
  ASSERT_NE(zem, nullptr);
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  auto* name = dynamic_cast<DefinitionParseImp*>(enusa->FindDefinition("Name", DEFINITION_PARSE));
  ASSERT_NE(name, nullptr);
  EngineOracle engine(kb.root());

  // "Short" runs the chart parser, "Automatic" the LR parser from four words
  // on; each side is set alike.
  for (int length : {0, 2}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(zx_parse_opt_params_input_length_override_set(name->Session(), length), 0);
    engine.InputLength(length);
    for (const char* input : NAMES) {
      SCOPED_TRACE(input);
      std::unique_ptr<OutputNodeTokenMappings> mine(name->OutputOfDefinition(input));
      ASSERT_NE(mine, nullptr);
      int status = 0;
      const Pairs theirs = engine.Parse(input, status);
      EXPECT_GE(status, 0);
      Pairs pairs;
      for (const TokenPair& pair : mine->Result()) pairs.emplace_back(pair.first, pair.second);
      EXPECT_EQ(pairs, theirs);
      EXPECT_FALSE(mine->NoTokenMappings());
    }
    // The oracle is not empty: the demonstration's own reading of a name.
    std::unique_ptr<OutputNodeTokenMappings> doctor(name->OutputOfDefinition("Dr. Mary Ann Jones-Smith, Jr."));
    Pairs pairs;
    for (const TokenPair& pair : doctor->Result()) pairs.emplace_back(pair.first, pair.second);
    EXPECT_EQ(pairs, (Pairs{{"Name Prefix", "Dr."},
                            {"Given Name", "Mary"},
                            {"Middle Name", "Ann"},
                            {"Family Name", "Jones-Smith"},
                            {"Name Suffix", "Jr."}}));
  }
  ReleaseZem();
}

}  // namespace
