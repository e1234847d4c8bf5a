/*
 * Answers questions about analysed words, either from one engine record or from several readers
 * joined into one. The engine reader turns each question into one session call that fills a local
 * buffer or number. The joined reader numbers the words of its parts consecutively, finds the part
 * that holds a word and asks it with the part's own index. Callers are expected to ask for the
 * counts first and stay below them. Counts that are not per word come from the first part, so the
 * joined reader also covers parts that have fewer libraries or vocabularies.
 */
#include "objectmodel/definition/MorphAnalysisReader.h"

#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

using Text = char[ZX_MORPH_INFO_TEXT_SIZE];

}  // namespace

// Without a record every count is 0, so no question below it is asked; the
// ones above ask only while there is a record.

int EngineMorphAnalysisReader::WordCount() const {
  int count = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_analyzed_word_list_count_get, record_, &count);
  return count;
}

// The buffer lives only for this call; the return makes a std::string of it. It starts out empty,
// so the text is terminated even if the call writes nothing. The other text getters work the same
// way.
std::string EngineMorphAnalysisReader::Word(int i) const {
  Text text = "";
  ZxCall(session_, zx_morph_analyzer_info_analyzed_word_string_get, record_, i, text);
  return text;
}

std::string EngineMorphAnalysisReader::Uppercased(int i) const {
  Text text = "";
  ZxCall(session_, zx_morph_analyzer_info_uppercased_word_get, record_, i, text);
  return text;
}

int EngineMorphAnalysisReader::NormalizationCount() const {
  int count = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_normalization_regexlib_count_get, record_, &count);
  return count;
}

bool EngineMorphAnalysisReader::AnyNormalizationMatched() const {
  int matched = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_any_normalization_regexlib_matched_get, record_, &matched);
  return matched != 0;
}

// The engine reports the match as an int, so it goes through a local flag before it reaches the
// caller's bool.
std::string EngineMorphAnalysisReader::NormalizedBy(int i, int r, bool& matched) const {
  Text text = "";
  int flag = 0;
  ZxCall(session_, zx_morph_analyzer_info_analyzed_word_norm_per_regexlib_get, record_, i, r, text, &flag);
  matched = flag != 0;
  return text;
}

int EngineMorphAnalysisReader::VocabCount() const {
  int count = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_vocab_count_get, record_, &count);
  return count;
}

bool EngineMorphAnalysisReader::AnyVocabFound() const {
  int found = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_any_vocab_found_get, record_, &found);
  return found != 0;
}

// Needs a record: i and v have to lie below WordCount and VocabCount, which are both 0 without
// one.
int EngineMorphAnalysisReader::CategoryCount(int i, int v) const {
  int count = 0;
  ZxCall(session_, zx_morph_analyzer_info_analyzed_word_cat_count_per_vocab_get, record_, i, v, &count);
  return count;
}

std::string EngineMorphAnalysisReader::CategoryAbbreviation(int i, int v, int j) const {
  Text text = "";
  ZxCall(session_, zx_morph_analyzer_info_analyzed_word_cat_abbr_per_vocab_get, record_, i, v, j, text);
  return text;
}

int EngineMorphAnalysisReader::CategoryLikelihood(int i, int v, int j) const {
  int likelihood = 0;
  ZxCall(session_, zx_morph_analyzer_info_analyzed_word_cat_like_per_vocab_get, record_, i, v, j, &likelihood);
  return likelihood;
}

bool EngineMorphAnalysisReader::FuzzyEnabled() const {
  int fuzzy = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_fuzzy_enabled_get, record_, &fuzzy);
  return fuzzy != 0;
}

std::string EngineMorphAnalysisReader::Fuzzy(int i, int v) const {
  Text text = "";
  ZxCall(session_, zx_morph_analyzer_info_analyzed_word_fuzzy_per_vocab_get, record_, i, v, text);
  return text;
}

int EngineMorphAnalysisReader::CategorizationCount() const {
  int count = 0;
  if (record_) ZxCall(session_, zx_morph_analyzer_info_categorization_regexlib_count_get, record_, &count);
  return count;
}

bool EngineMorphAnalysisReader::AnyCategorizationMatched() const {
  int matched = 0;
  if (record_)
    ZxCall(session_, zx_morph_analyzer_info_any_categorization_regexlib_matched_get, record_, &matched);
  return matched != 0;
}

// The text and its likelihood come from a single call. The likelihood is cleared first, so the
// caller's former value cannot show through.
std::string EngineMorphAnalysisReader::RegexCategory(int i, int r, int& likelihood) const {
  Text text = "";
  likelihood = 0;
  ZxCall(session_, zx_morph_analyzer_info_cat_regex_info_per_regexlib_get, record_, i, r, text, &likelihood);
  return text;
}

bool EngineMorphAnalysisReader::NumberFlagged(int i) const {
  int flag = 0;
  ZxCall(session_, zx_morph_analyzer_info_num_check_flag_get, record_, i, &flag);
  return flag != 0;
}

int EngineMorphAnalysisReader::DefaultCount(int i) const {
  int count = 0;
  ZxCall(session_, zx_morph_analyzer_info_default_cats_count_get, record_, i, &count);
  return count;
}

std::string EngineMorphAnalysisReader::DefaultCategory(int i, int j, int& likelihood) const {
  Text text = "";
  likelihood = 0;
  ZxCall(session_, zx_morph_analyzer_info_default_cats_info_get, record_, i, j, text, &likelihood);
  return text;
}

// ---- several records as one ----

void JoinedMorphAnalysisReader::Add(std::unique_ptr<MorphAnalysisReader> part) {
  // The count has to be read before the move below, which leaves part null.
  const int words = part->WordCount();
  // Stores the joined index of the part's first word, so it must come before words_ grows. Parts
  // with 3, 0 and 2 words get the starts 0, 3 and 3, and words_ ends at 5. A negative count adds
  // nothing, which keeps the starts from ever decreasing.
  starts_.push_back(words_);
  parts_.push_back(std::move(part));
  words_ += words > 0 ? words : 0;
}

// Turns i from a joined index into the part's own index, in place. The search runs from the back
// so that, of parts with the same start, the last one is found, not an empty one before it: with
// starts 0, 3, 3 and 5 words, index 4 becomes word 1 of the third part. A negative index lies
// below every start and one from words_ on breaks off; both throw, as does any index when there
// are no parts.
const MorphAnalysisReader& JoinedMorphAnalysisReader::PartOf(int& i) const {
  for (std::size_t k = parts_.size(); k-- > 0;) {
    if (i < starts_[k]) continue;
    if (i >= words_) break;
    i -= starts_[k];
    return *parts_[k];
  }
  throw ExceptionInvalidInputImp("MorphAnalysisReader", MSG_INDEX_OUT_OF_RANGE);
}

// Asks the parts in order and stops at the first that says yes. Without parts the answer is false.
bool JoinedMorphAnalysisReader::Any(bool (MorphAnalysisReader::*flag)() const) const {
  for (const auto& part : parts_)
    if (((*part).*flag)()) return true;
  return false;
}

// PartOf changes i, so the argument has to be read after it. This relies on the C++17 rule that
// the object expression is evaluated before the arguments; the other one-line forwards below do
// too.
std::string JoinedMorphAnalysisReader::Word(int i) const { return PartOf(i).Word(i); }
std::string JoinedMorphAnalysisReader::Uppercased(int i) const { return PartOf(i).Uppercased(i); }
// The first part speaks for all. A later part may have fewer libraries, which NormalizedBy has to
// allow for.
int JoinedMorphAnalysisReader::NormalizationCount() const {
  return parts_.empty() ? 0 : parts_.front()->NormalizationCount();
}
bool JoinedMorphAnalysisReader::AnyNormalizationMatched() const {
  return Any(&MorphAnalysisReader::AnyNormalizationMatched);
}
std::string JoinedMorphAnalysisReader::NormalizedBy(int i, int r, bool& matched) const {
  const MorphAnalysisReader& part = PartOf(i);
  // If the first part has 2 libraries and this word's part has 1, r = 1 is valid for the caller
  // but not for the part. The word then counts as unmatched and comes back in its uppercased form.
  // By now i is the part's own index.
  if (r >= part.NormalizationCount()) {
    matched = false;
    return part.Uppercased(i);
  }
  return part.NormalizedBy(i, r, matched);
}
int JoinedMorphAnalysisReader::VocabCount() const { return parts_.empty() ? 0 : parts_.front()->VocabCount(); }
bool JoinedMorphAnalysisReader::AnyVocabFound() const { return Any(&MorphAnalysisReader::AnyVocabFound); }
int JoinedMorphAnalysisReader::CategoryCount(int i, int v) const {
  const MorphAnalysisReader& part = PartOf(i);
  // A vocabulary this part does not have counts as one without categories, so a caller that loops
  // up to this count never asks the part for an abbreviation or likelihood there.
  return v < part.VocabCount() ? part.CategoryCount(i, v) : 0;
}
std::string JoinedMorphAnalysisReader::CategoryAbbreviation(int i, int v, int j) const {
  return PartOf(i).CategoryAbbreviation(i, v, j);
}
int JoinedMorphAnalysisReader::CategoryLikelihood(int i, int v, int j) const {
  return PartOf(i).CategoryLikelihood(i, v, j);
}
// Only the first part is asked, so a true here does not hold for each part; Fuzzy checks the
// word's own part again.
bool JoinedMorphAnalysisReader::FuzzyEnabled() const { return !parts_.empty() && parts_.front()->FuzzyEnabled(); }
std::string JoinedMorphAnalysisReader::Fuzzy(int i, int v) const {
  const MorphAnalysisReader& part = PartOf(i);
  // Empty when the word's part lacks the vocabulary or has fuzzy matching off, so the part is not
  // asked for something it does not have.
  return v < part.VocabCount() && part.FuzzyEnabled() ? part.Fuzzy(i, v) : std::string();
}
int JoinedMorphAnalysisReader::CategorizationCount() const {
  return parts_.empty() ? 0 : parts_.front()->CategorizationCount();
}
bool JoinedMorphAnalysisReader::AnyCategorizationMatched() const {
  return Any(&MorphAnalysisReader::AnyCategorizationMatched);
}
std::string JoinedMorphAnalysisReader::RegexCategory(int i, int r, int& likelihood) const {
  const MorphAnalysisReader& part = PartOf(i);
  // Cleared before the range check, so that a library this part lacks gives likelihood 0 along
  // with the empty category.
  likelihood = 0;
  return r < part.CategorizationCount() ? part.RegexCategory(i, r, likelihood) : std::string();
}
bool JoinedMorphAnalysisReader::NumberFlagged(int i) const { return PartOf(i).NumberFlagged(i); }
// A count per word, so it comes from the word's own part and needs no range check in
// DefaultCategory as long as j stays below it.
int JoinedMorphAnalysisReader::DefaultCount(int i) const { return PartOf(i).DefaultCount(i); }
std::string JoinedMorphAnalysisReader::DefaultCategory(int i, int j, int& likelihood) const {
  return PartOf(i).DefaultCategory(i, j, likelihood);
}

}  // namespace TVPP
