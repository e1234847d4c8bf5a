// The extraction result record's exports: create and free, and the
// accessors through one skeleton (session, record and outputs checked,
// outputs cleared) and two lookups (cluster q, pattern result p of it).
#include <initializer_list>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/run/extract/extr_info.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars_soln.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// A parse-solution accessor on a result that holds no parse solutions.
constexpr int E_NOT_PARSE_RESULT = -7001;

// Text and number outputs to clear before the body runs. The lists only refer to arrays made for
// the call, so the struct must not be kept beyond it.
struct outputs {
  std::initializer_list<char*> texts;
  std::initializer_list<int*> numbers;
};

template <class Body>
int info_read(zx_session_info_* s, int line, std::initializer_list<required_arg> named, outputs out,
              zx_extract_info* info, Body&& body) {
  // The checks come first because the loops below write through the output pointers: each pointer
  // listed in out must also be listed in named. Clearing then comes before the body, so a call
  // whose body fails early still leaves 0 or an empty text.
  if (int rc = entry_checks(s, ZX_UNIT, line, edit_rule::any, named)) return rc;
  for (char* t : out.texts) t[0] = 0;
  for (int* n : out.numbers) *n = 0;
  return boundary([&] { return body(*info); });
}

// Only the conversion's failure is passed up.
int text_out(zx_session_info_* s, const char* text, char* out) {
  // No buffer size is passed on, so the host's buffer must have the room this conversion expects.
  const int rc = api_text_out_1028(s, text, out, 1);
  return rc < 0 ? rc : 0;
}

// Works for anything with size(): with three elements 0 to 2 pass, 3 and -1 do not. The sign is
// tested before the cast to size_t.
template <class T>
bool in_range(int i, const T& v) {
  return i >= 0 && static_cast<size_t>(i) < v.size();
}

// The pointer is borrowed: the record owns the cluster, and clearing or freeing the record ends
// its use.
extract_cluster* cluster_at(zx_extract_info& r, int q) {
  return in_range(q, r.clusters) ? r.clusters[static_cast<size_t>(q)].get() : nullptr;
}

extract_pattern_result* result_at(zx_extract_info& r, int q, int p) {
  extract_cluster* c = cluster_at(r, q);
  return c && in_range(p, c->results) ? &c->results[static_cast<size_t>(p)] : nullptr;
}

// Body on cluster q (-2001 without it).
template <class Body>
auto on_cluster(int q, Body&& body) {
  // q and body are copied into the returned closure, which is used after on_cluster has returned;
  // references to the parameters would dangle.
  return [q, body](zx_extract_info& r) {
    extract_cluster* c = cluster_at(r, q);
    return c ? body(*c) : E_INDEX;
  };
}

// Body on result p of cluster q (-2001 without it).
template <class Body>
auto on_result(int q, int p, Body&& body) {
  // A missing cluster and a missing result give the same status, so the host cannot tell from it
  // which of q and p was out of range.
  return [q, p, body](zx_extract_info& r) {
    extract_pattern_result* x = result_at(r, q, p);
    return x ? body(*x) : E_INDEX;
  };
}

// The j-th chopped word that a scheme took, or null.
const extract_known_hit* known_hit(const zx_extract_info& r, int j, int* chopped) {
  if (j < 0) return nullptr;
  for (size_t w = 0; w < r.hits.size(); ++w) {
    if (!r.hits[w].matched) continue;
    // Only matched entries use up j. With matched flags 0, 1, 0, 1 and j = 1, the entry at w = 1
    // lowers j to 0 and the one at w = 3 is returned. The position in hits serves as the chopped
    // index.
    if (j-- == 0) {
      *chopped = static_cast<int>(w);
      return &r.hits[w];
    }
  }
  return nullptr;
}

}  // namespace

ZX_EXPORT int zx_extract_info_init(zx_extract_info** info) {
  if (!info) return E_ARG;
  *info = nullptr;
  // There is no session parameter, so only the pointer is checked. It is nulled above, so a failed
  // creation leaves the host with null.
  return boundary([&] { return extract_info_create(info); });
}

ZX_EXPORT int zx_extract_info_free(zx_extract_info* info) {
  ZX_RECORD_KINDS(info);
  // What the accessors lent out, such as a cluster's word-analysis record, ends here with the
  // clusters that own it.
  extract_info_free(info);
  return 0;
}

ZX_EXPORT int zx_extract_info_preproc_rgx_count_get(zx_session_info_* session, zx_extract_info* info, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  return info_read(session, __LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, info, [&](zx_extract_info& r) {
    *count = static_cast<int>(r.preproc.size());
    return 0;
  });
}

ZX_EXPORT int zx_extract_info_any_preprocessing_regexlib_matched_get(zx_session_info_* session, zx_extract_info* info,
                                                                     int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  // The flag is kept by extract_info_preproc_add, which sets it when a step matched, and reset by
  // extract_info_clear; no list is walked here.
  return info_read(session, __LINE__, {ZX_ARG(info), ZX_ARG(matched)}, {{}, {matched}}, info,
                   [&](zx_extract_info& r) {
                     *matched = static_cast<int>(r.any_matched);
                     return 0;
                   });
}

ZX_EXPORT int zx_extract_info_preprocessed_info_get(zx_session_info_* session, zx_extract_info* info, int i,
                                                    char* preprocessed_string, int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  return info_read(session, __LINE__, {ZX_ARG(info), ZX_ARG(preprocessed_string), ZX_ARG(matched)},
                   {{preprocessed_string}, {matched}}, info, [&](zx_extract_info& r) {
                     if (!in_range(i, r.preproc)) return E_INDEX;
                     const preproc_record& p = r.preproc[static_cast<size_t>(i)];
                     *matched = static_cast<int>(p.matched);
                     return text_out(session, p.text.c_str(), preprocessed_string);
                   });
}

ZX_EXPORT int zx_extract_info_chopped_word_list_count_get(zx_session_info_* session, zx_extract_info* info,
                                                          int* count) {
  ZX_RECORD_KINDS_S(session, info);
  return info_read(session, __LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, info, [&](zx_extract_info& r) {
    *count = r.chopped.count();
    return 0;
  });
}

ZX_EXPORT int zx_extract_info_chopped_word_get(zx_session_info_* session, zx_extract_info* info, int i, char* word) {
  ZX_RECORD_KINDS_S(session, info);
  return info_read(session, __LINE__, {ZX_ARG(info), ZX_ARG(word)}, {{word}, {}}, info, [&](zx_extract_info& r) {
    // The bounds are tested here because the next line dereferences what word_list_word returns.
    if (i < 0 || i >= r.chopped.count()) return E_INDEX;
    return text_out(session, word_list_word(r.chopped.list, i)->text, word);
  });
}

ZX_EXPORT int zx_extract_info_known_word_count_get(zx_session_info_* session, zx_extract_info* info, int* count) {
  ZX_RECORD_KINDS_S(session, info);
  return info_read(session, __LINE__, {ZX_ARG(info), ZX_ARG(count)}, {{}, {count}}, info, [&](zx_extract_info& r) {
    // Adds onto *count directly and so depends on info_read having set it to 0. It uses the same
    // matched test as known_hit, which makes 0 to count - 1 the valid range of j there.
    for (const extract_known_hit& h : r.hits) *count += h.matched ? 1 : 0;
    return 0;
  });
}

ZX_EXPORT int zx_extract_info_known_word_info_get(zx_session_info_* session, zx_extract_info* info, int j,
                                                  char* scheme_name, int* scheme_index, int* chopped_index,
                                                  int* token_index) {
  ZX_RECORD_KINDS_S(session, info);
  return info_read(session, __LINE__,
                   {ZX_ARG(info), ZX_ARG(scheme_name), ZX_ARG(scheme_index), ZX_ARG(chopped_index),
                    ZX_ARG(token_index)},
                   {{scheme_name}, {scheme_index, chopped_index, token_index}}, info, [&](zx_extract_info& r) {
                     int chopped = 0;
                     // Three numberings meet here: j counts matched words only, chopped_index is
                     // the word's place among all entries of hits, and scheme_index is the
                     // scheme's place in the definition's list.
                     const extract_known_hit* h = known_hit(r, j, &chopped);
                     if (!h) return E_INDEX;
                     *scheme_index = static_cast<int>(h->scheme_position);
                     *chopped_index = chopped;
                     *token_index = h->token;
                     return text_out(session, h->scheme.c_str(), scheme_name);
                   });
}

ZX_EXPORT int zx_extract_info_morph_analyzer_info_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                      zx_morph_analyzer_info** morph_info) {
  ZX_RECORD_KINDS_S(session, extract_info);
  // A handle has no place in outputs, which takes only char and int pointers, so it is nulled by
  // hand. This happens before the checks, hence the null test, and a call they reject leaves null
  // too.
  if (morph_info) *morph_info = nullptr;
  // The record handed out still belongs to the cluster, whose destructor frees it, so the host
  // must not. Clearing the extraction record empties it.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(morph_info)}, {{}, {}}, extract_info,
                   on_cluster(q, [morph_info](extract_cluster& c) {
                     *morph_info = c.morph;
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_cluster_count_get(zx_session_info_* session, zx_extract_info* extract_info, int* count) {
  ZX_RECORD_KINDS_S(session, extract_info);
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(count)}, {{}, {count}}, extract_info,
                   [&](zx_extract_info& r) {
                     *count = static_cast<int>(r.clusters.size());
                     return 0;
                   });
}

ZX_EXPORT int zx_extract_info_cluster_parent_index_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                       int* parent_idx) {
  ZX_RECORD_KINDS_S(session, extract_info);
  // -1 means no enclosing cluster. With spans 0-5, 2-4 and 3-3 added in that order, the third gets
  // parent 1, as width 2 beats width 5. On failure the output is 0, which is also a real index, so
  // the status must be read first.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(parent_idx)}, {{}, {parent_idx}}, extract_info,
                   on_cluster(q, [parent_idx](extract_cluster& c) {
                     *parent_idx = c.parent;
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_cluster_start_pos_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                    int* start_pos) {
  ZX_RECORD_KINDS_S(session, extract_info);
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(start_pos)}, {{}, {start_pos}}, extract_info,
                   on_cluster(q, [start_pos](extract_cluster& c) {
                     *start_pos = static_cast<int>(c.start);
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_cluster_end_pos_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                  int* end_pos) {
  ZX_RECORD_KINDS_S(session, extract_info);
  // Start and end are the chopped positions given to extract_info_cluster_add, the same ones its
  // parent search compares; an earlier cluster with an equal span counts as enclosing.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(end_pos)}, {{}, {end_pos}}, extract_info,
                   on_cluster(q, [end_pos](extract_cluster& c) {
                     *end_pos = static_cast<int>(c.end);
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_cluster_string_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                 char* str) {
  ZX_RECORD_KINDS_S(session, extract_info);
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(str)}, {{str}, {}}, extract_info,
                   on_cluster(q, [session, str](extract_cluster& c) { return text_out(session, c.text.c_str(), str); }));
}

ZX_EXPORT int zx_extract_info_pattern_winner_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                 int p, int* winner) {
  ZX_RECORD_KINDS_S(session, extract_info);
  // The flag is 0 until the run marks the pattern, since both a new result and an emptied one
  // start at 0.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(winner)}, {{}, {winner}}, extract_info,
                   on_result(q, p, [winner](extract_pattern_result& x) {
                     *winner = static_cast<int>(x.winner);
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_solution_type_get(zx_session_info_* session, zx_extract_info* extract_info,
                                                        int q, int p, int* soln_type) {
  ZX_RECORD_KINDS_S(session, extract_info);
  // The type decides which other accessors apply: only 1, a parse, has solutions to count, score
  // or take rules from. 0 is nothing found and 2 a word.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(soln_type)}, {{}, {soln_type}}, extract_info,
                   on_result(q, p, [soln_type](extract_pattern_result& x) {
                     *soln_type = static_cast<int>(x.type);
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_index_range_get(zx_session_info_* session, zx_extract_info* extract_info, int q,
                                                      int p, int* start_pos, int* stop_pos) {
  ZX_RECORD_KINDS_S(session, extract_info);
  // Both ends are 0 in a result that was not filled, which could also be read as a position, so
  // the type should be asked first.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(start_pos), ZX_ARG(stop_pos)},
                   {{}, {start_pos, stop_pos}}, extract_info,
                   on_result(q, p, [start_pos, stop_pos](extract_pattern_result& x) {
                     *start_pos = x.range_start;
                     *stop_pos = x.range_stop;
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_matched_string_get(zx_session_info_* session, zx_extract_info* extract_info,
                                                         int q, int p, char* str) {
  ZX_RECORD_KINDS_S(session, extract_info);
  return info_read(
      session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(str)}, {{str}, {}}, extract_info,
      on_result(q, p, [session, str](extract_pattern_result& x) { return text_out(session, x.matched.c_str(), str); }));
}

ZX_EXPORT int zx_extract_info_pattern_parse_solution_count_get(zx_session_info_* session,
                                                               zx_extract_info* extract_info, int q, int p,
                                                               int* count) {
  ZX_RECORD_KINDS_S(session, extract_info);
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(count)}, {{}, {count}}, extract_info,
                   on_result(q, p, [count](extract_pattern_result& x) {
                     // A result of another type is refused with -7001 rather than answered with 0,
                     // so the host can tell a word match from a parse.
                     if (x.type != EXTRACT_FOUND_PARSE) return E_NOT_PARSE_RESULT;
                     *count = static_cast<int>(x.solutions.size());
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_parse_solution_score_get(zx_session_info_* session,
                                                               zx_extract_info* extract_info, int q, int p, int s,
                                                               int* score) {
  ZX_RECORD_KINDS_S(session, extract_info);
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(score)}, {{}, {score}}, extract_info,
                   on_result(q, p, [s, score](extract_pattern_result& x) {
                     // The type is tested before the index, so a word result gives -7001 for every
                     // s, and -2001 is left for a parse result without solution s.
                     if (x.type != EXTRACT_FOUND_PARSE) return E_NOT_PARSE_RESULT;
                     if (!in_range(s, x.solutions)) return E_INDEX;
                     *score = x.solutions[static_cast<size_t>(s)]->score;
                     return 0;
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_parse_solution_rule_get(zx_session_info_* session,
                                                              zx_extract_info* extract_info, int q, int p, int s,
                                                              zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, extract_info);
  if (rule) *rule = nullptr;
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(rule)}, {{}, {}}, extract_info,
                   on_result(q, p, [session, s, rule](extract_pattern_result& x) {
                     // Here the index is tested first: a word result with no solutions gives
                     // -2001, not the -7001 of the score accessor.
                     if (!in_range(s, x.solutions)) return E_INDEX;
                     if (x.type != EXTRACT_FOUND_PARSE) return E_NOT_PARSE_RESULT;
                     return solution_rule_get(*session, *x.solutions[static_cast<size_t>(s)], rule);
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_best_parse_solution_rule_get(zx_session_info_* session,
                                                                   zx_extract_info* extract_info, int q, int p,
                                                                   zx_solution_rule** rule) {
  ZX_RECORD_KINDS_S(session, extract_info);
  if (rule) *rule = nullptr;
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(rule)}, {{}, {}}, extract_info,
                   on_result(q, p, [session, rule](extract_pattern_result& x) {
                     if (x.type != EXTRACT_FOUND_PARSE) return E_NOT_PARSE_RESULT;
                     // Having no best solution is a success with *rule left null, so the host must
                     // test the handle as well as the status. best is an index into the copies:
                     // extract_info_solutions_set skips null sources, so with source 0 null and
                     // source 2 best it is 1.
                     if (!in_range(x.best, x.solutions)) return 0;
                     return solution_rule_get(*session, *x.solutions[static_cast<size_t>(x.best)], rule);
                   }));
}

ZX_EXPORT int zx_extract_info_pattern_parse_solution_rule_string_get(zx_session_info_* session,
                                                                     zx_extract_info* extract_info, int q,
                                                                     zx_solution_rule* rule, char* str) {
  ZX_RECORD_KINDS_S(session, extract_info, rule);
  // q must be the cluster the rule came from, since the text is made with that cluster's words.
  return info_read(session, __LINE__, {ZX_ARG(extract_info), ZX_ARG(rule), ZX_ARG(str)}, {{str}, {}}, extract_info,
                   on_cluster(q, [session, rule, str](extract_cluster& c) {
                     char text[EXTRACT_INFO_TEXT_ROOM];
                     // The text is made in a local buffer of 1028 bytes with 1025 given as its
                     // size, then converted into the host's buffer. Any non-zero status stops
                     // here, while text_out passes up negative ones only.
                     if (int rc = solution_rule_string_get(*session, *rule, c.words.list, text, sizeof text - 3))
                       return rc;
                     return text_out(session, text, str);
                   }));
}
