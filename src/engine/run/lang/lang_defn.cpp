// Language-guess definitions: the kind part's life (init, copy, free), the
// training of its profile and the editing of its libraries and settings.
#include "engine/run/lang/lang_defn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/zem.h"

namespace zx {

// The entries go by position, so their order must follow the members of defn_kind_callbacks. This
// kind fills the first five and leaves the others null.
const defn_kind_callbacks lang_defn_callbacks = {
    lang_defn_part_init, lang_defn_part_read, lang_defn_part_write, lang_defn_part_copy, lang_defn_part_free,
    nullptr,             nullptr,             nullptr,              nullptr,             nullptr,
    nullptr,             nullptr,             nullptr,
    nullptr,  // binding_stale: no binding
};

namespace {

// A name's position is its value: "Scheme Only" is 0, "Equal" is 3 and "Regex Only" is 6.
// Reordering the names would change the meaning of values already held in definitions.
const char* const bias_names[] = {"Scheme Only", "Scheme Most",  "Scheme Slight", "Equal",
                                  "Regex Slight", "Regex Most", "Regex Only"};
// Positions are values here too, from 0 for "Very High" to 5 for "Never".
const char* const likelihood_names[] = {"Very High", "High", "Medium", "Low", "Very Low", "Never"};

// Finds a name's position by exact comparison, case included: "Equal" gives 3 while "equal" gives
// -1, as does a null name. The array's length is taken from its type, so it follows the table.
template <size_t N>
int32_t value_of(const char* const (&names)[N], const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

// A standard's number as atoi reads it, at least 1.
uint32_t standard_weight(const std::string& standard) {
  errno = 0;
  long long v = std::strtoll(standard.c_str(), nullptr, 10);
  // An entry whose standard holds no number still counts once: "12abc" gives 12, while "", "abc"
  // and "-3" all give 1.
  if (v < 1) return 1;
  // Large numbers are capped, not wrapped: "5000000000" gives 4294967295. strtoll stops at its own
  // maximum for still longer ones, so they end at the same cap.
  if (static_cast<unsigned long long>(v) > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Null when no library table is there, the index is unknown or its slot is not in use. The scheme
// is only borrowed, and no use is taken.
const scheme* scheme_at(zx_session_info_& s, int32_t index) {
  auto* sl = s.zem ? s.zem->schemes.at(index) : nullptr;
  return sl && sl->in_use() ? sl->lib.get() : nullptr;
}

// Appends a loaded library's index; the use goes back when that fails.
template <class T>
int keep_loaded(zx_session_info_& s, lib_kind kind, int32_t index, std::vector<T>& list, T item) {
  try {
    // Joins the path of a real allocation failure, so the loaded library's use goes back there
    // too.
    if (fault_hit()) throw std::bad_alloc();
    list.push_back(item);
    return 0;
  } catch (const std::bad_alloc&) {
    library_use_release(s, kind, index);
    return E_NO_MEMORY;
  }
}

// Copies a list of library entries, each taking a use unless keep_uses; an
// entry whose use could not be taken is left out.
template <class T, class Index>
int copy_uses(zx_session_info_& s, lib_kind kind, const std::vector<T>& src, std::vector<T>& dst, bool keep_uses,
              Index index_of) {
  for (const T& item : src) {
    if (fault_hit()) throw std::bad_alloc();
    // The room is made before the use is taken. If push_back had to allocate and failed, the use
    // would be held with no entry in dst to release it by.
    dst.reserve(dst.size() + 1);
    if (!keep_uses)
      if (int rc = library_use_add(s, kind, index_of(item)); rc < 0) return rc;
    // An entry gets into dst only after its use was taken or when uses are kept, so dst always
    // lists just what a clean-up has to release.
    dst.push_back(item);
  }
  return 0;
}

}  // namespace

// Null for a record of another kind, which keeps the cast from reading a foreign part.
lang_defn_part* lang_part(defn_record& r) {
  return r.kind == DK_LANG ? static_cast<lang_defn_part*>(r.part) : nullptr;
}
const lang_defn_part* lang_part(const defn_record& r) {
  return r.kind == DK_LANG ? static_cast<const lang_defn_part*>(r.part) : nullptr;
}

// Trimming is off because a key's blanks are part of its n-gram: a trimmed key would no longer
// have the window's length, and training would skip it.
uint32_t lang_scheme_flags(uint32_t options) {
  return SCH_NO_TRIM | ((options & LANG_CASE_SENSITIVE) ? 0u : static_cast<uint32_t>(SCH_CASELESS));
}

// A value outside the table gives the name of the equal bias. The bound must match the table's
// length, as must the 6 for the likelihoods.
const char* lang_bias_name(uint32_t bias) { return bias < 7 ? bias_names[bias] : bias_names[LANG_BIAS_EQUAL]; }
const char* lang_likelihood_name(uint32_t likelihood) {
  return likelihood < 6 ? likelihood_names[likelihood] : likelihood_names[LANG_LIKELIHOOD_MEDIUM];
}
int32_t lang_bias_value(const char* name) { return value_of(bias_names, name); }
int32_t lang_likelihood_value(const char* name) { return value_of(likelihood_names, name); }

// ---- training --------------------------------------------------------------

int lang_defn_profile_train(zx_session_info_& s, defn_record& r) {
  lang_defn_part* p = lang_part(r);
  if (!p || !p->profile) return E_ARG;
  ngram_profile& prof = *p->profile;
  // Training starts from an empty profile with the current window, so counts from an earlier
  // training do not add to the new ones.
  ngram_profile_clear(prof);
  prof.window = static_cast<uint32_t>(p->window);
  int32_t cps[NGRAM_CODEPOINTS_MAX];
  for (int32_t index : p->training_schemes) {
    const scheme* sch = scheme_at(s, index);
    // A scheme that is no longer loaded is passed over, and the profile is built from the rest.
    if (!sch) continue;
    for (size_t i = 0; i < sch->entries.size(); ++i) {
      // Keys of any other length (a changed window, a key that upper-casing
      // made longer) are not n-grams of this definition.
      if (text_to_codepoints(sch->entries.data(i), cps, NGRAM_CODEPOINTS_MAX) != static_cast<size_t>(p->window)) continue;
      // With a window of 3, the key "the" with standard "12" adds 12, while "ab" was skipped above
      // for its length.
      if (int rc = ngram_profile_count_add(prof, cps, standard_weight(sch->entries.standard(i)))) return rc;
    }
  }
  if (int rc = ngram_profile_finalise(prof)) return rc;
  // Set only after finalising succeeded; a failure earlier returns before this.
  p->trained = 1;
  return 0;
}

// ---- training schemes ------------------------------------------------------

int lang_training_scheme_load(zx_session_info_& s, const lang_defn_part& p, const char* name, int32_t* index) {
  int rc = scheme_load(&s, name, lang_scheme_flags(p.options), -1, 0, nullptr, 0, index);
  // Positive codes of the load are folded into 0, so callers can treat any nonzero result as a
  // failure.
  return rc < 0 ? rc : 0;
}

int lang_training_scheme_reload(zx_session_info_& s, lang_defn_part& p, size_t i, const char* name) {
  p.trained = 0;
  int32_t& slot = p.training_schemes[i];
  const scheme* now = scheme_at(s, slot);
  // The library is kept when both its name and its case handling already fit. A change of case
  // sensitivity alone therefore forces a new load.
  if (now && now->flags == lang_scheme_flags(p.options) && library_name(s, lib_kind::scheme, slot) == name)
    return 0;
  int32_t made = -1;
  if (int rc = lang_training_scheme_load(s, p, name, &made)) return rc;
  // The old use is given back only after the new load succeeded, so a failed load leaves the slot
  // on its old library.
  library_use_release(s, lib_kind::scheme, slot);
  slot = made;
  return 0;
}

int lang_training_scheme_append(zx_session_info_& s, lang_defn_part& p, const char* name) {
  int32_t made = -1;
  if (int rc = lang_training_scheme_load(s, p, name, &made)) return rc;
  if (int rc = keep_loaded(s, lib_kind::scheme, made, p.training_schemes, made)) return rc;
  // Reset only once the scheme is in the list; a failed append changes neither the list nor the
  // trained state.
  p.trained = 0;
  return 0;
}

void lang_training_schemes_release(zx_session_info_& s, lang_defn_part& p) {
  for (int32_t index : p.training_schemes) library_use_release(s, lib_kind::scheme, index);
  p.training_schemes.clear();
  p.training_schemes.shrink_to_fit();
}

int lang_options_change(zx_session_info_& s, lang_defn_part& p, uint32_t options) {
  if (options == p.options) return 0;
  // The XOR leaves a bit set where old and new options differ, and the mask keeps just the case
  // bit.
  const bool case_changed = ((options ^ p.options) & LANG_CASE_SENSITIVE) != 0;
  // Has to be stored before the reloads below, because they take the scheme flags from p.options.
  p.options = options;
  p.trained = 0;
  if (!case_changed) return 0;
  for (size_t i = 0; i < p.training_schemes.size(); ++i) {
    // An own copy of the name, since the reload may release the library it belongs to.
    const std::string name = library_name(s, lib_kind::scheme, p.training_schemes[i]);
    if (int rc = lang_training_scheme_reload(s, p, i, name.c_str())) return rc;
  }
  return 0;
}

// ---- known-pattern regexlibs -------------------------------------------------

int lang_known_regexlib_append(zx_session_info_& s, lang_defn_part& p, uint32_t likelihood, const char* name) {
  int32_t made = -1;
  if (int rc = library_load(s, lib_kind::regexlib, name, 0, LANG_REGEXLIB_NAME_IN_MAX, &made); rc < 0) return rc;
  // The trained state stays as it is: the profile is counted from the training schemes alone, not
  // from these regexlibs.
  return keep_loaded(s, lib_kind::regexlib, made, p.known, lang_known_regexlib{made, likelihood});
}

int lang_known_regexlib_replace(zx_session_info_& s, lang_defn_part& p, size_t i, uint32_t likelihood,
                                const char* name) {
  int32_t made = -1;
  if (int rc = library_load(s, lib_kind::regexlib, name, 0, LANG_REGEXLIB_NAME_IN_MAX, &made); rc < 0) return rc;
  lang_known_regexlib& e = p.known[i];
  // Released after the new library is loaded, so a failed load leaves the entry whole, with its
  // old regexlib and likelihood.
  library_use_release(s, lib_kind::regexlib, e.regexlib);
  e.regexlib = made;
  e.likelihood = likelihood;
  return 0;
}

void lang_known_regexlib_delete(zx_session_info_& s, lang_defn_part& p, size_t i) {
  // The index must be read and released before erase moves the later entries down over it.
  library_use_release(s, lib_kind::regexlib, p.known[i].regexlib);
  p.known.erase(p.known.begin() + static_cast<std::ptrdiff_t>(i));
  if (p.known.empty()) p.known.shrink_to_fit();
}

void lang_known_regexlibs_release(zx_session_info_& s, lang_defn_part& p) {
  for (const lang_known_regexlib& e : p.known) library_use_release(s, lib_kind::regexlib, e.regexlib);
  p.known.clear();
  p.known.shrink_to_fit();
}

// ---- kind callbacks ----------------------------------------------------------

int lang_defn_part_init(zx_session_info_& s, defn_record& r) {
  std::unique_ptr<lang_defn_part> p;
  if (!fault_hit()) p.reset(new (std::nothrow) lang_defn_part());
  int rc = p ? ngram_profile_create(&p->profile) : E_NO_MEMORY;
  // Either failure, of the part or of its profile, is reported as lack of memory, and the
  // unique_ptr frees the part on return.
  if (rc < 0) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for a language-guess definition.");
    return E_NO_MEMORY;
  }
  // From here the record owns the part, until lang_defn_part_free deletes it.
  r.part = p.release();
  return 0;
}

int lang_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const lang_defn_part* a = lang_part(src);
  lang_defn_part* b = lang_part(dst);
  // Two records without a part have nothing to copy and succeed; one part without the other is an
  // error.
  if (!a || !b) return a == b ? 0 : E_ARG;
  b->window = a->window;
  b->bias = a->bias;
  b->options = a->options;
  // The profile's counts are not copied, so the copy has to be trained before it has a profile of
  // its own.
  b->trained = 0;
  int rc;
  try {
    rc = copy_uses(s, lib_kind::scheme, a->training_schemes, b->training_schemes, keep_uses,
                   [](int32_t index) { return index; });
    // The regexlibs are copied only if all schemes were.
    if (rc >= 0)
      rc = copy_uses(s, lib_kind::regexlib, a->known, b->known, keep_uses,
                     [](const lang_known_regexlib& e) { return e.regexlib; });
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  if (rc < 0) {
    // Gives back the uses taken so far and deletes dst's part. With keep_uses none were taken, so
    // the same flag makes the clean-up release none.
    lang_defn_part_free(s, dst, keep_uses);
    return rc;
  }
  return 0;
}

// Everything is given back even after a failed release, so that nothing is
// left held; the first failure is returned.
int lang_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  lang_defn_part* p = lang_part(r);
  if (!p) return 0;
  int first = 0;
  // With keep_uses the libraries' uses are left alone, and only the part's own memory goes.
  if (!keep_uses) {
    for (int32_t index : p->training_schemes)
      if (int rc = library_use_release(s, lib_kind::scheme, index); rc < 0 && first == 0) first = rc;
    for (const lang_known_regexlib& e : p->known)
      if (int rc = library_use_release(s, lib_kind::regexlib, e.regexlib); rc < 0 && first == 0) first = rc;
  }
  ngram_profile_free(p->profile);
  delete p;
  // Leaves the record without a part, so a second call finds nothing and returns 0.
  r.part = nullptr;
  return first;
}

}  // namespace zx
