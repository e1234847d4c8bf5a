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

/* Vocabularies: words with their categories and a likelihood per category,
 * loaded by name into the loaded knowledge base (index = slot).  Buffer sizes
 * of the out texts, terminator included: */
#define ZX_VOCAB_ISO_SIZE 21
#define ZX_VOCAB_LOCALE_DESC_SIZE 321
#define ZX_VOCAB_CATEGORY_SIZE 129      /* category names, at most 128 bytes */
#define ZX_VOCAB_CATEGORY_DESC_SIZE 257 /* category descriptions */
#define ZX_VOCAB_WORD_SIZE 1025
#define ZX_VOCAB_NOTE_SIZE 1025         /* vault object name, description */
#define ZX_VOCAB_LEVEL_NAME_SIZE 16

struct zx_lock;
typedef struct zem_vlt_file zem_vlt_file;

/* Loads a vocabulary (vault file); with a lock, its file is locked first. */
ZX_API int zx_vocabulary_load(zx_session_info_ *session, const char *name, struct zx_lock *lock, int *index);
/* Index of a loaded vocabulary by name, loading it when needed. */
ZX_API int zx_aaaaqw(zx_session_info_ *session, const char *name, int *index);
/* A new empty vocabulary. */
ZX_API int zx_aaaany(zx_session_info_ *session, int *index);
/* Releases one use of a vocabulary. */
ZX_API int zx_aaaanw(zx_session_info_ *session, int index);
/* Ends an edit: releases the lock object's files. */
ZX_API int zx_aaaanx(zx_session_info_ *session, struct zx_lock *lock);
/* Creates an empty vault file in folder (null: the first search-path folder), locked for lock. */
ZX_API int zx_aaabal(zx_session_info_ *session, const char *folder, const char *name, struct zx_lock *lock);
/* Sorts and writes a vocabulary to the vault file the lock holds. */
ZX_API int zx_vocab_save(zx_session_info_ *session, int index, struct zx_lock *lock);
/* Converts a vocabulary file: form 0 container to vault, form 1 vault to container. */
ZX_API int zx_aaaaof(zx_session_info_ *session, int form, const char *source, const char *target);
/* Sorts a vocabulary's categories and words. */
ZX_API int zx_aaaaos(zx_session_info_ *session, int index);
/* Locale header of a vocabulary (reserved receives 0). */
ZX_API int zx_aaaaod(zx_session_info_ *session, int index, char *iso, char *description, int *locale_code,
                     int *reserved);
/* Sets the locale header (reserved is not used). */
ZX_API int zx_aaaaoe(zx_session_info_ *session, int index, const char *iso, const char *description,
                     int locale_code, int reserved);
/* Sets the vault object name and description. */
ZX_API int zx_aaabag(zx_session_info_ *session, int index, const char *vault_object_name, const char *description);
/* Number of likelihood levels (5). */
ZX_API int zx_aaaanz(zx_session_info_ *session, int *count);
/* Name and value of likelihood level 0..4. */
ZX_API int zx_aaaaoa(zx_session_info_ *session, int level, char *name, int *value);
/* Name of a likelihood value (10, 30, 50, 70, 90). */
ZX_API int zx_aaaaob(zx_session_info_ *session, int value, char *name);
/* Value of a likelihood name; 0 for an unknown name. */
ZX_API int zx_aaaaoc(zx_session_info_ *session, const char *name, int *value);
/* Word count and category count. */
ZX_API int zx_aaaaoi(zx_session_info_ *session, int index, int *count);
ZX_API int zx_aaaaoj(zx_session_info_ *session, int index, int *count);
/* A word and its number of categories. */
ZX_API int zx_aaaaok(zx_session_info_ *session, int index, int word_index, char *word, int *category_count);
/* Category name and likelihood of one entry of a word. */
ZX_API int zx_aaaaol(zx_session_info_ *session, int index, int word_index, int entry_index, char *category,
                     int *likelihood);
/* Description and name of a category. */
ZX_API int zx_aaaaom(zx_session_info_ *session, int index, int category_index, char *description, char *name);
/* Builder: allocates the category table, the word table. */
ZX_API int zx_aaaaon(zx_session_info_ *session, int index, int count);
ZX_API int zx_aaaaoo(zx_session_info_ *session, int index, int count);
/* Builder: fills a category, a word, an entry of a word. */
ZX_API int zx_aaaaop(zx_session_info_ *session, int index, int category_index, const char *name,
                     const char *description);
ZX_API int zx_aaaaoq(zx_session_info_ *session, int index, int word_index, const char *word, int category_count);
ZX_API int zx_aaaaor(zx_session_info_ *session, int index, int word_index, int entry_index, const char *category,
                     int likelihood);

/* A vault file (kind 8) or a container file (other kinds) opened for editing its notes. */
ZX_API int zx_zem_vlt_file_open(zx_session_info_ *session, const char *file_name, int kind, zem_vlt_file **handle);
ZX_API int zx_zem_vlt_file_edit(zx_session_info_ *session, const char *file_name, int kind, zem_vlt_file **handle);
ZX_API int zx_zem_vlt_file_write(zem_vlt_file *handle);
ZX_API int zx_zem_vlt_file_close(zem_vlt_file *handle);
ZX_API int zx_zem_vlt_file_locale_get(zem_vlt_file *handle, int *locale_code);
/* The "std_type" property of a kind-7 file (out: 1025 bytes). */
ZX_API int zx_zem_vlt_file_stdtype_get(zem_vlt_file *handle, char *text);
ZX_API int zx_zem_vlt_file_obj_name_get(zem_vlt_file *handle, char *text);
ZX_API int zx_zem_vlt_file_obj_name_set(zem_vlt_file *handle, const char *text);
ZX_API int zx_zem_vlt_file_desc_get(zem_vlt_file *handle, char *text);
ZX_API int zx_zem_vlt_file_desc_set(zem_vlt_file *handle, const char *text);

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

#endif /* TARVEX82_H */
