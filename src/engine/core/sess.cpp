// Session lifecycle: start, clone and teardown in their fixed orders, the
// knowledge-base root and search path, options and version.
#include "engine/core/sess.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/fault.h"
#include "engine/core/path.h"
#include "engine/core/pool.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "platform/msg.h"

namespace zx {

namespace {

constexpr int PATH_TEXT_MAX = 16384;

// The last session id given in this process.
std::atomic<uint64_t> last_session_id{0};

// Teardown order of the per-session parts (work areas, arenas, scheme and
// chop work areas, built-in choppers).
const session_part_id teardown_order[] = {
    SP_CHOPPER_BUILTIN_2, SP_CHOPPER_BUILTIN_3, SP_SCHEME_WS, SP_PHONETICS_WS, SP_CHOP_WS, SP_PARSE_WS,
    SP_CASE_WS,           SP_STDZN_WS,          SP_IDENT_WS,  SP_MATCH_WS,  SP_GENDER_WS,
    SP_GUESS_WS,          SP_EXTRACT_WS,        SP_LANG_WS,   SP_PATRN_WS,  SP_MORPH_WS,
    SP_ARENA_0,           SP_ARENA_1,           SP_ARENA_2,           SP_DEFN_NAMES,
    SP_REGEXLIB_WS,
};

int keep_root(zx_session_info_& s, const char* root) {
  if (fault_hit()) return E_NO_MEMORY;
  std::string* copy = new (std::nothrow) std::string();
  if (!copy) return E_NO_MEMORY;
  try {
    copy->assign(root);
  } catch (const std::bad_alloc&) {
    delete copy;
    return E_NO_MEMORY;
  }
  delete s.root;
  s.root = copy;
  return 0;
}

int install_root_path(zx_session_info_& s) {
  std::string list;
  try {
    list = search_path_list_for_root(*s.root);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  if (fault_hit()) return E_NO_MEMORY;
  return search_path_set(s, list.c_str());
}

// The longest folder of the search path: one whose files, whatever their
// names (NAME_MAX bytes at most), the system can open by their paths
// (PATH_MAX bytes with the terminator), as every load and save does.
constexpr size_t FOLDER_PATH_MAX = PATH_MAX - 2 - NAME_MAX;
// The longest subfolder name a root gets ("/chopinfo", "/regexlib").
constexpr size_t ROOT_SUBFOLDER_MAX = 9;

// A folder too long to hold files the system can open is refused where it
// is given, with its limit: taken, it would give every load "not found".
int folder_length_check(zx_session_info_* s, const std::string& folder, const char* what, size_t limit) {
  if (folder.size() <= limit) return 0;
  const std::string text = std::string("The ") + what + " of " + std::to_string(folder.size()) +
                           " bytes is longer than the " + std::to_string(limit) +
                           " bytes a folder's path may have (the system opens no path longer than " +
                           std::to_string(PATH_MAX - 1) + " bytes, PATH_MAX, and a file's name there may take " +
                           std::to_string(NAME_MAX) + "): '" + folder + "'.";
  if (s) ZX_REPORT(s, E_ARG, 57, text.c_str());
  return E_ARG;
}

// The search path is a ";"-separated list: a root holding ';' would be cut
// into folders it does not name (one of them relative to the working
// folder), so it is refused.
int root_check(zx_session_info_& s, const char* root) {
  if (int rc = folder_length_check(&s, root, "knowledge-base root", FOLDER_PATH_MAX - ROOT_SUBFOLDER_MAX)) return rc;
  if (!std::strchr(root, ';')) return 0;
  const std::string text = std::string("The knowledge-base root '") + root +
                           "' holds ';', the separator of the search path.";
  ZX_REPORT(&s, E_ARG, 57, text.c_str());
  return E_ARG;
}

// Creates the search-path record and, for a non-empty root, installs the
// root's eight subfolders.
int search_path_build(zx_session_info_& s, const char* root) {
  if (int rc = search_path_create(&s.path)) return rc;
  if (!root || !root[0]) return 0;
  if (int rc = root_check(s, root)) return rc;
  if (int rc = keep_root(s, root)) return rc;
  return install_root_path(s);
}

void free_parts(zx_session_info_& s) {
  for (session_part_id id : teardown_order) {
    const session_part& p = session_part_get(id);
    if (s.parts[id] && p.destroy) p.destroy(s, s.parts[id]);
    s.parts[id] = nullptr;
  }
}

}  // namespace

void* session_part_use(zx_session_info_& s, session_part_id id) {
  if (id >= SP_COUNT) return nullptr;
  if (void* made = s.parts[id]) return made;
  const session_part& p = session_part_get(id);
  if (!p.create || fault_hit()) return nullptr;
  void* slot = nullptr;
  if (p.create(s, &slot) != 0) return nullptr;  // a failing create leaves nothing behind
  s.parts[id] = slot;
  return slot;
}

void call_begin(zx_session_info_& s) {
  const uint64_t serial = s.call.last + 1;
  s.call = call_budget{};
  s.call.serial = s.call.last = serial;
  s.call.expressions.call = serial;
  call_backstop_wire(s);
  if (const uint32_t k = fault_budget_scale(); k > 1) call_budget_scale(s.call, k);
}

call_apart::call_apart(zx_session_info_& s) : s_(s), outer_(s.call) { call_begin(s); }

// The serials given inside stay given: a later call never takes one again.
call_apart::~call_apart() {
  const uint64_t last = s_.call.last;
  s_.call = outer_;
  s_.call.last = last;
  if (!s_.call.stopped) {
    s_.call.clock = call_clock{};
    s_.call.rounds_left = CALL_CLOCK_ROUNDS;
  }
}

int session_init(zx_session_info_& s, const char* root) {
  int kept = 0;
  auto fail = [&](int rc) {
    session_teardown(&s);
    return rc;
  };
  s.id = ++last_session_id;
  s.messages_allowed = 1;
  if (msg_set_locale("EN") < 0) return fail(E_MSG_LOCALE);
  std::strncpy(s.message_locale, "EN", 20);
  s.edit = 0;
  s.encoding = 0;
  s.options = 1;
  errors_clear(s);
  if (int rc = session_pools_create(s)) return fail(rc);
  char root_internal[PATH_TEXT_MAX + 1] = {0};
  if (root) {
    int rc = api_name_in(&s, root, root_internal, PATH_TEXT_MAX, 1, "knowledge-base root");
    if (rc < 0) return fail(rc);
    kept = rc;
  }
  if (int rc = search_path_build(s, root_internal)) return fail(rc);
  if (int rc = session_locks_create(s)) return fail(rc);
  s.current_locale = -1;
  s.opt_defaults = opt_params{};
  s.opt_overrides = opt_params{};
  s.opt_levels_set = s.opt_limit_set = s.opt_length_set = 0;
  s.arena_kind = 0;
  s.arena = nullptr;  // the kind-0 arena, once a parse makes it
  if (int rc = session_zem_create(s)) return fail(rc);
  return kept;
}

int session_teardown(zx_session_info_* s) {
  if (!s) return E_NO_SESSION;
  // First, while everything the save reports to is there.
  const bool saves_ended = session_saves_end(*s);
  session_zem_release(*s);
  s->current_locale = -1;
  errors_clear(*s);
  delete s->root;
  s->root = nullptr;
  search_path_free(s->path);
  s->path = nullptr;
  free_parts(*s);
  session_locks_free(*s);
  session_pools_free(*s);
  // Everything the session owns by value (the phonetics edit copy) goes here.
  *s = zx_session_info_{};
  std::memset(s->cipher_key, 0, sizeof s->cipher_key);
  s->cipher_key_len = 0;
  s->options = 0;
  s->messages_allowed = 0;
  return saves_ended ? W_SAVE_ROLLED_BACK : 0;
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_init(zx_session_info_** session, const char* root) {
  if (!session) return E_ARG;
  *session = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  zx_session_info_* s = new (std::nothrow) zx_session_info_();
  if (!s) return E_NO_MEMORY;
  int rc = session_init(*s, root);
  if (rc < 0) {
    delete s;  // session_init has torn down what it built
    return rc;
  }
  *session = s;
  return rc;
}

ZX_EXPORT int zx_aaaavg(zx_session_info_** session, const char* root) {
  int rc = zx_init(session, root);
  if (rc >= 0 && session && *session) (*session)->edit = 1;
  return rc;
}

ZX_EXPORT int zx_clone(zx_session_info_* source, zx_session_info_** result) {
  ZX_ENTRY(source, edit_rule::forbidden, ZX_ARG(result));
  *result = nullptr;
  zx_session_info_* c = nullptr;
  if (int rc = zx_init(&c, nullptr); rc < 0) return rc;
  auto fail = [&](int rc) {
    zx_close(c);
    return rc;
  };
  if (source->root) {
    if (int rc = keep_root(*c, source->root->c_str())) return fail(rc);
  }
  if (int rc = search_path_copy(*c, *source)) return fail(rc);
  c->options = source->options;
  c->edit = source->edit;
  c->encoding = source->encoding;
  if (int rc = errors_copy(*c, *source)) return fail(rc);
  std::memcpy(c->message_locale, source->message_locale, sizeof c->message_locale);
  c->messages_allowed = source->messages_allowed;
  c->opt_defaults = source->opt_defaults;
  c->opt_overrides = source->opt_overrides;
  c->opt_levels_set = source->opt_levels_set;
  c->opt_limit_set = source->opt_limit_set;
  c->opt_length_set = source->opt_length_set;
  std::memcpy(c->cipher_key, source->cipher_key, sizeof c->cipher_key);
  c->cipher_key_len = source->cipher_key_len;
  c->current_locale = source->current_locale;
  c->arena_kind = 0;
  c->arena = static_cast<parse_arena*>(c->parts[SP_ARENA_0]);  // its own, when made
  session_zem_share(*c, *source);
  *result = c;
  return 0;
}

ZX_EXPORT int zx_close(zx_session_info_* session) {
  if (!session) return E_NO_SESSION;
  const int rc = session_teardown(session);
  delete session;
  return rc;
}

ZX_EXPORT int zx_zem_path_set(zx_session_info_* session, const char* root) {
  if (!session) return E_NO_SESSION;
  if (!root) return E_ARG;
  return boundary([&] {
    std::string internal(PATH_TEXT_MAX + 1, '\0');
    int conv = api_name_in(session, root, &internal[0], PATH_TEXT_MAX, 1, "knowledge-base root");
    if (conv < 0) return conv;
    if (!internal[0]) return conv;
    if (int rc = root_check(*session, internal.c_str())) return rc;
    if (int rc = keep_root(*session, internal.c_str())) return rc;
    if (int rc = install_root_path(*session); rc < 0) return rc;
    return conv;
  });
}

ZX_EXPORT int zx_path_set(zx_session_info_* session, const char* path_list) {
  if (!session) return E_NO_SESSION;
  if (!path_list) return E_ARG;
  return boundary([&] {
    std::string internal(PATH_TEXT_MAX + 1, '\0');
    int conv = api_name_in(session, path_list, &internal[0], PATH_TEXT_MAX, 1, "search path");
    if (conv < 0) return conv;
    for (const char* at = internal.c_str(); *at;) {
      const char* end = std::strchr(at, ';');
      const std::string folder(at, end ? static_cast<size_t>(end - at) : std::strlen(at));
      if (int rc = folder_length_check(session, folder, "search-path folder", FOLDER_PATH_MAX)) return rc;
      at = end ? end + 1 : at + folder.size();
    }
    if (int rc = search_path_set(*session, internal.c_str()); rc < 0) return rc;
    return conv;
  });
}

ZX_EXPORT int zx_path_get(zx_session_info_* session, char* path_list, int max_len) {
  if (!session) return E_NO_SESSION;
  if (!path_list) return E_ARG;
  return boundary([&] {
    int term = 1;
    if (int rc = encoding_char_size_min(*session, session->encoding, &term); rc < 0) return rc;
    if (max_len < 2 || max_len < 2 * term) {
      // Nothing fits but the terminator (as much of it as the caller has room for).
      if (max_len > 0) std::memset(path_list, 0, static_cast<size_t>(max_len < term ? max_len : term));
      return 0;
    }
    // The joined list is cut to the caller's maximum in internal text; the
    // converter then bounds what it writes, terminator included, by the
    // maximum in the session's encoding (UCS-2 doubles the bytes).
    std::string joined = search_path_join(session->path);
    size_t limit = static_cast<size_t>(max_len) - 1;
    if (limit > PATH_TEXT_MAX - 1) limit = PATH_TEXT_MAX - 1;
    std::string internal(limit + 1, '\0');
    text_buffer_copy(&internal[0], joined.c_str(), limit + 1);
    size_t out_limit = static_cast<size_t>(max_len) - static_cast<size_t>(term);
    if (out_limit > PATH_TEXT_MAX) out_limit = PATH_TEXT_MAX;
    int rc = api_text_out(session, internal.c_str(), path_list, out_limit, 1);
    return rc < 0 ? rc : 0;
  });
}

ZX_EXPORT uint32_t zx_options_get(zx_session_info_* session) { return session ? session->options : 0; }

ZX_EXPORT uint32_t zx_options_set(zx_session_info_* session, uint32_t options) {
  if (!session) return 0;
  uint32_t old = session->options;
  session->options = options;
  return old;
}

ZX_EXPORT int zx_version_get(char* version) {
  static const char text[] = "Tarvex version 8.2 (build 65)";
  if (version) std::memcpy(version, text, sizeof text);
  return 0x0802;
}
