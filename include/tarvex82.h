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

/* Container records (zx_xml_file and its parts) and the ZX_XML_* flags. */
#include "tarvex82_xml.h"

/* Reads a container file (flags: ZX_XML_ENCIPHERED, ZX_XML_SORT, ZX_XML_NAME_AS_IS). */
ZX_API int zx_xml_read(zx_session_info_ *session, const char *file_name, int flags, zx_xml_file **container);
/* Writes a container file; word has no effect. */
ZX_API int zx_aaaaxd(zx_session_info_ *session, int32_t word, const char *file_name, int flags,
                     zx_xml_file *container);
/* Creates an empty container of a type and version. */
ZX_API int zx_aaaaxe(zx_session_info_ *session, const char *type, const char *version, zx_xml_file **container);
/* Appends a property. */
ZX_API int zx_aaaaxf(zx_session_info_ *session, zx_xml_file *container, const char *name, const char *value);
/* Appends an include: kind 1 takes an embedded container (now owned by the
   including container), kind 2 a reference text. */
ZX_API int zx_aaaaxg(zx_session_info_ *session, zx_xml_file *container, const char *name, int kind, void *arg);
/* Copies out a property's value (1028 bytes; empty when absent). */
ZX_API int zx_aaaaxh(zx_session_info_ *session, zx_xml_file *container, const char *name, char *value);
/* Replaces the value of the first property of that name (nothing when absent). */
ZX_API int zx_aaaaxi(zx_session_info_ *session, zx_xml_file *container, const char *name, const char *value);
/* Frees a container and everything it owns. */
ZX_API int zx_aaaaxj(zx_session_info_ *session, zx_xml_file *container);
/* Adds a record; key, value and text fields are internal UTF-8 text, taken unconverted. */
ZX_API int zx_xml_addrec(zx_session_info_ *session, zx_xml_file *container, const char *key, const char *value,
                         const zx_xml_field *fields);
/* Replaces the record at index (key and value converted, fields unconverted). */
ZX_API int zx_xml_setrec(zx_session_info_ *session, zx_xml_file *container, int index, const char *key,
                         const char *value, const zx_xml_field *fields);
/* Replaces one text field of a record. */
ZX_API int zx_xml_setrecstring(zx_session_info_ *session, zx_xml_file *container, int index, int column,
                               const char *text);
/* Looks an enciphered (or, with vault set, a vault) file up along the search
   path: 0 and the full path (16385 bytes, may be null) when found, -1 when not. */
ZX_API int zx_file_exists(zx_session_info_ *session, const char *file_name, int vault, char *full_path);
/* Sets the session's key of the enciphered form (1 to 16 bytes; default
   5A 17 C9 02; clones copy it).  That form only hides the text from casual
   reading: it is not protection of any kind. */
ZX_API int zx_cipher_key_set(zx_session_info_ *session, const unsigned char *key, int key_len);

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

#endif /* TARVEX82_H */
