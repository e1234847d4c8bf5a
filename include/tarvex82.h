/*
 * tarvex82 -- data-quality engine for short text strings: the flat C interface.
 *
 * Every function returns a 32-bit signed status unless said otherwise:
 * 0 success, negative an error, positive a warning or notice.  Failures are
 * also recorded in the session's error list (zx_error_info_get and friends).
 *
 * Sessions are single-threaded: a session and everything reachable from it
 * may be used by one thread at a time.  A session and its clones share the
 * loaded knowledge base through a plain (non-atomic) reference count, so they
 * must not be created, cloned or closed concurrently.
 */
#ifndef TARVEX82_H
#define TARVEX82_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define ZX_EXTERN_C extern "C"
#else
#define ZX_EXTERN_C
#endif

#if defined(ZX_BUILDING_ENGINE)
#define ZX_API ZX_EXTERN_C __attribute__((visibility("default")))
#else
#define ZX_API ZX_EXTERN_C
#endif

/* ------------------------------------------------------------------ */
/* Session, path, options and version                                  */
/* ------------------------------------------------------------------ */

typedef struct zx_session_info_ zx_session_info_;

/* Options word bits. */
#define ZX_OPT_LOCKING_OFF      0x10000u
#define ZX_OPT_OPEN_FLAG_16     0x20000u
#define ZX_OPT_TRUNCATE_ERROR   0x40000u
#define ZX_OPT_TRUNCATE_WARNING 0x80000u
#define ZX_OPT_ALL_SURFACED     0x100000u
#define ZX_OPT_ALL_PARSED_INPUT 0x200000u

/* Creates a session; root (ISO-8859-1, may be null) is the knowledge-base folder. */
ZX_API int zx_init(zx_session_info_ **session, const char *root);
/* Creates an edit session: zx_init, then edit mode on. */
ZX_API int zx_aaaavg(zx_session_info_ **session, const char *root);
ZX_API int zx_clone(zx_session_info_ *source, zx_session_info_ **result);
ZX_API int zx_close(zx_session_info_ *session);
ZX_API int zx_zem_path_set(zx_session_info_ *session, const char *root);
ZX_API int zx_path_set(zx_session_info_ *session, const char *path_list);
ZX_API int zx_path_get(zx_session_info_ *session, char *path_list, int max_len);
ZX_API uint32_t zx_options_get(zx_session_info_ *session);
ZX_API uint32_t zx_options_set(zx_session_info_ *session, uint32_t options);
ZX_API int zx_version_get(char *version);

/* ------------------------------------------------------------------ */
/* Errors                                                              */
/* ------------------------------------------------------------------ */

#define ZX_ERROR_TEXT_SIZE 4100

ZX_API int zx_error_info_get(zx_session_info_ *session, int *error_code, char *error_string);
ZX_API int zx_error_info_get_by_index(zx_session_info_ *session, unsigned index, int *error_code,
                                      char *error_string);
ZX_API int zx_error_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_errors_clear(zx_session_info_ *session);
ZX_API int zx_error_allow_msgs_set(zx_session_info_ *session, int allow);
ZX_API int zx_error_allow_msgs_get(zx_session_info_ *session, int *allow);
ZX_API int zx_error_is_critical(int code);

/* ------------------------------------------------------------------ */
/* Text encodings and string helpers                                   */
/* ------------------------------------------------------------------ */

/* (text) */

/* Encoding ids: 0 ISO-8859-1 (a new session's), 1 IBM 1047, 2 ISO-8859-2,
 * 3 ISO-8859-7, 4 ISO-8859-11, 5 ISO-8859-5, 6 ISO-8859-9, 7 CP1252, 8 CP1250,
 * 9 CP1253, 10 CP874, 11 CP1251, 12 CP1254, 13 UTF-8, 14 UCS-2 big endian,
 * 15 UCS-2 little endian (16-bit units, ended by a 16-bit zero). */
ZX_API int zx_session_encoding_get(zx_session_info_ *session, int *encoding);
ZX_API int zx_session_encoding_set(zx_session_info_ *session, int encoding);
/* The session encoding's name; name holds 320 bytes plus a terminator. */
ZX_API int zx_session_encoding_name_get(zx_session_info_ *session, char *name);
/* Encoding id of an exact (case-sensitive) encoding name; -1 when none. */
ZX_API int zx_aaaayk(zx_session_info_ *session, const char *name, int *encoding);
/* Clears a caller's out pointer: the pointer-sized word at out becomes 0. */
ZX_API int zx_aaaasy(zx_session_info_ *session, void *out);

/* ------------------------------------------------------------------ */
/* Files, search path and locks                                        */
/* ------------------------------------------------------------------ */

/* (files) */

/* ------------------------------------------------------------------ */
/* Container files                                                     */
/* ------------------------------------------------------------------ */

/* (containers) */

/* ------------------------------------------------------------------ */
/* Built-in locale table, loaded knowledge base, version file          */
/* ------------------------------------------------------------------ */

/* (locales) */

/* ------------------------------------------------------------------ */
/* Vocabularies                                                        */
/* ------------------------------------------------------------------ */

/* (vocabularies) */

/* ------------------------------------------------------------------ */
/* Regular-expression libraries                                        */
/* ------------------------------------------------------------------ */

/* (regexlibs) */

/* ------------------------------------------------------------------ */
/* Grammars                                                            */
/* ------------------------------------------------------------------ */

/* (grammars) */

/* ------------------------------------------------------------------ */
/* Choppers and the chop                                               */
/* ------------------------------------------------------------------ */

/* (choppers) */

/* ------------------------------------------------------------------ */
/* Standardization schemes                                             */
/* ------------------------------------------------------------------ */

/* (schemes) */

/* ------------------------------------------------------------------ */
/* Definitions and datatypes                                           */
/* ------------------------------------------------------------------ */

/* (definitions) */

/* Datatypes.  Indices are relative to the current locale: below its own count
 * an own datatype; beyond it, in a normal session, an inherited one (own count
 * + position in the inherited list); in an edit session (parent hops << 8) |
 * position.  Names cross in the session encoding. */
ZX_API int zx_datatype_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_datatype_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
/* name: 320 bytes plus terminator. */
ZX_API int zx_datatype_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_datatype_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* example: 1028 bytes plus terminator. */
ZX_API int zx_datatype_example_get(zx_session_info_ *session, int index, char *example);
ZX_API int zx_datatype_editable_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_datatype_token_count_get(zx_session_info_ *session, int index, int *count);
/* value: 1028 bytes plus terminator. */
ZX_API int zx_datatype_token_value_get(zx_session_info_ *session, int index, int token_index, char *value);
/* Adds a datatype to the current locale (edit session). */
ZX_API int zx_aaaabt(zx_session_info_ *session, const char *name, int *index);
/* Renames a datatype (edit session). */
ZX_API int zx_aaaabl(zx_session_info_ *session, int index, const char *name);
/* Sets a datatype's example (edit session). */
ZX_API int zx_aaaabn(zx_session_info_ *session, int index, const char *example);
/* Names a datatype token (edit session); a rejected name stays stored. */
ZX_API int zx_aaaabq(zx_session_info_ *session, int index, int token_index, const char *value);
/* Appends a token, at most 32 (edit session). */
ZX_API int zx_aaaabr(zx_session_info_ *session, int index, int *token_index);
/* Removes a token; later keys move down, definitions re-take their keys by name (edit session). */
ZX_API int zx_aaaabs(zx_session_info_ *session, int index, int token_index);
/* Copies a datatype found by name in the current locale or up its parents (edit session). */
ZX_API int zx_aaaapc(zx_session_info_ *session, const char *source, const char *dest, int *index);
/* Unloads a datatype in place: its index and every other stay valid. */
ZX_API int zx_aaaapi(zx_session_info_ *session, int index);

#endif /* TARVEX82_H */
