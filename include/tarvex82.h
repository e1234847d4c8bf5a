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

/* Grammars live in slots of the loaded knowledge base; a slot index is the
 * grammar's index.  Category, rule and element indices count from 0. */
struct zx_lock;
/* Edit: locks the grammar file for lock (when given) and loads it by name. */
ZX_API int zx_aaaace(zx_session_info_ *session, const char *name, struct zx_lock *lock, int *index);
/* The index of the loaded grammar of that name, loading it when needed (-1130 on failure). */
ZX_API int zx_aaaacv(zx_session_info_ *session, const char *name, int *index);
/* Edit: creates a new empty grammar in memory. */
ZX_API int zx_aaaacl(zx_session_info_ *session, const char *name, int *index);
/* Gives one use of a grammar back; the last use frees it and its slot. */
ZX_API int zx_aaaacf(zx_session_info_ *session, int index);
/* Edit: releases the lock taken for a grammar file. */
ZX_API int zx_aaaacg(zx_session_info_ *session, struct zx_lock *lock);
/* Edit: creates an empty grammar file in folder path, locked for lock when given. */
ZX_API int zx_aaaacq(zx_session_info_ *session, const char *path, const char *name, struct zx_lock *lock);
/* Edit: writes the grammar to the file that lock holds. */
ZX_API int zx_aaaacp(zx_session_info_ *session, int index, struct zx_lock *lock);
/* Number of categories. */
ZX_API int zx_aaaach(zx_session_info_ *session, int index, int *count);
/* Number of categories; 0 for a released slot. */
ZX_API int zx_aaaacr(zx_session_info_ *session, int index, int *count);
/* A category's name and description (1028-byte buffers) and its number of rules. */
ZX_API int zx_aaaaci(zx_session_info_ *session, int index, int category, char *abbrev, char *name,
                     int *rule_count);
/* A category's name (128) and whether it has rules. */
ZX_API int zx_aaaacs(zx_session_info_ *session, int index, int category, char *abbr, int *derived_flag);
/* A category's name (128). */
ZX_API int zx_aaaact(zx_session_info_ *session, int index, int category, char *abbr);
/* A category's description (256). */
ZX_API int zx_aaaacu(zx_session_info_ *session, int index, int category, char *desc);
/* A rule's priority and number of elements. */
ZX_API int zx_aaaacj(zx_session_info_ *session, int index, int category, int rule, int *priority,
                     int *cat_count);
/* The category name of a rule's element (1028). */
ZX_API int zx_aaaack(zx_session_info_ *session, int index, int category, int rule, int element,
                     char *abbrev);
/* Edit: adds a category (name 128, description 256); -304 when the name exists. */
ZX_API int zx_aaaacm(zx_session_info_ *session, int index, const char *abbrev, const char *name);
/* Edit: adds an empty rule of priority 10..90 to a category; -304 when it has one. */
ZX_API int zx_aaaacn(zx_session_info_ *session, int index, int category, int priority);
/* Edit: appends the named category to a rule; -304 for an unknown name or a duplicate rule. */
ZX_API int zx_aaaaco(zx_session_info_ *session, int index, int category, int rule, const char *abbrev);
/* The grammar's locale header: ISO code (20), description (320), code; *fourth gets 0. */
ZX_API int zx_aaaacw(zx_session_info_ *session, int index, char *iso, char *desc, int *code, int *fourth);
/* Edit: sets the grammar's locale header (fourth is not used). */
ZX_API int zx_aaaacx(zx_session_info_ *session, int index, const char *iso, const char *desc, int code,
                     int fourth);
/* Edit: sets the grammar's vault object name and description (1024 each). */
ZX_API int zx_aaabaf(zx_session_info_ *session, int index, const char *name, const char *desc);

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

#endif /* TARVEX82_H */
