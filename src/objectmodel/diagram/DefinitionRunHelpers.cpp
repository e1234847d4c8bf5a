// The results of the word-analysis boxes, read from the analysis record of
// a kind's run.  Each stage runs the stages before it on the same result,
// so the result shows the state after the chosen box.
//
// The category stages hold one entry per analyzed word, in analyzed-word
// order, made by the first stage that needs entries; its word is the
// normalized form (after the last normalization regexlib, the upper-cased
// word without any), or the word as found when normalization emptied it.
// Entry i is always analyzed word i.
#include <algorithm>
#include <string>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/MorphAnalysisReader.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "tvpp/OutputImp.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinition";
// The record holds no more words than this.
constexpr int MAX_WORDS = 128;
// Stands in for a library index when there is no normalization library. It lies above every real
// index, so CheckLibrary would refuse it and must be skipped for it.
constexpr unsigned NO_LIBRARY = ~0u;

// The bound of the loops that read words: a negative count gives 0, a count of 500 gives 128.
int Words(const MorphAnalysisReader& record) { return std::min(std::max(record.WordCount(), 0), MAX_WORDS); }

// Only the text after the last library matters here, so the match flag is dropped. With three
// libraries the record is asked for index 2. An empty return is meaningful: callers use it to pick
// the word as found or to skip the word.
std::string Normalized(const MorphAnalysisReader& record, int i) {
  const int libraries = record.NormalizationCount();
  if (libraries <= 0) return record.Uppercased(i);
  bool matched = false;
  return record.NormalizedBy(i, libraries - 1, matched);
}

// Runs before anything reads *out, so a null out is refused instead of dereferenced.
void CheckOut(Output** out) {
  if (!out) throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
}

// Creates the result on first use and otherwise hands back the one already there. The word count
// matters only at creation, which is why later stages can pass 0.
OutputNodeMultiWordTransformImp& Transform(Output** out, int words) {
  if (!*out) *out = new OutputNodeMultiWordTransformImp(static_cast<unsigned>(words));
  auto* result = dynamic_cast<OutputNodeMultiWordTransformImp*>(*out);
  if (!result) throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
  return *result;
}

OutputNodeLibVocabImp& Categories(Output** out) {
  if (!*out) *out = new OutputNodeLibVocabImp(true);
  // The caller may hand in a result from an earlier box. One of another class cannot hold
  // categories and is refused.
  auto* result = dynamic_cast<OutputNodeLibVocabImp*>(*out);
  if (!result) throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
  return *result;
}

// One entry per analyzed word from the first missing one on.
void EnsureEntries(const MorphAnalysisReader& record, OutputNodeLibVocabImp& result) {
  const int words = Words(record);
  // Starting at the present size makes repeated calls harmless: with 3 entries and 5 words only
  // words 3 and 4 are added, and a further call adds nothing.
  for (int i = static_cast<int>(result.Result().size()); i < words; ++i) {
    const std::string normalized = Normalized(record, i);
    result.AddWord(normalized.empty() ? record.Word(i) : normalized);
  }
}

// A library the record does not have, while there are words to read for
// it.  Without words (no record) nothing is read and every box shows none.
void CheckLibrary(int words, unsigned index, int libraries) {
  // The count is raised to at least 0 before the cast, because a negative one would turn into a
  // huge unsigned value and let any index pass. With two libraries, indexes 0 and 1 pass and 2
  // throws.
  if (words > 0 && index >= static_cast<unsigned>(std::max(libraries, 0)))
    throw ExceptionInvalidInputImp(SOURCE, MSG_INDEX_OUT_OF_RANGE);
}

int Entries(const OutputNodeLibVocabImp& result) { return static_cast<int>(result.Result().size()); }

// Compares the abbreviations exactly. The entry must exist, since i is not checked against the
// size.
bool Carries(const OutputNodeLibVocabImp& result, int i, const std::string& category) {
  for (const OutputCategoryLikelihood* held : result.Result()[static_cast<size_t>(i)].categories)
    if (held->Category() == category) return true;
  return false;
}

// A stage that fails deletes the result it created: the caller's pointer
// is null again.
template <class Stage>
Output* Guarded(Output** out, Stage&& stage) {
  CheckOut(out);
  // Must be noted before the stage runs, as the stage fills *out. A result the caller passed in is
  // kept on failure, with whatever the stage had already added to it.
  const bool created = !*out;
  try {
    stage();
    return *out;
  } catch (...) {
    if (created) {
      // Stages nest, so an inner guard may already have deleted the result and cleared the
      // pointer. Deleting null then does nothing.
      delete *out;
      *out = nullptr;
    }
    throw;
  }
}

}  // namespace

Output* DefinitionImp::RunHelperMorphAnalyzer(zx_morph_analyzer_info* record, const NodeType& type, unsigned index,
                                              Output** out) const {
  // The reader is a local that lives until the chosen stage returns, so a stage may use it only
  // during the call.
  const EngineMorphAnalysisReader reader(session_, record);
  return RunHelperMorphAnalyzer(reader, type, index, out);
}

Output* DefinitionImp::RunHelperMorphAnalyzer(const MorphAnalysisReader& record, const NodeType& type,
                                              unsigned index, Output** out) const {
  // Only the three single-library boxes use index; for the others it is ignored. An unknown type
  // throws before out is looked at.
  switch (type) {
    case NODE_NORMALIZATION_UPPERCASE: return RunHelperNodeNormalizationUppercase(record, out);
    case NODE_LIB_REGEX_NORMALIZATION: return RunHelperNodeLibRegexNormalization(record, index, out);
    case GROUP_LIB_REGEX_NORMALIZATION: return RunHelperGroupLibRegexNormalization(record, out);
    case GROUP_NORMALIZATION: return RunHelperGroupNormalization(record, out);
    case NODE_LIB_VOCAB: return RunHelperNodeLibVocab(record, index, out);
    case GROUP_LIB_VOCAB: return RunHelperGroupLibVocab(record, out);
    case NODE_LIB_REGEX_CATEGORIZATION: return RunHelperNodeLibRegexCategorization(record, index, out);
    case GROUP_LIB_REGEX_CATEGORIZATION: return RunHelperGroupLibRegexCategorization(record, out);
    case NODE_NUMBER_CHECK: return RunHelperNodeNumberCheck(record, out);
    case NODE_DEFAULT_CATEGORIES: return RunHelperNodeDefaultCategories(record, out);
    case GROUP_CATEGORIZATION: return RunHelperGroupCategorization(record, out);
    default: throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
  }
}

// ---- normalization ----

Output* DefinitionImp::RunHelperNodeNormalizationUppercase(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    const int words = Words(record);
    OutputNodeMultiWordTransformImp& result = Transform(out, words);
    for (int i = 0; i < words; ++i) {
      const std::string word = record.Word(i);
      const std::string upper = record.Uppercased(i);
      result.Add(word.c_str(), upper.c_str());
      // The flag is only ever raised here, so one differing word is enough: "Abc" to "ABC" raises
      // it, "ABC" alone does not.
      if (upper != word) result.Changed(true);
    }
  });
}

Output* DefinitionImp::RunHelperNodeLibRegexNormalization(const MorphAnalysisReader& record, unsigned index,
                                                          Output** out) const {
  return Guarded(out, [&] {
    const int words = Words(record);
    // NO_LIBRARY is at or above any count, so checking it would throw as soon as there are words.
    if (index != NO_LIBRARY) CheckLibrary(words, index, record.NormalizationCount());
    OutputNodeMultiWordTransformImp& result = Transform(out, words);
    for (int i = 0; i < words; ++i) {
      const std::string word = record.Word(i);
      if (index == NO_LIBRARY) {
        // With no library the pair shows upper-casing alone, and the changed flag is left as it
        // was.
        result.Add(word.c_str(), record.Uppercased(i).c_str());
        continue;
      }
      bool matched = false;
      // The record is asked directly for the text after this library, so unlike the category
      // stages no earlier stage has to run first. Each pair leads from the word as found to that
      // text.
      const std::string normalized = record.NormalizedBy(i, static_cast<int>(index), matched);
      result.Add(word.c_str(), normalized.c_str());
      // The record's match flag decides here, not a comparison of the two texts.
      if (matched) result.Changed(true);
    }
  });
}

Output* DefinitionImp::RunHelperGroupLibRegexNormalization(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    const int libraries = record.NormalizationCount();
    // With three libraries this runs index 2; with none it falls back to upper-casing alone.
    RunHelperNodeLibRegexNormalization(record, libraries > 0 ? static_cast<unsigned>(libraries - 1) : NO_LIBRARY,
                                       out);
    // Replaces the last library's own answer with whether any library matched. The result exists
    // by now, so the 0 is not used as a size.
    Transform(out, 0).Changed(record.AnyNormalizationMatched());
  });
}

Output* DefinitionImp::RunHelperGroupNormalization(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    RunHelperGroupLibRegexNormalization(record, out);
    OutputNodeMultiWordTransformImp& result = Transform(out, 0);
    bool changed = false;
    // Recomputed from the pairs so that upper-casing counts too: "Abc" becoming "ABC" without any
    // library match is no change for the library group, but is one here.
    for (const OutputWordTransform& pair : result.Result()) changed = changed || pair.word != pair.transformed;
    result.Changed(changed);
  });
}

// ---- categories ----

Output* DefinitionImp::RunHelperNodeLibVocab(const MorphAnalysisReader& record, unsigned index, Output** out) const {
  return Guarded(out, [&] {
    // Checked before the recursion, so a bad index throws before any earlier vocabulary has run.
    CheckLibrary(Words(record), index, record.VocabCount());
    // Index 2 first runs 1, which runs 0, so the categories of vocabularies 0, 1 and 2 gather on
    // the same entries in that order.
    if (index > 0) RunHelperNodeLibVocab(record, index - 1, out);
    OutputNodeLibVocabImp& result = Categories(out);
    // Appending the entries counts as a change of the first vocabulary.
    result.Changed(false);
    // Index 0 is the innermost call, so the entries stand before any vocabulary adds categories to
    // them.
    if (index == 0) EnsureEntries(record, result);
    const int v = static_cast<int>(index);
    const bool fuzzy = record.FuzzyEnabled();
    for (int i = 0; i < Entries(result); ++i) {
      // A word that normalization emptied still has its entry, showing the word as found, but gets
      // no vocabulary categories.
      if (Normalized(record, i).empty()) continue;
      const int count = record.CategoryCount(i, v);
      if (count <= 0) continue;
      // Read once per word and vocabulary and passed along with each of its categories; without
      // fuzzy matching it stays empty.
      const std::string fuzzyText = fuzzy ? record.Fuzzy(i, v) : std::string();
      for (int j = 0; j < count; ++j) {
        const std::string category = record.CategoryAbbreviation(i, v, j);
        if (!category.empty())
          result.AddCategory(static_cast<unsigned>(i), fuzzyText, category, record.CategoryLikelihood(i, v, j));
      }
    }
    result.SortCategories();
  });
}

Output* DefinitionImp::RunHelperGroupLibVocab(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    const int vocabularies = record.VocabCount();
    // The last vocabulary pulls in all the earlier ones. Its flag covers only itself, so it is
    // replaced by the answer for any vocabulary.
    if (vocabularies > 0) {
      RunHelperNodeLibVocab(record, static_cast<unsigned>(vocabularies - 1), out);
      Categories(out).Changed(record.AnyVocabFound());
    }
    // Also creates the result when there are no vocabularies, so this stage never returns null.
    Categories(out).SortCategories();
  });
}

Output* DefinitionImp::RunHelperNodeLibRegexCategorization(const MorphAnalysisReader& record, unsigned index,
                                                           Output** out) const {
  return Guarded(out, [&] {
    CheckLibrary(Words(record), index, record.CategorizationCount());
    // The recursion ends in the whole vocabulary group: index 1 runs index 0, which runs that
    // group, and then each library adds its categories on the way back.
    if (index == 0)
      RunHelperGroupLibVocab(record, out);
    else
      RunHelperNodeLibRegexCategorization(record, index - 1, out);
    OutputNodeLibVocabImp& result = Categories(out);
    // Needed when there are no vocabularies, since the vocabulary group then makes no entries.
    // Otherwise it adds nothing.
    EnsureEntries(record, result);
    bool changed = false;
    for (int i = 0; i < Entries(result); ++i) {
      int likelihood = 0;
      const std::string category = record.RegexCategory(i, static_cast<int>(index), likelihood);
      if (category.empty()) continue;
      result.AddCategory(static_cast<unsigned>(i), "", category, likelihood);
      changed = true;
    }
    // Overwrites the flag left by the stages before, so it tells only whether this library gave
    // some word a category.
    result.Changed(changed);
    result.SortCategories();
  });
}

Output* DefinitionImp::RunHelperGroupLibRegexCategorization(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    const int libraries = record.CategorizationCount();
    if (libraries > 0)
      RunHelperNodeLibRegexCategorization(record, static_cast<unsigned>(libraries - 1), out);
    else
      RunHelperGroupLibVocab(record, out);
    OutputNodeLibVocabImp& result = Categories(out);
    // Takes the place of the last library's flag, or of the vocabulary group's when there are no
    // libraries.
    result.Changed(record.AnyCategorizationMatched());
    result.SortCategories();
  });
}

namespace {

// Word i's default categories that its entry does not carry yet; whether
// any was added.
bool AddDefaults(const MorphAnalysisReader& record, OutputNodeLibVocabImp& result, int i) {
  bool added = false;
  const int count = record.DefaultCount(i);
  for (int j = 0; j < count; ++j) {
    int likelihood = 0;
    const std::string category = record.DefaultCategory(i, j, likelihood);
    // Skipping what the entry already carries avoids duplicates and makes a second call for the
    // same word add nothing. With defaults N and V on an entry that holds N, only V is added and
    // the return is true.
    if (category.empty() || Carries(result, i, category)) continue;
    result.AddCategory(static_cast<unsigned>(i), "", category, likelihood);
    added = true;
  }
  return added;
}

}  // namespace

Output* DefinitionImp::RunHelperNodeNumberCheck(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    RunHelperGroupLibRegexCategorization(record, out);
    OutputNodeLibVocabImp& result = Categories(out);
    EnsureEntries(record, result);
    bool changed = false;
    // Only words the record flags as numbers get their defaults at this stage; the flag test comes
    // first so that the others are left untouched.
    for (int i = 0; i < Entries(result); ++i)
      if (record.NumberFlagged(i) && AddDefaults(record, result, i)) changed = true;
    result.Changed(changed);
    result.SortCategories();
  });
}

Output* DefinitionImp::RunHelperNodeDefaultCategories(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    // Starts from the categorization libraries, not from the number check. Flagged words therefore
    // get their defaults in the loop below.
    RunHelperGroupLibRegexCategorization(record, out);
    OutputNodeLibVocabImp& result = Categories(out);
    EnsureEntries(record, result);
    // What the number check gave a word is no change of this stage.
    bool changed = false;
    for (int i = 0; i < Entries(result); ++i) {
      if (Normalized(record, i).empty()) continue;
      const bool flagged = record.NumberFlagged(i);
      // AddDefaults must stand on the left: with the operands swapped, the short circuit would
      // keep flagged words from getting their defaults at all.
      if (AddDefaults(record, result, i) && !flagged) changed = true;
    }
    result.Changed(changed);
    result.SortCategories();
  });
}

Output* DefinitionImp::RunHelperGroupCategorization(const MorphAnalysisReader& record, Output** out) const {
  return Guarded(out, [&] {
    RunHelperNodeDefaultCategories(record, out);
    OutputNodeLibVocabImp& result = Categories(out);
    // For the whole group one entry is enough to count as changed, even if it carries no category.
    result.Changed(!result.Result().empty());
    result.SortCategories();
  });
}

}  // namespace TVPP
