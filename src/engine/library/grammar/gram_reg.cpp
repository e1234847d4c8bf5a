// Grammars in the loaded knowledge base: the kind's hooks of the library
// protocol, grammar slots, and the exports that list, edit, create and write
// grammars.
#include "engine/library/grammar/gram_reg.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/library/library.h"
#include "engine/locale/zem.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// Connects grammars to the session's table of loaded libraries and exports the calls that load,
// create, list, edit and save them by slot index. The grammar_kind functions supply the steps that
// the shared library templates call for this kind. An export starts with ZX_ENTRY; those that look
// into a grammar then go from slot to category to rule through grammar_at, category_at and
// rule_at, and send texts out through out_text. Edits of rules note the edit count, change the
// grammar and call grammar_made_renew; when that refuses, the edit is taken back and the refusal
// returned.
constexpr size_t GRAMMAR_NAME_MAX = 4096;

}  // namespace

// ---- the kind's hooks ----

void grammar_kind::destroy(library* lib) noexcept { delete lib; }
// Does nothing and reports success; the grammar's memory is freed in destroy.
int grammar_kind::release_hook(zx_session_info_*, library&) { return 0; }

int grammar_kind::read(zx_session_info_& s, const load_request& request, zx_lock*, pointer& out) {
  pointer g;
  // A failed allocation and a hit fault both leave g null, so one test covers them.
  if (!fault_hit()) g.reset(new (std::nothrow) grammar());
  if (!g) return library_no_memory(s, row(), request.name);
  // A load under a lock has locked the file already: it is read as it is.
  int rc = grammar_file_read(&s, *g, request.name);
  // Only a negative status is a failure; a positive one is dropped and the load returns 0. On
  // failure g still owns the partly filled grammar and frees it, and out is left as it was.
  if (rc < 0) {
    ZX_REPORT(&s, rc, 157, request.name);
    return rc;
  }
  out = std::move(g);
  return 0;
}

int grammar_kind::write(zx_session_info_& s, library& g, const std::string&, const std::string& path, zx_lock* lock) {
  zx_xml_file* raw = nullptr;
  // The whole container is built in memory before path is used, so a grammar that cannot be built
  // never gets as far as the write.
  if (int rc = grammar_container_build(&s, g, &raw)) return rc;
  std::unique_ptr<zx_xml_file, xml_file_deleter> f(raw);
  return library_container_write(s, *f, path, lock);
}

// ---- grammar slots ----

int grammar_slot_get(zx_session_info_* s, int32_t index, grammar_slot** out) {
  if (!out) return E_ARG;
  if (!s) return E_NO_SESSION;
  grammar_slot* slot = s->zem ? s->zem->grammars.at(index) : nullptr;
  // A slot that exists but holds no grammar is still handed out, so callers must test in_use
  // before they use its lib.
  if (!slot) return E_INDEX;
  *out = slot;
  return 0;
}

void grammar_slot_release(zx_session_info_* s, grammar_slot* slot) {
  if (!s || !s->zem || !slot || !slot->in_use()) return;
  auto& table = s->zem->grammars;
  // The table releases by index, so the slot is searched for by its address. A slot that is not in
  // this session's table is left alone.
  for (int32_t i = 0; i < table.size(); ++i)
    if (table.at(i) == slot) {
      table.release(s, i);
      return;
    }
}

int grammar_slot_create(zx_session_info_* s, const char* name, int32_t* index) {
  *index = -1;
  if (!s || !s->zem) return E_NO_SESSION;
  if (!name) return E_ARG;
  // Reads at most 4096 bytes of name; a longer one is cut there.
  std::string kept(name, strnlen(name, GRAMMAR_NAME_MAX));
  grammar_kind::pointer g;
  if (!fault_hit()) g.reset(new (std::nothrow) grammar());
  if (!g) return library_no_memory(*s, grammar_kind::row(), kept.c_str());
  int32_t at = -1;
  // The index found in at is passed on whatever the status is, so callers should look at the
  // status first.
  int rc = library_insert<grammar_kind>(*s, kept.c_str(), g, at);
  *index = at;
  return rc;
}

int grammar_load_by_name(zx_session_info_* s, const char* name, int32_t* index) {
  *index = -1;
  if (!s || !s->zem) return E_NO_SESSION;
  if (!name) return E_ARG;
  load_request request;
  // Only the name is set; the other fields of the request keep their defaults.
  request.name = name;
  int32_t at = -1;
  int rc = boundary([&] { return library_load<grammar_kind>(*s, request, at); });
  *index = at;
  return rc;
}

}  // namespace zx

using namespace zx;

namespace {

// The first warning of a series of conversions, or the first failure.
struct conversions {
  // Exports that convert texts return this at the end in place of 0, so a warning reaches the
  // caller though the call did its work.
  int warning = 0;
  // Returns a negative status to end the call with, else 0.
  int take(int rc) { return warning_keep(rc, warning); }
};

// The grammar at a slot index; a slot that holds none counts as out of range.
int grammar_at(zx_session_info_& s, int index, grammar** out) { return library_at<grammar_kind>(s, index, *out); }

int category_at(grammar& g, int index, grammar_category** out) {
  // The cast lets one comparison cover both ends: -1 becomes 4294967295, which is past the last
  // category.
  if (static_cast<uint32_t>(index) >= g.categories.size()) return E_INDEX;
  *out = g.categories[static_cast<uint32_t>(index)].get();
  return 0;
}

int rule_at(grammar_category& c, int index, grammar_rule** out) {
  // A category without a list counts 0 rules, so the list is dereferenced below only when it
  // exists.
  if (static_cast<uint32_t>(index) >= grammar_category_rule_count(c)) return E_INDEX;
  *out = (*c.rules)[static_cast<uint32_t>(index)].get();
  return 0;
}

int out_text(zx_session_info_* s, const char* text, char* out, size_t limit) {
  return api_text_out(s, text, out, limit, 1);
}

}  // namespace

// lock is not among the arguments listed for ZX_ENTRY; it goes on to the loader as given.
ZX_EXPORT int zx_aaaace(zx_session_info_* session, const char* name, zx_lock* lock, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  return library_load_export<grammar_kind>(*session, name, lock, load_request{}, index);
}

ZX_EXPORT int zx_aaaacv(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return library_index_get<grammar_kind>(*session, name, index);
}

ZX_EXPORT int zx_aaaacl(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  return boundary([&]() -> int {
    char text[GRAMMAR_NAME_MAX + 1];
    // A nonzero status ends the call here, before a slot is made and before index is written.
    if (int rc = api_name_in(session, name, text, GRAMMAR_NAME_MAX, 1, "library name")) return rc;
    int32_t at = -1;
    int rc = grammar_slot_create(session, text, &at);
    *index = at;
    return rc;
  });
}

ZX_EXPORT int zx_aaaacf(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  int rc = library_unload<grammar_kind>(*session, index);
  // Positive results become 0, so the caller sees either a failure or plain success.
  return rc < 0 ? rc : 0;
}

ZX_EXPORT int zx_aaaacg(zx_session_info_* session, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  lock_release(session, lock);
  return 0;
}

ZX_EXPORT int zx_aaaacq(zx_session_info_* session, const char* path, const char* name, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(path), ZX_ARG(name));
  return library_file_create<grammar_kind>(*session, path, name, lock);
}

ZX_EXPORT int zx_aaaacp(zx_session_info_* session, int index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  return library_save_at<grammar_kind>(*session, index, lock);
}

// A slot without a grammar is an error here, while zx_aaaacr answers it with a count of 0.
ZX_EXPORT int zx_aaaach(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  grammar* g = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  *count = static_cast<int>(g->categories.size());
  return 0;
}

ZX_EXPORT int zx_aaaacr(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  grammar_slot* slot = nullptr;
  if (int rc = grammar_slot_get(session, index, &slot)) return rc;
  *count = slot->in_use() ? static_cast<int>(slot->lib->categories.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_aaaaci(zx_session_info_* session, int index, int category, char* abbrev, char* name,
                        int* rule_count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev), ZX_ARG(name), ZX_ARG(rule_count));
  // Both texts are emptied before the lookups, so a bad index leaves empty strings and not old
  // contents. rule_count is written only on success.
  abbrev[0] = 0;
  name[0] = 0;
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  if (int rc = category_at(*g, category, &c)) return rc;
  conversions conv;
  // A warning from the first text must not stop the second from being written, so conv keeps it
  // and only a failure returns here.
  if (int rc = conv.take(out_text(session, c->record.name, abbrev, 1028))) return rc;
  if (int rc = conv.take(out_text(session, c->record.description, name, 1028))) return rc;
  *rule_count = static_cast<int>(grammar_category_rule_count(*c));
  return conv.warning;
}

ZX_EXPORT int zx_aaaacs(zx_session_info_* session, int index, int category, char* abbr, int* derived_flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbr), ZX_ARG(derived_flag));
  abbr[0] = 0;
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  if (int rc = category_at(*g, category, &c)) return rc;
  int rc = out_text(session, c->record.name, abbr, 128);
  // A positive status does not end the call: the flag is still filled in and the status returned
  // after it. A category whose list is empty gets flag 0, like one with no list.
  if (rc < 0) return rc;
  *derived_flag = grammar_category_has_rules(*c) ? 1 : 0;
  return rc;
}

ZX_EXPORT int zx_aaaact(zx_session_info_* session, int index, int category, char* abbr) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbr));
  abbr[0] = 0;
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  if (int rc = category_at(*g, category, &c)) return rc;
  return out_text(session, c->record.name, abbr, 128);
}

ZX_EXPORT int zx_aaaacu(zx_session_info_* session, int index, int category, char* desc) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(desc));
  desc[0] = 0;
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  if (int rc = category_at(*g, category, &c)) return rc;
  // The limit of 256 matches the length to which grammar_category_init cuts descriptions.
  return out_text(session, c->record.description, desc, 256);
}

ZX_EXPORT int zx_aaaacj(zx_session_info_* session, int index, int category, int rule, int* priority,
                        int* cat_count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(priority), ZX_ARG(cat_count));
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  grammar_rule* r = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  if (int rc = category_at(*g, category, &c)) return rc;
  // The outputs are written only after all three lookups have succeeded, so a bad index leaves
  // them unchanged.
  if (int rc = rule_at(*c, rule, &r)) return rc;
  *priority = r->priority;
  *cat_count = static_cast<int>(r->elements.size());
  return 0;
}

ZX_EXPORT int zx_aaaack(zx_session_info_* session, int index, int category, int rule, int element,
                        char* abbrev) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev));
  abbrev[0] = 0;
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  grammar_rule* r = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  if (int rc = category_at(*g, category, &c)) return rc;
  if (int rc = rule_at(*c, rule, &r)) return rc;
  // The same cast as in category_at: a negative element becomes a large number and is refused. A
  // rule without elements refuses every index.
  if (static_cast<uint32_t>(element) >= r->elements.size()) return E_INDEX;
  return out_text(session, r->elements[static_cast<uint32_t>(element)]->record.name, abbrev, 1028);
}

ZX_EXPORT int zx_aaaacm(zx_session_info_* session, int index, const char* abbrev, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(abbrev), ZX_ARG(name));
  grammar* g = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  return boundary([&]() -> int {
    // The sizes match the cuts made by grammar_category_init, 128 and 256 bytes, with one more for
    // the terminator.
    char abbr[128 + 1];
    char desc[256 + 1];
    conversions conv;
    if (int rc = conv.take(api_text_in(session, abbrev, abbr, 128, 1))) return rc;
    if (int rc = conv.take(api_text_in(session, name, desc, 256, 1))) return rc;
    grammar_category c;
    // c is only a template on the stack: grammar_category_add stores a copy, so nothing may keep a
    // pointer to c. An empty name passes here and is refused by the add with -1.
    if (int rc = grammar_category_init(session, c, abbr, desc, nullptr)) return rc;
    // Must be read before the add, which raises edits: with 7 here, the grammar stands at 8 when
    // grammar_made_renew is given the 7.
    const uint32_t before = g->edits;
    if (int rc = grammar_category_add(session, *g, c)) return rc;
    // A category without rules, which no rule names: nothing made from the
    // grammar changes.
    grammar_made_renew(session, index, before, true);
    return conv.warning;
  });
}

ZX_EXPORT int zx_aaaacn(zx_session_info_* session, int index, int category, int priority) {
  ZX_ENTRY(session, edit_rule::needed);
  grammar* g = nullptr;
  grammar_category* c = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  // 10 and 90 are themselves allowed. This comes before the category lookup, so a call with both
  // values bad reports the priority.
  if (priority < 10 || priority > 90) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "Priority %d is outside 10 to 90.", priority);
    ZX_REPORT(session, E_ARG, 57, detail);
    return E_ARG;
  }
  if (int rc = category_at(*g, category, &c)) return rc;
  // The rule starts without elements, and zx_aaaaco appends them one at a time. Rules are compared
  // by elements alone, so a second empty rule in the category is refused with E_GRAMMAR whatever
  // its priority: one rule needs its first element before the next is created.
  grammar_rule empty;
  grammar_rule_init(empty, priority);
  // Has to be read before the add, which gives the category a list if it had none. The take-back
  // needs it to know whether to drop that list again.
  const bool had_list = c->rules != nullptr;
  const uint32_t before = g->edits;
  if (int rc = grammar_rule_add(*g, c, empty)) return rc;
  // On refusal the new rule is removed and the renewal run again for the restored grammar. Its
  // edit count is then two above before: one for the add and one for the take-back. The caller
  // gets the status of the first renewal, not of the second.
  if (int rc = grammar_made_renew(session, index, before, false)) {
    grammar_rule_take_back(*g, *c, had_list);
    grammar_made_renew(session, index, before, true);
    return rc;
  }
  return 0;
}

ZX_EXPORT int zx_aaaaco(zx_session_info_* session, int index, int category, int rule, const char* abbrev) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(abbrev));
  grammar* g = nullptr;
  if (int rc = grammar_at(*session, index, &g)) return rc;
  return boundary([&]() -> int {
    char abbr[1024 + 1];
    conversions conv;
    if (int rc = conv.take(api_text_in_1024(session, abbrev, abbr, 1))) return rc;
    const uint32_t before = g->edits;
    // Negative indexes turn into large unsigned numbers here and come back as E_INDEX. On failure
    // the grammar is unchanged, so there is nothing to take back.
    int rc = grammar_rule_element_add(*g, static_cast<uint32_t>(category), static_cast<uint32_t>(rule), abbr);
    if (rc) return rc;
    if ((rc = grammar_made_renew(session, index, before, false))) {
      // The indexes need no second check, since the add has just succeeded with them. The element
      // to remove is the rule's last, so no other edit of this rule may come between the add and
      // this call.
      grammar_rule_element_take_back(*g, *(*g->categories[static_cast<size_t>(category)]->rules)[static_cast<size_t>(rule)]);
      grammar_made_renew(session, index, before, true);
      return rc;
    }
    // A conversion warning is returned only once the element is in place and the renewal has
    // accepted it; a failure takes precedence.
    return conv.warning;
  });
}

// fourth is passed on without being listed for ZX_ENTRY, unlike the other three outputs.
ZX_EXPORT int zx_aaaacw(zx_session_info_* session, int index, char* iso, char* desc, int* code, int* fourth) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(desc), ZX_ARG(code));
  return library_locale_info_get<grammar_kind>(*session, index, iso, desc, code, fourth);
}

// The last parameter has no name and is not used, so its value has no effect.
ZX_EXPORT int zx_aaaacx(zx_session_info_* session, int index, const char* iso, const char* desc, int code, int) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(iso), ZX_ARG(desc));
  return library_locale_info_set<grammar_kind>(*session, index, iso, desc, code);
}

// name and desc belong to the grammar as a whole here, not to one of its categories.
ZX_EXPORT int zx_aaabaf(zx_session_info_* session, int index, const char* name, const char* desc) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(desc));
  return library_notes_set_at<grammar_kind>(*session, index, name, desc);
}
