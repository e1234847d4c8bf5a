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

/* A regular-expression library (regexlib) as the engine holds it. */
typedef struct zx_regexlib zx_regexlib;

/* Text buffers of the element functions hold 4097 bytes; apply output 1028. */
/* Frees every element of the regexlib and makes count new empty ones. */
ZX_API int zx_aaaalc(zx_session_info_ *session, zx_regexlib *record, int count);
/* Sets an element's expression, substitution and notes, and compiles it. */
ZX_API int zx_aaaald(zx_session_info_ *session, zx_regexlib *record, int index, const char *expression,
                     const char *substitution, const char *notes);
/* Compiles an expression to check it. */
ZX_API int zx_aaaale(zx_session_info_ *session, const char *expression);
ZX_API int zx_regexlib_element_info_get(zx_session_info_ *session, const zx_regexlib *record, int index,
                                        char *expression, char *substitution, char *notes);
/* 1 when some element of the regexlib matches the text, else 0. */
ZX_API int zx_aaaalh(zx_session_info_ *session, const zx_regexlib *record, const char *text);
/* Applies every element in turn to the text: 1 when one matched, else 0. */
ZX_API int zx_aaaali(zx_session_info_ *session, const zx_regexlib *record, const char *text, char *out_text);
/* Converts a text into the engine's internal form (4097-byte buffer). */
ZX_API int zx_aaaalf(zx_session_info_ *session, char *internal_text, const char *text);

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
