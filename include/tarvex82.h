/*
 * tarvex82 -- data-quality engine for short text strings: the flat C interface.
 *
 * Every function returns a 32-bit signed status unless said otherwise:
 * 0 success, negative an error, positive a warning or notice.  Failures are
 * also recorded in the session's error list (zx_error_info_get and friends).
 * A function that takes a session answers -101 when it is null (where said,
 * after its pointer arguments; zx_guess_defn_implemented_for_locale, which
 * answers for any arguments, aside).  An index outside what it indexes,
 * negative ones included, gives -2001.
 *
 * Sessions are single-threaded: a session and everything reachable from it
 * may be used by one thread at a time.  A session and its clones share the
 * loaded knowledge base through a plain (non-atomic) reference count, so they
 * must not be created, cloned or closed concurrently.  Runs (parse, match,
 * standardization, gender, identification, extraction, casing, language and
 * locale guesses, pattern analysis, chop) on a session and its clones may
 * overlap, each session on its own thread: a run keeps its state in its own
 * session and only reads the shared definitions, and the parsers' counts
 * that result records hold are atomic; result records may be freed on any
 * thread.  What changes what is loaded (loads, unloads, edits, saves) must
 * not overlap anything on the session or its clones.
 *
 * Result records carry a kind word (first, but in the pattern record, whose
 * public layout keeps matched first): every export that takes one
 * answers -7000 for a record of another type or one already freed.  That
 * is a diagnostic while the record's memory is still mapped, not a
 * guarantee; pass only live records of the right type.
 *
 * Out texts go into caller buffers of the ZX_*_SIZE macros below: each
 * counts the most text the function writes and a one-byte terminator; in a
 * UCS-2 session (encodings 14 and 15) the terminator takes two bytes, so the
 * buffer needs one byte more.
 *
 * Ownership.  What the engine hands out through a pointer stays the
 * engine's unless the function says otherwise.  What an opening call gives
 * the host is closed once, by the closing call of its pair (through the
 * session it was opened with, where that call takes one): init/free (zx_init, zx_aaaavg or zx_clone with zx_close;
 * zx_lock_init with zx_lock_free; zx_chop_info_init with zx_chop_info_free),
 * begin/end (zx_available_locale_code_get_begin with _end; the edits
 * zx_scheme_import_begin and zx_chopper_table_char_metadata_set_begin with
 * their _end), open/close (zx_zem_vlt_file_open or _edit with
 * zx_zem_vlt_file_close; a container from zx_aaaaxe, zx_xml_read or
 * zx_locale_file_xml_create with zx_aaaaxj, unless an include or a setter
 * took it over) and load/unload (each load of a locale or library adds one
 * use, its unload or release gives that use back, and the last use frees
 * it; a session and its clones share what is loaded).  zx_close rolls
 * back a save the session left open, drops the session's share of the
 * loaded knowledge base and deletes its lock files; it frees no lock
 * object, chop info, container, iterator or file handle the host still
 * holds: close those first.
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

/* Options word bits.  The truncation bits say what a text cut at an
 * interface limit gives (0, 9002 or -9002).  A text that names a file, a
 * folder, a library or a definition is never cut: one longer than its
 * export takes (or not convertible whole from the session's encoding) is
 * refused with -9002 under every option, reported with its limit, and
 * nothing is read or written. */
#define ZX_OPT_LOCKING_OFF      0x10000u
#define ZX_OPT_OPEN_FLAG_16     0x20000u
#define ZX_OPT_TRUNCATE_ERROR   0x40000u
#define ZX_OPT_TRUNCATE_WARNING 0x80000u
#define ZX_OPT_ALL_SURFACED     0x100000u
#define ZX_OPT_ALL_PARSED_INPUT 0x200000u

/* Creates a session; root (ISO-8859-1, may be null) is the knowledge-base
 * folder.  A root holding ';' (the search path's separator) is refused with
 * -7000, by zx_zem_path_set too (recorded; the path stays as it was); so is
 * a root too long for the files below it to be opened (over 3,830 bytes,
 * the limit named; a search-path folder of zx_path_set over 3,839). */
ZX_API int zx_init(zx_session_info_ **session, const char *root);
/* Creates an edit session: zx_init, then edit mode on. */
ZX_API int zx_aaaavg(zx_session_info_ **session, const char *root);
ZX_API int zx_clone(zx_session_info_ *source, zx_session_info_ **result);
/* Closes the session and frees it: 0; 6001 (ZX_W_SAVE_ROLLED_BACK) when a
 * save it began was still open, which is rolled back first, its locks
 * released (its journal stays the host's to free through
 * zx_save_journal_end, which answers -6003 to a commit); -101 for a null
 * session. */
ZX_API int zx_close(zx_session_info_ *session);
ZX_API int zx_zem_path_set(zx_session_info_ *session, const char *root);
ZX_API int zx_path_set(zx_session_info_ *session, const char *path_list);
/* The search path, ";"-separated, into path_list: at most max_len bytes,
 * terminator included (two bytes in a UCS-2 session); a longer list is cut
 * silently.  Below room for one character and its terminator only the
 * terminator is written (as much of it as max_len allows). */
ZX_API int zx_path_get(zx_session_info_ *session, char *path_list, int max_len);
ZX_API uint32_t zx_options_get(zx_session_info_ *session);
ZX_API uint32_t zx_options_set(zx_session_info_ *session, uint32_t options);
ZX_API int zx_version_get(char *version);

/* ------------------------------------------------------------------ */
/* Errors                                                              */
/* ------------------------------------------------------------------ */

/* Status codes, one row each: code, name (ZX_ prefixed below), critical,
 * default message number (0: none or several).  Critical statuses end a
 * locale's reading at once (zx_error_is_critical answers 1 for them);
 * -102, -104 and -109 are reserved critical codes nothing returns today. */
#define ZX_STATUS_TABLE(X)                                                            \
  X(0, OK, 0, 0)                                                                      \
  X(-101, E_NO_SESSION, 1, 0)            /* null session */                           \
  X(-102, E_RESERVED_102, 1, 0)                                                       \
  X(-104, E_RESERVED_104, 1, 0)                                                       \
  X(-105, E_VAULT_TRAILER, 1, 0)         /* unreadable vault trailer field */         \
  X(-109, E_RESERVED_109, 1, 0)                                                       \
  X(-110, E_MSG_LOCALE, 0, 0)            /* message locale refused */                 \
  X(-302, E_BAD_FILE, 0, 0)              /* unreadable or malformed library file */ \
  X(-304, E_GRAMMAR, 0, 0)               /* grammar file unusable */                \
  X(-309, E_PARSE_DEFN, 0, 0)            /* parse definition unusable as it stands */ \
  X(-310, E_GENDER_CONTENT, 0, 0)       /* missing or bad gender-analysis content */ \
  X(-312, E_MATCH_CONTENT, 0, 0)         /* missing or bad match-definition content */\
  X(-313, E_CASE_DEFN_CONTENT, 0, 0)     /* case definition unusable for the run */   \
  X(-315, E_STDZN_CONTENT, 0, 0)         /* bad standardization-definition content */\
  X(-316, E_DATATYPE_TOKEN, 0, 0)        /* too many or duplicate datatype tokens */\
  X(-318, E_PATRN_NO_REGEXLIB, 0, 213)   /* pattern analysis without "Regexlib" */    \
  X(-319, E_EXTRACTION_TOKEN_COUNT, 0, 0)/* extraction tokens unlike the datatype's */\
  X(-320, E_CONTENT, 0, 0)               /* missing or bad content in a file */       \
  X(-345, E_DATATYPE_TOKEN_NAME, 0, 0)   /* a token name with a comma */            \
  X(-400, E_LOCALE_LOAD, 0, 57)          /* locale file or parent chain unusable */   \
  X(-402, E_NO_FIELD, 0, 0)              /* a record lacks a field */               \
  X(-404, E_PARSE_NO_GRAMMAR, 0, 0)      /* a category to check and no grammar */     \
  X(-405, E_PARSE_NO_VOCABULARY, 0, 0)   /* parse definition without vocabulary */  \
  X(-406, E_PHONETICS_ENGINE, 0, 0)      /* no phonetics rule engine could be made */\
  X(-408, E_PARSE_CATEGORY, 0, 0)        /* parse definition invalid, unknown category */\
  X(-409, E_GENDER_DEFN_INVALID, 0, 0)   /* gender-analysis definition not valid */   \
  X(-410, E_IDENT_DEFN_INVALID, 0, 0)    /* identification definition not valid */ \
  X(-411, E_MATCH_CODE_UNAVAILABLE, 0, 0)/* no match code for the scheme */         \
  X(-412, E_CASE_DEFN_INVALID, 0, 0)     /* case definition not valid */              \
  X(-413, E_STDZN_DEFN_INVALID, 0, 0)   /* standardization definition not valid */   \
  X(-415, E_PATRN_DEFN_INVALID, 0, 0)    /* pattern-analysis definition not valid */  \
  X(-601, E_LOCALE_NOT_LOADED, 0, 144)   /* no such loaded (or current) locale */     \
  X(-801, E_FILE_NOT_FOUND, 0, 0)                                                     \
  X(-802, E_FILE_LOCKED, 0, 0)           /* locked elsewhere, or exists */            \
  X(-803, E_FILE_STATUS, 0, 0)           /* file status unavailable */                \
  X(-901, E_EDIT_FORBIDDEN, 0, 0)        /* not allowed in an edit session */         \
  X(-902, E_EDIT_NEEDED, 0, 0)           /* needs an edit session */                  \
  X(-1001, E_NO_MEMORY, 1, 29)                                                        \
  X(-1002, E_TOO_MANY_FILES, 0, 0)       /* too many open files */                    \
  X(-1101, E_LOCALE_CODE, 0, 144)        /* unknown or empty locale code */           \
  X(-1102, E_LOCALE_ISO, 1, 1461)        /* unknown or empty ISO code */              \
  X(-1103, E_LOCALE_DESCRIPTION, 0, 145) /* unknown or empty locale description */    \
  X(-1104, E_LOCALE_CODE_UNKNOWN, 0, 1704) /* a locale code the table does not know */ \
  X(-1107, E_PARSE_DEFN_NAME, 0, 0)      /* unknown parse definition name */          \
  X(-1108, E_DEFN_NOT_SURFACED, 0, 173)  /* definition not surfaced */                \
  X(-1109, E_RUN_DEFN_INDEX, 0, 0)       /* a run finds no definition by index */     \
  X(-1110, E_RUN_DEFN_NAME, 0, 0)        /* a run finds no definition by name */      \
  X(-1117, E_STDZN_DEFN, 0, 0)           /* no such standardization definition */     \
  X(-1118, E_STDZN_DEFN_NAME, 0, 0)      /* a run finds no standardization definition by name */\
  X(-1119, E_TOKEN_KEY, 0, 0)            /* empty or unknown token name */            \
  X(-1120, E_NOSOL_ENTRY, 0, 0)          /* no such no-solution entry */              \
  X(-1121, E_CATEGORIES_FULL, 0, 0)      /* a token already has 32 categories */      \
  X(-1122, E_DEFN_NOT_AT_INDEX, 0, 0)    /* a run finds no definition at the index */ \
  X(-1124, E_EXTRACTION_NO_DEFN, 0, 0)   /* no extraction definition there */       \
  X(-1132, E_REGEXLIB_NOT_LOADED, 0, 0)  /* regexlib not loaded */                  \
  X(-1133, E_CASE_SCHEME_NOT_LOADED, 0, 0)/* case scheme not loaded */              \
  X(-1200, E_NOT_SET, 0, 0)              /* parser or analysis settings not set */   \
  X(-1301, E_CASE_TYPE, 0, 0)            /* not a case type */                        \
  X(-1317, E_CASE_DEFN_NAME, 0, 0)       /* no case definition there */               \
  X(-2001, E_INDEX, 0, 0)                /* index out of range */                     \
  X(-2002, E_NAME, 0, 0)                 /* no such name */                           \
  X(-2110, E_DEFN_INVALID_WRITE, 0, 0)   /* an invalid definition is not written */   \
  X(-2200, E_MATCH_NO_PARSE_DEFN, 0, 0)  /* match definition embeds no parse definition */\
  X(-4002, E_PARSED_INPUT, 0, 0)         /* parsed input not allowed by the definition */\
  X(-4100, E_COMPILE, 0, 0)              /* a regular expression does not compile */\
  X(-6001, E_WRITE_FAILED, 0, 801)       /* a knowledge-base file was not written */  \
  X(-6003, E_WRITE, 0, 801)              /* writing (or making a lock) file failed */ \
  X(-6004, E_READ, 0, 0)                 /* reading a file failed */                  \
  X(-6005, E_LOCK_NOT_HELD, 0, 57)       /* the lock does not hold the file */        \
  X(-7000, E_ARG, 0, 57)                 /* missing, empty or invalid argument */     \
  X(-8001, E_PHONETICS_RULE, 0, 0)       /* phonetics rule syntax, duplicate or bad record */\
  X(-9001, E_ENCODING, 0, 0)             /* encoding unknown or unavailable */        \
  X(-9002, E_TRUNCATED, 0, 0)            /* text cut (ZX_OPT_TRUNCATE_ERROR) */       \
  X(-10000, E_LOCK_INACTIVE, 0, 0)       /* adding to an inactive lock */             \
  X(-10001, E_LOCK_OTHER_SESSION, 0, 0)  /* another session's lock */                 \
  X(-12000, E_LANG_UNTRAINED, 0, 0)      /* language guess untrained outside editing */ \
  X(201, W_PARSE_NO_SOLUTION, 0, 0)      /* no parse: tokens from the fallbacks */    \
  X(202, W_PARSE_ABANDONED, 0, 0)        /* parser gave up at its resource limit */   \
  X(251, W_STDZN_UNCHANGED, 0, 0)        /* the standard form equals the input */     \
  X(500, W_LOCALE_LOAD, 0, 0)            /* locale loaded, some part had a problem */ \
  X(520, W_DEFN_PROBLEMS, 0, 0)          /* definitions read, some marked invalid */  \
  X(802, W_LOCK_TAKEN_OVER, 0, 805)      /* a dead holder's lock file taken over */   \
  X(1100, W_NOT_FORMATTED, 0, 0)         /* recorded without a message text */        \
  X(1101, W_MESSAGES_OFF, 0, 0)          /* messages off: nothing recorded */         \
  X(4103, W_SIMILAR_SPENT, 0, 1486)      /* similar-word lookups of the call spent */ \
  X(4104, W_CALL_STOPPED, 0, 1487)       /* the call stopped at its time backstop */ \
  X(6001, W_SAVE_ROLLED_BACK, 0, 801)    /* zx_close put back a save left open */     \
  X(9002, W_TRUNCATED, 0, 0)             /* text cut (ZX_OPT_TRUNCATE_WARNING) */

#define ZX_STATUS_ENUM_ROW_(code, name, critical, msgno) ZX_##name = (code),
enum zx_status { ZX_STATUS_TABLE(ZX_STATUS_ENUM_ROW_) };
#undef ZX_STATUS_ENUM_ROW_

/* A buffer that holds any error text: 4096 bytes and a terminator, in any
 * session encoding. */
#define ZX_ERROR_TEXT_SIZE 4100
/* The error list keeps at most this many entries: when it is full, a new
 * failure drops the oldest entry.  zx_error_info_get always answers the
 * last error. */
#define ZX_ERROR_LIST_MAX 1000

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
/* The session encoding's name (a buffer of ZX_ENCODING_NAME_SIZE bytes). */
#define ZX_ENCODING_NAME_SIZE 321
ZX_API int zx_session_encoding_name_get(zx_session_info_ *session, char *name);
/* Encoding id of an exact (case-sensitive) encoding name; -1 when none. */
ZX_API int zx_aaaayk(zx_session_info_ *session, const char *name, int *encoding);
/* Clears a caller's out pointer: the pointer-sized word at out becomes 0. */
ZX_API int zx_aaaasy(zx_session_info_ *session, void *out);

/* ------------------------------------------------------------------ */
/* Files, search path and locks                                        */
/* ------------------------------------------------------------------ */

/* (files) */

/*
 * Lock files.  Locking a file creates "<full path>.lck" beside it; another
 * process (or session) trying to lock the same file gets -802 until it is
 * released.  While held, the lock file also carries the kernel's advisory
 * lock: a lock file left by a process that ended is taken over by the next
 * session that asks, which records warning 802 naming it (between processes
 * of one machine; edit a knowledge base on a network file system from one
 * machine at a time).  A lock object holds one primary file and up to ten
 * further files; within a session several lock objects may hold one file.
 * zx_close deletes every lock file the session still holds.  With the option
 * ZX_OPT_LOCKING_OFF nothing is locked.
 *
 * File types: 3 plain container ("xml"), 4 enciphered, older ("tvd"),
 * 7 enciphered ("zem"), 6 and 8 vault vocabularies ("tvv", "zmv"); a bare name
 * gets the type's extension and is looked up along the search path.
 */
#define ZX_FILE_XML 3
#define ZX_FILE_TVD 4
#define ZX_FILE_TVV 6
#define ZX_FILE_ZEM 7
#define ZX_FILE_ZMV 8
/* A buffer that holds any full path the engine hands out, terminator included. */
#define ZX_PATH_SIZE 16388
typedef struct zx_lock zx_lock;

/* A new, inactive lock object owned by the session; -1001 without memory. */
ZX_API int zx_lock_init(zx_session_info_ *session, zx_lock **lock);
/* Locks the file (fname in the session encoding) for the lock: the first file
 * becomes the primary, later ones further files.  full_path (may be null,
 * else ZX_PATH_SIZE bytes) receives the locked file's full path.  0; -802
 * locked elsewhere or an eleventh further file; -6003 the lock file cannot
 * be created (a read-only or full folder, too many open files), or the
 * file found is the copy a cut save kept of it, which the session reads in
 * its place until that save is finished (read only: the text names who
 * can finish it); -801/-803
 * not found; each recorded naming the file; -10000 adding to an inactive
 * lock; -10001 another session's lock. */
ZX_API int zx_lock_create(zx_session_info_ *session, const char *fname, int file_type, zx_lock *lock,
                          char *full_path);
/* Releases what the lock holds and frees it; a null lock gives 0; -10001 for
 * another session's lock (nothing is freed). */
ZX_API int zx_lock_free(zx_session_info_ *session, zx_lock *lock);

/* A save of several files as one (a locale and the locales a change of it
 * reaches): after a failure or a crash, every file is old or every one new,
 * and a locale load in another process, or in another session of this
 * one, sees every file of it old or every one new (the save holds its
 * files' folders; a load waits for it up to 10 s, then gives -802 naming
 * the folder and the save's journal).  Only the saving session's own loads
 * go past it. */
typedef struct zx_save_journal zx_save_journal;
/* Records the save of count locale files ("<iso>.loc.zem", ".tvd", ".xml")
 * in folders of the search path, each named by a path as zx_file_exists
 * gives it (a symbolic link stands for its target, which must lie in those
 * folders too), and keeps each file's present bytes; the files are then
 * written as usual.  A file named twice is saved once.  0; -1 for any other
 * target (a bare name, a folder, a path too long, a file that is no locale
 * file or lies outside the search path's folders, a link leading out of
 * them), reported naming it; -6003 (nothing kept, no journal left); -802
 * when the folders stay held by another load or save (of another process
 * or session); or a status of zx_save_journal_recover when an interrupted
 * save there cannot be finished first. */
ZX_API int zx_save_journal_begin(zx_session_info_ *session, const char *const *targets, int count,
                                 zx_save_journal **journal);
/* Ends the save and frees the journal (a null journal gives 0): commit 1
 * when every file was written (the new set stands), 0 to put every file
 * back.  0, or -6003 (a failed commit puts every file back).  A commit
 * first checks that each file it wrote holds what it wrote there: one changed
 * meanwhile (restored by hand, say) fails it, and is kept as it is, named
 * in a warning 6003, while the others are put back.  Putting files back
 * checks each kept copy against what the save kept: where one differs,
 * nothing is put back and the journal stays (-6003, naming it).  A save
 * writes only into the folders it locked: once one of them is replaced at
 * its path (moved away, another put there), each write of the saving
 * session there is refused and the end answers -6003 (naming the folder):
 * nothing is written into the folder now there, and the journal stays in
 * the folder moved away, whose next recovery puts its files back.  A
 * journal whose session was closed while it was open was rolled back
 * then: this frees it (through any session), answering -6003 to a
 * commit.  An open save is ended only through the session that began it:
 * through another one this answers -10001 (reported, naming the save's
 * session), and the journal stays that session's, neither ended nor
 * freed. */
ZX_API int zx_save_journal_end(zx_session_info_ *session, zx_save_journal *journal, int commit);
/* Finishes the saves of ended processes along the search path: one cut
 * before its commit is rolled back, one after completed.  Rolling back
 * keeps a file changed by hand since the save began (a restore, say) as it
 * is, with a warning (6003) naming it; it puts nothing back while a kept
 * copy differs from what the save kept (the journal then stays and its
 * locales refuse, naming it).  A kept copy that no journal names and that
 * differs from its file (its journal was removed or renamed) is kept, with
 * a warning 6003 naming it.  A user who may only read a folder reads the
 * locales of a save cut there as that save found them, from its kept
 * copies, until a user who may write it finishes the save.  A session's
 * first locale load along a search path does this, and a later load when
 * it finds a journal.  A journal is used only when it is whole, at most
 * 1 MiB, and names only locale files in the search path's folders with
 * their kept copies beside them; any other is reported naming it and left
 * with every file it names.  0; 6003 when it kept a file as above (whether
 * or not messages are on); -6003 when one is refused (every locale load
 * along the path then refuses with -6003 too) or cannot be finished here
 * (one made along another search path, say: the locales it names refuse
 * until a process along that path finishes it); -802 when the folders stay
 * held by another process or session. */
ZX_API int zx_save_journal_recover(zx_session_info_ *session);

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
/* Appends an include: kind 1 takes an embedded container, which the including
   container then owns (it must not be owned elsewhere; on failure the caller
   keeps it); kind 2 takes a reference text (a bare file name). */
ZX_API int zx_aaaaxg(zx_session_info_ *session, zx_xml_file *container, const char *name, int kind, void *arg);
/* Copies out a property's value (ZX_XML_VALUE_SIZE bytes; empty when absent). */
#define ZX_XML_VALUE_SIZE 1029
ZX_API int zx_aaaaxh(zx_session_info_ *session, zx_xml_file *container, const char *name, char *value);
/* Replaces the value of the first property of that name (nothing when absent). */
ZX_API int zx_aaaaxi(zx_session_info_ *session, zx_xml_file *container, const char *name, const char *value);
/* Frees a container and everything it owns. */
ZX_API int zx_aaaaxj(zx_session_info_ *session, zx_xml_file *container);
/* Removes the include at index and frees the container it embeds; later
   includes move down by one.  -2001 for an index outside the includes. */
ZX_API int zx_xml_include_delete(zx_session_info_ *session, zx_xml_file *container, int index);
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
   path: 0 and the full path (ZX_PATH_SIZE bytes, may be null) when found, -1 when not. */
ZX_API int zx_file_exists(zx_session_info_ *session, const char *file_name, int vault, char *full_path);
/* Copies the file at path from to a new file at path to, which it never
   replaces: made as every file the engine writes (a temporary file beside
   it, given the folder's group and permission bits as a save gives a new
   file, and its name only once whole; one left by a writer that ended is
   removed by the next write there).  0; -802 when to is there (left as it
   is); -801 when from is missing; -6004; -6003 (recorded naming to). */
ZX_API int zx_file_copy_new(zx_session_info_ *session, const char *from, const char *to);
/* Sets the session's key of the enciphered form (1 to 16 bytes; default
   5A 17 C9 02; clones copy it).  That form only hides the text from casual
   reading: it is not protection of any kind. */
ZX_API int zx_cipher_key_set(zx_session_info_ *session, const unsigned char *key, int key_len);

/* ------------------------------------------------------------------ */
/* Built-in locale table, loaded knowledge base, version file          */
/* ------------------------------------------------------------------ */

/* (locales) */

/* Locales are named by a code of the built-in table (ENUSA, English (United
 * States), is 29840) and by an ISO code of at most 20 bytes. */
#define ZX_LOCALE_ENUSA 29840
#define ZX_LOCALE_ISO_SIZE 21
#define ZX_LOCALE_DESCRIPTION_SIZE 321

/* Loading locales.  A locale file (enusa.loc.zem, else enusa.loc.tvd, along
 * the search path) holds the locale's header, datatypes and definitions; its
 * parents load first.  flags select what is read: the datatypes and each
 * kind of definition, the kinds read in the order listed below.  A locale
 * loaded already: 0, nothing changes.  After a load the locale is current;
 * 500 when it loaded but some part reported a problem; after a failure the
 * previous locale is current.  An interrupted save is finished first (see
 * zx_save_journal_recover): -6003 while one along the path cannot be; -802
 * when another process's (or session's) save there outlasts the 10 s wait;
 * 500 too when it kept a file changed by hand, whether or not messages are
 * on (its warning 6003 stays in the error list, which a load begins anew
 * unless the locale was loaded already). */
#define ZX_LOAD_DATATYPES        0x2
#define ZX_LOAD_PATTERN_ANALYSIS 0x200
#define ZX_LOAD_CASE             0x80
#define ZX_LOAD_PARSE            0x4
#define ZX_LOAD_IDENTIFICATION   0x8
#define ZX_LOAD_STANDARDIZATION  0x10
#define ZX_LOAD_GENDER           0x20
#define ZX_LOAD_MATCH            0x40
#define ZX_LOAD_LANGUAGE_GUESS   0x800
#define ZX_LOAD_LOCALE_GUESS     0x100
#define ZX_LOAD_EXTRACTION       0x400
/* The datatypes and every kind of definition. */
#define ZX_LOAD_ALL 0xffe
ZX_API int zx_zem_locale_load(zx_session_info_ *session, int code, int flags);
/* The same in an edit session: the lock takes the files of the locale and of
 * its parents.  A locale read from the copies a cut save kept (until a user
 * who may finish that save does) is read only: -6003, naming that user. */
ZX_API int zx_zem_locale_load_edit(zx_session_info_ *session, int code, int flags, zx_lock *lock);
/* Drops the explicit hold of a loaded locale (0 when not loaded, or when only
 * its children hold it); the last hold frees it and releases its parent. */
ZX_API int zx_zem_locale_unload(zx_session_info_ *session, int code);
/* The same in an edit session; when the locale goes, the lock is released. */
ZX_API int zx_zem_locale_unload_edit(zx_session_info_ *session, int code, zx_lock *lock);
/* A new "Locale Settings" container with the current locale's header
 * properties (-601 when no locale is current). */
ZX_API int zx_locale_file_xml_create(zx_session_info_ *session, zx_xml_file **container);
/* Writes a loaded locale into its locale file, enciphered (edit session); the
 * file must be held by the lock (-6005); -6003 where the file found is a
 * cut save's kept copy, read in its place (read only). */
ZX_API int zx_aaaaeg(zx_session_info_ *session, int code, zx_lock *lock);
/* A digest of what zx_aaaaeg would write for a loaded locale now: equal
 * digests, equal files (to leave an unchanged locale's file alone). */
ZX_API int zx_locale_content_digest(zx_session_info_ *session, int code, uint64_t *digest);
/* Reads the datatypes and definitions of a locale container into the current
 * locale (-601 when none). */
ZX_API int zx_locale_import(zx_session_info_ *session, zx_xml_file *container);
/* The ISO code (ZX_LOCALE_ISO_SIZE bytes) that a locale's file names as its
 * parent, without loading it; -1 when it names none. */
ZX_API int zx_parent_locale_nonloaded_get_from_file(zx_session_info_ *session, const char *iso, char *parent_iso);

/* The built-in locale table (no session needed). */
ZX_API int zx_supported_locale_count_get(int *count);
ZX_API int zx_supported_locale_code_get(int index, int *code);
/* Parent locale code of a table row (-1 when none). */
ZX_API int zx_aaaavb(int code, int *parent);
/* ISO code (ZX_LOCALE_ISO_SIZE bytes), description (ZX_LOCALE_DESCRIPTION_SIZE
 * bytes) and code of the row after index. */
ZX_API int zx_aaaavp(zx_session_info_ *session, int index, char *iso, char *description, int *code);
ZX_API int zx_locale_iso_name_get_by_code(zx_session_info_ *session, int code, char *iso);
ZX_API int zx_locale_description_get_by_code(zx_session_info_ *session, int code, char *description);
ZX_API int zx_locale_code_get_by_description(zx_session_info_ *session, const char *description, int *code);
ZX_API int zx_locale_code_get_by_iso_name(zx_session_info_ *session, const char *iso, int *code);
ZX_API int zx_locale_get_iso_name_from_filename(zx_session_info_ *session, const char *file_name, char *iso);
ZX_API int zx_locale_get_file_name(zx_session_info_ *session, const char *iso, char *file_name);

/* Iteration over the locales whose locale file exists along the search path. */
typedef struct zx_available_locale_iterator zx_available_locale_iterator;
ZX_API int zx_available_locale_code_get_begin(zx_session_info_ *session, zx_available_locale_iterator **iterator);
/* Gives -1 in code at the end. */
ZX_API int zx_available_locale_code_get_next(zx_available_locale_iterator *iterator, int *code);
ZX_API int zx_available_locale_code_get_end(zx_available_locale_iterator *iterator);

/* The session's current locale (a loaded locale). */
ZX_API int zx_locale_set(zx_session_info_ *session, int code);
ZX_API int zx_locale_get(zx_session_info_ *session, int *locale);
ZX_API int zx_parent_locale_get(zx_session_info_ *session, int code, int *parent);

/* The loaded knowledge base and the knowledge base's version file. */
ZX_API int zx_zem_file_is_loaded(zx_session_info_ *session, const char *file_name);

typedef struct zx_zem_version_info {
  int32_t product_code;
  char version[6];
} zx_zem_version_info;
ZX_API int zx_zem_version_info_get(zx_session_info_ *session, zx_zem_version_info *info);
ZX_API int zx_zem_product_code_get_by_name(zx_session_info_ *session, const char *name, int *code);
ZX_API int zx_zem_product_code_get_by_abbrev(zx_session_info_ *session, const char *abbrev, int *code);

/* ------------------------------------------------------------------ */
/* Vocabularies                                                        */
/* ------------------------------------------------------------------ */

/* (vocabularies) */

/* Vocabularies: words with their categories and a likelihood per category,
 * loaded by name into the loaded knowledge base (index = slot).  Buffer sizes
 * of the out texts, terminator included: */
#define ZX_VOCAB_ISO_SIZE ZX_LOCALE_ISO_SIZE
#define ZX_VOCAB_LOCALE_DESC_SIZE ZX_LOCALE_DESCRIPTION_SIZE
#define ZX_VOCAB_CATEGORY_SIZE 129      /* category names, at most 128 bytes */
#define ZX_VOCAB_CATEGORY_DESC_SIZE 257 /* category descriptions */
#define ZX_VOCAB_WORD_SIZE 1025
#define ZX_VOCAB_NOTE_SIZE 1025         /* vault object name, description */
#define ZX_VOCAB_LEVEL_NAME_SIZE 16
/* Largest tables the builder makes (-7000 above them): categories of a
 * vocabulary (zx_aaaaon), words (zx_aaaaoo) and categories of one word
 * (zx_aaaaoq). */
#define ZX_VOCAB_CATEGORIES_MAX 100000
#define ZX_VOCAB_WORDS_MAX 10000000
#define ZX_VOCAB_WORD_CATEGORIES_MAX 255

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
/* Sets the locale header (reserved is not used); -1104 for a code the locale
 * table does not know, and nothing changes. */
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
/* The texts of an opened file go out through ZX_VAULT_TEXT_SIZE bytes; the
 * "std_type" property is that of a kind-7 file. */
#define ZX_VAULT_TEXT_SIZE 1025
ZX_API int zx_zem_vlt_file_stdtype_get(zem_vlt_file *handle, char *text);
ZX_API int zx_zem_vlt_file_obj_name_get(zem_vlt_file *handle, char *text);
ZX_API int zx_zem_vlt_file_obj_name_set(zem_vlt_file *handle, const char *text);
ZX_API int zx_zem_vlt_file_desc_get(zem_vlt_file *handle, char *text);
ZX_API int zx_zem_vlt_file_desc_set(zem_vlt_file *handle, const char *text);

/* ------------------------------------------------------------------ */
/* Regular-expression libraries                                        */
/* ------------------------------------------------------------------ */

/* (regexlibs) */

/* A regular-expression library (regexlib) as the engine holds it. */
typedef struct zx_regexlib zx_regexlib;

/* Loads the regexlib file name (found along the search path) and compiles
 * its expressions; loading a loaded regexlib adds a use.  With a lock object
 * the file is locked for it.  0 (or the name conversion's warning). */
ZX_API int zx_aaaakv(zx_session_info_ *session, const char *name, zx_lock *lock, int32_t *index);
/* The same without compiling the expressions (for editing). */
ZX_API int zx_aaaakw(zx_session_info_ *session, const char *name, zx_lock *lock, int32_t *index);
/* Releases one use of the regexlib; the last frees it and its slot. */
ZX_API int zx_aaaakx(zx_session_info_ *session, zx_regexlib *record);
/* Releases one use of the regexlib at index. */
ZX_API int zx_aaaala(zx_session_info_ *session, int32_t index);
/* A new, empty regexlib in a slot of its own; index -1 on failure. */
ZX_API int zx_aaaalg(zx_session_info_ *session, int32_t *index);
/* The index of the loaded regexlib of that name (compared up to the first
 * "."); -1132 and index -1 when none. */
ZX_API int zx_aaaalj(zx_session_info_ *session, const char *name, int32_t *index);
/* The number of elements of the regexlib at index. */
ZX_API int zx_aaaaux(zx_session_info_ *session, int32_t index, int32_t *count);
/* Creates the regexlib file name in folder (null: the first search-path
 * folder) when it does not exist, and locks it for the lock object. */
ZX_API int zx_aaaaky(zx_session_info_ *session, const char *folder, const char *name, zx_lock *lock);
/* Writes the regexlib to the file the lock object holds. */
ZX_API int zx_aaaakz(zx_session_info_ *session, zx_regexlib *record, zx_lock *lock);
/* The locale header of the regexlib at index (ISO code: ZX_LOCALE_ISO_SIZE
 * bytes, description: ZX_LOCALE_DESCRIPTION_SIZE bytes); unused receives 0. */
ZX_API int zx_aaaalk(zx_session_info_ *session, int32_t index, char *iso, char *description, int32_t *code,
                     int32_t *unused);
/* Sets the locale header of the regexlib at index; the last argument is not
 * used; -1104 for a code the locale table does not know (nothing changes). */
ZX_API int zx_aaaall(zx_session_info_ *session, int32_t index, const char *iso, const char *description,
                     int32_t code, int32_t unused);
/* Sets the vault object name and description of the regexlib at index. */
ZX_API int zx_aaabai(zx_session_info_ *session, int32_t index, const char *vault_name, const char *description);
/* The same by handle. */
ZX_API int zx_aaabak(zx_session_info_ *session, zx_regexlib *record, const char *vault_name,
                     const char *description);

/* Text buffers of the element functions and of zx_aaaalf; the output of
 * zx_aaaali. */
#define ZX_REGEXLIB_TEXT_SIZE 4097
#define ZX_REGEXLIB_OUTPUT_SIZE 1029
/* Frees every element of the regexlib and makes count new empty ones;
 * count is at most ZX_REGEXLIB_ELEMENTS_MAX (-7000 above it, nothing
 * changes). */
#define ZX_REGEXLIB_ELEMENTS_MAX 100000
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
/* Converts a text into the engine's internal form (ZX_REGEXLIB_TEXT_SIZE bytes). */
ZX_API int zx_aaaalf(zx_session_info_ *session, char *internal_text, const char *text);

/* ------------------------------------------------------------------ */
/* Phonetics libraries                                                 */
/* ------------------------------------------------------------------ */

/* (phonetics) */

/* Phonetics libraries (".phx" files in the "sonvex" folder) rewrite words
 * into a sound-alike form with prioritised search-and-replace rules.  A
 * library is named by its index in the loaded knowledge base (-2001 when it
 * names none).  Rules: search and replacement of at most 256 characters
 * (search syntax: "^" word start, "$" word end, "." any character, "[...]" and
 * "[^...]" sets, "/" ends the replaced part, "\" a literal), priority 10..90
 * (higher wins), flags 1 (what follows starts a new word), 2 REWIND (the
 * replacement is scanned again) and 4 IGNORE (the match is kept as it is and
 * shields its text).  Statuses of the rule engine: -8001 bad or duplicate
 * rule, 8002 rewinding stopped as circular, 8003 output cut at the limit, -1
 * bad state (rules added after prepare, a second prepare, applying rules not
 * prepared).  An input is rewritten whole, up to 1024 bytes however many
 * characters that is (not cut at 257 code points).  Out texts go into
 * buffers of ZX_PHONETICS_TEXT_SIZE bytes. */
#define ZX_PHONETICS_TEXT_SIZE 1029
/* A new, empty library in memory under the name, in a slot of its own. */
ZX_API int zx_aaaaim(zx_session_info_ *session, const char *name, int32_t *index);
/* Adds a rule to a library not yet prepared; rule_index gets its position
 * (-1 on failure); a priority outside 10..90 gives -7000. */
ZX_API int zx_aaaain(zx_session_info_ *session, int32_t index, const char *search, const char *replacement,
                     int32_t priority, int32_t flags, int32_t *rule_index);
/* Prepares the library's rules (once) so that it can be applied. */
ZX_API int zx_aaaaio(zx_session_info_ *session, int32_t index);
/* Applies the library to text; result gets at most limit bytes (clamped to
 * 0..1024), also with warning 8002 or 8003. */
ZX_API int zx_aaaaiq(zx_session_info_ *session, int32_t index, const char *text, char *result, int32_t limit);
/* Releases one use of the library; the last frees it and its slot. */
ZX_API int zx_aaaaik(zx_session_info_ *session, int32_t index);
/* The library's locale header (ISO code: ZX_LOCALE_ISO_SIZE bytes,
 * description: ZX_LOCALE_DESCRIPTION_SIZE bytes); fourth (may be null) gets 0. */
ZX_API int zx_aaaair(zx_session_info_ *session, int32_t index, char *iso, char *description, int32_t *code,
                     int32_t *fourth);
/* Sets the library's locale header; the last argument is not used. */
ZX_API int zx_aaaais(zx_session_info_ *session, int32_t index, const char *iso, const char *description,
                     int32_t code, int32_t fourth);
/* Sets the library's vault object name and description (1024 bytes each). */
ZX_API int zx_aaabah(zx_session_info_ *session, int32_t index, const char *vault_name, const char *description);
/* Writes the library to the file the lock object holds ("sonvex" 7.0). */
ZX_API int zx_aaaaip(zx_session_info_ *session, int32_t index, zx_lock *lock);
/* Creates the phonetics file name in folder (null: the first search-path
 * folder) when it does not exist, locked for the lock object when given. */
ZX_API int zx_aaaaij(zx_session_info_ *session, const char *folder, const char *name, zx_lock *lock);
/* Releases what a lock object holds (null: nothing); -10001 for another
 * session's lock. */
ZX_API int zx_aaaail(zx_session_info_ *session, zx_lock *lock);
/* The same function as zx_aaaail, for the lock of a regexlib file. */
ZX_API int zx_aaaalb(zx_session_info_ *session, zx_lock *lock);
/* Reads a phonetics file into the session's edit copy (its rules as text,
 * apart from the loaded libraries), locking it for the lock when given. */
ZX_API int zx_aaaaid(zx_session_info_ *session, const char *name, zx_lock *lock);
/* The number of rules of the edit copy. */
ZX_API int zx_aaaaif(zx_session_info_ *session, int32_t *count);
/* Rule i of the edit copy; -2001 (and "", "", 50, 0) when there is none. */
ZX_API int zx_aaaaig(zx_session_info_ *session, int32_t i, char *search, char *replacement, int32_t *priority,
                     int32_t *flags);
/* The edit copy's locale header; fourth (may be null) gets 0. */
ZX_API int zx_aaaaih(zx_session_info_ *session, char *iso, char *description, int32_t *code, int32_t *fourth);
/* Empties the edit copy (zx_close frees it too). */
ZX_API int zx_aaaaii(zx_session_info_ *session);

/* ------------------------------------------------------------------ */
/* Grammars                                                            */
/* ------------------------------------------------------------------ */

/* (grammars) */

/* Grammars live in slots of the loaded knowledge base; a slot index is the
 * grammar's index.  Category, rule and element indices count from 0.  Out
 * texts go into buffers of the sizes below; the locale header's into
 * ZX_LOCALE_ISO_SIZE and ZX_LOCALE_DESCRIPTION_SIZE bytes. */
#define ZX_GRAMMAR_TEXT_SIZE 1029          /* zx_aaaaci, zx_aaaack */
#define ZX_GRAMMAR_CATEGORY_SIZE 129       /* category names, at most 128 bytes */
#define ZX_GRAMMAR_CATEGORY_DESC_SIZE 257  /* category descriptions */
/* Edit: locks the grammar file for lock (when given) and loads it by name. */
ZX_API int zx_aaaace(zx_session_info_ *session, const char *name, zx_lock *lock, int *index);
/* The index of the loaded grammar of that name, loading it when needed (-1130 on failure). */
ZX_API int zx_aaaacv(zx_session_info_ *session, const char *name, int *index);
/* Edit: creates a new empty grammar in memory. */
ZX_API int zx_aaaacl(zx_session_info_ *session, const char *name, int *index);
/* Gives one use of a grammar back; the last use frees it and its slot. */
ZX_API int zx_aaaacf(zx_session_info_ *session, int index);
/* Edit: releases the lock taken for a grammar file. */
ZX_API int zx_aaaacg(zx_session_info_ *session, zx_lock *lock);
/* Edit: creates an empty grammar file in folder path, locked for lock when given. */
ZX_API int zx_aaaacq(zx_session_info_ *session, const char *path, const char *name, zx_lock *lock);
/* Edit: writes the grammar to the file that lock holds. */
ZX_API int zx_aaaacp(zx_session_info_ *session, int index, zx_lock *lock);
/* Number of categories. */
ZX_API int zx_aaaach(zx_session_info_ *session, int index, int *count);
/* Number of categories; 0 for a released slot. */
ZX_API int zx_aaaacr(zx_session_info_ *session, int index, int *count);
/* A category's name and description (ZX_GRAMMAR_TEXT_SIZE each) and its number of rules. */
ZX_API int zx_aaaaci(zx_session_info_ *session, int index, int category, char *abbrev, char *name,
                     int *rule_count);
/* A category's name (ZX_GRAMMAR_CATEGORY_SIZE) and whether it has rules. */
ZX_API int zx_aaaacs(zx_session_info_ *session, int index, int category, char *abbr, int *derived_flag);
/* A category's name (ZX_GRAMMAR_CATEGORY_SIZE). */
ZX_API int zx_aaaact(zx_session_info_ *session, int index, int category, char *abbr);
/* A category's description (ZX_GRAMMAR_CATEGORY_DESC_SIZE). */
ZX_API int zx_aaaacu(zx_session_info_ *session, int index, int category, char *desc);
/* A rule's priority and number of elements. */
ZX_API int zx_aaaacj(zx_session_info_ *session, int index, int category, int rule, int *priority,
                     int *cat_count);
/* The category name of a rule's element (ZX_GRAMMAR_TEXT_SIZE). */
ZX_API int zx_aaaack(zx_session_info_ *session, int index, int category, int rule, int element,
                     char *abbrev);
/* Edit: adds a category (name 128, description 256); -304 when the name exists. */
ZX_API int zx_aaaacm(zx_session_info_ *session, int index, const char *abbrev, const char *name);
/* Edit: adds an empty rule of priority 10..90 to a category; -304 when it has one.
 * The LR automata of loaded parsers of the grammar are built again at once;
 * -304 (message 247) when one would pass its bound: the edit is taken back. */
ZX_API int zx_aaaacn(zx_session_info_ *session, int index, int category, int priority);
/* Edit: appends the named category to a rule; -304 for an unknown name or a
 * duplicate rule, and as zx_aaaacn for an LR automaton past its bound. */
ZX_API int zx_aaaaco(zx_session_info_ *session, int index, int category, int rule, const char *abbrev);
/* The grammar's locale header: ISO code, description, code; *fourth gets 0. */
ZX_API int zx_aaaacw(zx_session_info_ *session, int index, char *iso, char *desc, int *code, int *fourth);
/* Edit: sets the grammar's locale header (fourth is not used); -1104 for a
 * code the locale table does not know (nothing changes). */
ZX_API int zx_aaaacx(zx_session_info_ *session, int index, const char *iso, const char *desc, int code,
                     int fourth);
/* Edit: sets the grammar's vault object name and description (1024 each). */
ZX_API int zx_aaabaf(zx_session_info_ *session, int index, const char *name, const char *desc);

/* ------------------------------------------------------------------ */
/* Choppers and the chop                                               */
/* ------------------------------------------------------------------ */

/* (choppers) */

/* Chopping a text into words.  A chop runs in the work area of the session
 * given, whichever session loaded the chopper.  Words go out through buffers
 * of ZX_CHOP_WORD_SIZE bytes, terminator included (a longer word is cut);
 * *count holds the number of buffers on entry and the number of words copied
 * on return (words beyond it are dropped).  The
 * text is at most ZX_CHOP_TEXT_MAX bytes. */
#define ZX_CHOP_WORD_SIZE 1028
#define ZX_CHOP_TEXT_MAX 1024
typedef struct zx_chop_info zx_chop_info;
ZX_API int zx_chop_string_with_info(zx_session_info_ *session, int index, const char *text,
                                    char (*words)[ZX_CHOP_WORD_SIZE], int *count, zx_chop_info *info);
/* zx_chop_string_with_info without chop info. */
ZX_API int zx_aaaaxb(zx_session_info_ *session, int index, const char *text, char (*words)[ZX_CHOP_WORD_SIZE],
                     int *count);
/* Why each word of the last chop given the record starts where it does:
 * source type 1 the table after a separator (data: the separator's code
 * point), 2 a chopping rule (data: the rule id), 3 implicit separation (data:
 * the word's first code point), 0 nothing said (data 0).  Word indices run
 * from 0 below the word count of the last chop (-2001 otherwise). */
ZX_API int zx_chop_info_init(zx_session_info_ *session, zx_chop_info **info);
ZX_API int zx_chop_info_free(zx_session_info_ *session, zx_chop_info *info);
ZX_API int zx_chop_info_source_type_get(zx_session_info_ *session, zx_chop_info *info, int word, int *type);
ZX_API int zx_chop_info_source_data_get(zx_session_info_ *session, zx_chop_info *info, int word, int *data);

/* Choppers split text into words with a chopping table (a classification
 * and an operation per character) and chopping rules.  A loaded chopper is
 * named by its index in the loaded knowledge base; -1 and -2 name a session's
 * built-in "Zandrel Whitespace-Only Chopper", -3 its "Zandrel Whitespace and
 * CJK Chopper" (accepted by zx_chopper_locale_info_get; the editing exports
 * take loaded choppers only). */

/* Classifications: 0 LETTER/SYMBOL, 1 LOWERCASE LETTER, 2 UPPERCASE LETTER,
 * 3 NUMBER, 4 LEAD SEPARATOR, 5 TRAIL SEPARATOR, 6 FULL SEPARATOR, 7 NULL.
 * Operations: 0 USE, 1 TRIM, 2 SUPPRESS, 3 REPLACE. */
ZX_API int zx_chopper_table_enabled_get(zx_session_info_ *session, int index, int *enabled);
ZX_API int zx_chopper_table_enabled_set(zx_session_info_ *session, int index, int enabled);
ZX_API int zx_chopper_table_impsep_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_chopper_table_impsep_flag_set(zx_session_info_ *session, int index, int flag);
/* Rows: the 128 ASCII characters, then the other stored characters by
 * descending code point.  -901 while a table edit is open. */
ZX_API int zx_chopper_table_char_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_chopper_table_char_metadata_get_by_index(zx_session_info_ *session, int index, int row,
                                                       int *codepoint, int *classif, int *oper);
ZX_API int zx_chopper_table_char_metadata_get_by_codepoint(zx_session_info_ *session, int index, int codepoint,
                                                           int *classif, int *oper);
/* A table edit: begin, set rows, end (which sorts and drops default rows). */
ZX_API int zx_chopper_table_char_metadata_set_begin(zx_session_info_ *session, int index);
ZX_API int zx_chopper_table_char_metadata_set(zx_session_info_ *session, int index, int codepoint,
                                              const char *desc, int classif, int oper);
ZX_API int zx_chopper_table_char_metadata_set_end(zx_session_info_ *session, int index);
/* Names go out through buffers of ZX_CHOPPER_TEXT_SIZE bytes. */
#define ZX_CHOPPER_TEXT_SIZE 1029
ZX_API int zx_chopper_table_char_classif_name_get(zx_session_info_ *session, int classif, char *name);
ZX_API int zx_chopper_table_char_oper_name_get(zx_session_info_ *session, int oper, char *name);
/* The classifications and operations offered to editors (no session). */
ZX_API int zx_chopper_table_char_classif_count_get(int *count);
ZX_API int zx_chopper_table_char_classif_get_by_index(int index, int *classif);
ZX_API int zx_chopper_table_char_oper_count_get(int *count);
ZX_API int zx_chopper_table_char_oper_get_by_index(int index, int *oper);

/* Chopping rules.  Flags have ids 0..255 and names compared ignoring case;
 * id arrays handed to the *_flags_get functions hold ZX_CHOPPER_FLAG_COUNT
 * entries, the one of zx_chopper_rules_list_get as many as
 * zx_chopper_rules_list_count gives.  Texts go out through buffers of
 * ZX_CHOPPER_TEXT_SIZE bytes. */
#define ZX_CHOPPER_FLAG_COUNT 256
ZX_API int zx_chopper_rules_enabled_get(zx_session_info_ *session, int index, int *enabled);
ZX_API int zx_chopper_rules_enabled_set(zx_session_info_ *session, int index, int enabled);
ZX_API int zx_chopper_rules_flag_id_get(zx_session_info_ *session, int index, const char *name, int *id);
ZX_API int zx_chopper_rules_flag_name_get(zx_session_info_ *session, int index, int id, char *name);
ZX_API int zx_chopper_rules_init_flags_get(zx_session_info_ *session, int index, int *ids, int *count);
ZX_API int zx_chopper_rules_init_flag_add(zx_session_info_ *session, int index, const char *name, int *id);
ZX_API int zx_chopper_rules_init_flag_remove(zx_session_info_ *session, int index, int id);
ZX_API int zx_chopper_rules_list_get(zx_session_info_ *session, int index, int *ids);
ZX_API int zx_chopper_rules_list_count(zx_session_info_ *session, int index, int *count);
ZX_API int zx_chopper_rules_list_clear(zx_session_info_ *session, int index);
/* Options: bit 0 a word boundary before the recognised text, bit 1 after.
 * Prerequisite, output flags ("a,b"), notes and category may be null. */
ZX_API int zx_chopper_regex_rule_add(zx_session_info_ *session, int index, const char *expression,
                                     const char *prereq, const char *output_flags, int options, const char *notes,
                                     int *rule_id);
ZX_API int zx_chopper_vocab_rule_add(zx_session_info_ *session, int index, const char *vocab, const char *category,
                                     const char *prereq, const char *output_flags, int options, const char *notes,
                                     int *rule_id);
/* Methods: 0 regular expression, 1 vocabulary (-7001 for a function of the
 * other method).  Error bits: 1 vocabulary not loaded, 2 category not found. */
ZX_API int zx_chopper_rule_method_get(zx_session_info_ *session, int index, int rule_id, int *method);
ZX_API int zx_chopper_rule_method_regex_set(zx_session_info_ *session, int index, int rule_id,
                                            const char *expression);
ZX_API int zx_chopper_rule_method_vocab_set(zx_session_info_ *session, int index, int rule_id, const char *vocab,
                                            const char *category);
ZX_API int zx_chopper_rule_regex_get(zx_session_info_ *session, int index, int rule_id, char *expression);
ZX_API int zx_chopper_rule_regex_set(zx_session_info_ *session, int index, int rule_id, const char *expression);
ZX_API int zx_chopper_rule_vocab_get(zx_session_info_ *session, int index, int rule_id, char *name);
ZX_API int zx_chopper_rule_vocab_set(zx_session_info_ *session, int index, int rule_id, const char *name);
ZX_API int zx_chopper_rule_vocab_category_set(zx_session_info_ *session, int index, int rule_id,
                                              const char *category);
ZX_API int zx_chopper_rule_vocab_category_get(zx_session_info_ *session, int index, int rule_id, int *any,
                                              char *name);
ZX_API int zx_chopper_rule_prereq_get(zx_session_info_ *session, int index, int rule_id, char *text);
ZX_API int zx_chopper_rule_prereq_set(zx_session_info_ *session, int index, int rule_id, const char *text);
ZX_API int zx_chopper_rule_options_get(zx_session_info_ *session, int index, int rule_id, int *options);
ZX_API int zx_chopper_rule_options_set(zx_session_info_ *session, int index, int rule_id, int options);
ZX_API int zx_chopper_rule_notes_get(zx_session_info_ *session, int index, int rule_id, char *notes);
ZX_API int zx_chopper_rule_notes_set(zx_session_info_ *session, int index, int rule_id, const char *notes);
ZX_API int zx_chopper_rule_errors_get(zx_session_info_ *session, int index, int rule_id, int *bits);
ZX_API int zx_chopper_rule_output_flags_get(zx_session_info_ *session, int index, int rule_id, int *ids,
                                            int *count);
ZX_API int zx_chopper_rule_output_flag_add(zx_session_info_ *session, int index, int rule_id, const char *name,
                                           int *id);
ZX_API int zx_chopper_rule_output_flag_remove(zx_session_info_ *session, int index, int rule_id, int id);
ZX_API int zx_chopper_rule_flag_name_validate(const char *name, int *valid);
ZX_API int zx_chopper_rule_validate(zx_session_info_ *session, const char *expression, int *valid);

/* Loaded choppers. */
ZX_API int zx_chopper_load(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_chopper_edit(zx_session_info_ *session, const char *name, zx_lock *lock, int *index);
ZX_API int zx_chopper_edit_new(zx_session_info_ *session, const char *path, const char *name, zx_lock *lock);
ZX_API int zx_chopper_create(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_chopper_save(zx_session_info_ *session, int index, zx_lock *lock);
ZX_API int zx_chopper_close(zx_session_info_ *session, zx_lock *lock);
ZX_API int zx_chopper_unload(zx_session_info_ *session, int index);
ZX_API int zx_chopper_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* iso: ZX_LOCALE_ISO_SIZE bytes, desc: ZX_LOCALE_DESCRIPTION_SIZE bytes;
 * reserved receives 0. */
ZX_API int zx_chopper_locale_info_get(zx_session_info_ *session, int index, char *iso, char *desc, int *code,
                                      int *reserved);
/* -1104 for a code the locale table does not know (nothing changes). */
ZX_API int zx_chopper_locale_info_set(zx_session_info_ *session, int index, const char *iso, const char *desc,
                                      int code, int reserved);
ZX_API int zx_chopper_vault_info_set(zx_session_info_ *session, int index, const char *name, const char *desc);

/* ------------------------------------------------------------------ */
/* Standardization schemes                                             */
/* ------------------------------------------------------------------ */

/* (schemes) */

/* Standardization schemes (".sch" files in the "scheme" folder) are kept in
 * the loaded knowledge base by index.  Flag word: 0x1 element scheme,
 * 0x2 case-insensitive, 0x4 keyed by match codes, 0x8 editable, 0x10
 * duplicate keys kept (never with 0x4), 0x20/0x40/0x80 outputs upper-, lower-
 * or proper-cased, 0x100 loaded by the host, 0x200 keys not trimmed.  In a
 * load request bit 31 takes the settings from the file.  Editing a scheme
 * that is not editable gives -7010. */
#define ZX_SCHEME_ELEMENT        0x1u
#define ZX_SCHEME_CASELESS       0x2u
#define ZX_SCHEME_MATCH_CODE     0x4u
#define ZX_SCHEME_EDITABLE       0x8u
#define ZX_SCHEME_DUPLICATES     0x10u
#define ZX_SCHEME_OUT_UPPER      0x20u
#define ZX_SCHEME_OUT_LOWER      0x40u
#define ZX_SCHEME_OUT_PROPER     0x80u
#define ZX_SCHEME_HOST           0x100u
#define ZX_SCHEME_NO_TRIM        0x200u
#define ZX_SCHEME_FROM_FILE      0x80000000u

/* Loads a scheme for use (flags + 0x100); loading a loaded scheme with the
 * same settings adds a use and gives 100 and the same index. */
ZX_API int zx_transf_scheme_load(zx_session_info_ *session, const char *name, uint32_t flags, int match_defn,
                                 int sensitivity, int *index);
/* Loads a scheme for editing, its settings from the file, under the lock (may be null). */
ZX_API int zx_scheme_load_edit(zx_session_info_ *session, const char *name, zx_lock *lock, int *index);
ZX_API int zx_transf_scheme_unload(zx_session_info_ *session, int index);
ZX_API int zx_scheme_unload_edit(zx_session_info_ *session, int index, zx_lock *lock);
/* A new, empty, editable scheme with the current locale's header. */
ZX_API int zx_scheme_create_in_memory(zx_session_info_ *session, const char *scheme_name, uint32_t flags,
                                      int *index);
/* zx_scheme_create_in_memory, and its file "<scheme_name>.sch" created in the
 * folder path (null: the first search-path folder) and locked for the lock. */
ZX_API int zx_scheme_create(zx_session_info_ *session, const char *path, const char *scheme_name, uint32_t flags,
                            zx_lock *lock, int *index);
/* Saves an editable scheme to the file the lock holds. */
ZX_API int zx_scheme_write(zx_session_info_ *session, int index, zx_lock *lock);
/* Makes an editable scheme usable (prepared for lookups). */
ZX_API int zx_scheme_finalize_in_memory(zx_session_info_ *session, int index);
/* Bulk import: begin, records (unsorted), end (sorts; without 0x10 drops
 * duplicates and then gives 7004). */
ZX_API int zx_scheme_import_begin(zx_session_info_ *session, int index);
ZX_API int zx_scheme_import_record(zx_session_info_ *session, int index, const char *data, const char *standard);
ZX_API int zx_scheme_import_end(zx_session_info_ *session, int index);
/* -7004 when an entry with that data exists. */
ZX_API int zx_scheme_entry_add(zx_session_info_ *session, int index, const char *data, const char *standard);
ZX_API int zx_scheme_entry_delete(zx_session_info_ *session, int index, const char *data);
ZX_API int zx_scheme_element_count_get(zx_session_info_ *session, int index, int *count);
/* Entry i's data or standard (ZX_SCHEME_TEXT_SIZE bytes). */
#define ZX_SCHEME_TEXT_SIZE 1029
ZX_API int zx_scheme_element_data_get(zx_session_info_ *session, int index, int i, char *text);
ZX_API int zx_scheme_element_standard_get(zx_session_info_ *session, int index, int i, char *text);
/* Empties an editable scheme and resets its settings to 0x8 only. */
ZX_API int zx_aaaapb(zx_session_info_ *session, int index);
/* Adds to editable scheme a the entries of b whose data a does not hold. */
ZX_API int zx_aaaauu(zx_session_info_ *session, int scheme_a, int scheme_b);
ZX_API int zx_transf_scheme_options_get(zx_session_info_ *session, int index, uint32_t *flags, int *match_defn,
                                        int *sensitivity);
ZX_API int zx_transf_scheme_options_set(zx_session_info_ *session, int index, uint32_t flags, int match_defn,
                                        int sensitivity);
/* Sets the locale header from the built-in table; -1104 for an unknown code. */
ZX_API int zx_scheme_locale_set(zx_session_info_ *session, int index, int code);
/* The locale header: ISO code (ZX_LOCALE_ISO_SIZE bytes), description
 * (ZX_LOCALE_DESCRIPTION_SIZE bytes), code; reserved (may be null) receives 0. */
ZX_API int zx_aaaame(zx_session_info_ *session, int index, char *iso, char *description, int *code, int *reserved);
/* Sets the locale header (a known code, else -1104; non-empty texts);
 * reserved is ignored. */
ZX_API int zx_aaaamf(zx_session_info_ *session, int index, const char *iso, const char *description, int code,
                     int reserved);
/* Sets the notes block ("Vault Object Name", "Description"). */
ZX_API int zx_aaabaj(zx_session_info_ *session, int index, const char *vault_object_name, const char *description);
/* The scheme's name (ZX_SCHEME_NAME_SIZE bytes). */
#define ZX_SCHEME_NAME_SIZE 4097
ZX_API int zx_aaaamc(zx_session_info_ *session, int index, char *name);

/* Applying a usable scheme.  A phrase scheme looks the whole text up; an
 * element scheme looks up runs of its words (split at white space, the
 * longest run first, only the first 64 words) and joins what it finds.
 * Out texts hold size bytes, terminator included; a longer output is cut at
 * a character boundary.  A text that matches nothing comes back unchanged.
 * Standards "%" leave the text unchanged, "//Remove" remove it.  Applying a
 * scheme being edited gives -7009. */
#define ZX_SCHEME_OUTPUTS_MAX 32
/* found: 1 when the phrase was found, for an element scheme the number of
 * runs of words found. */
ZX_API int zx_transf_scheme_apply(zx_session_info_ *session, int index, const char *input, char *output, int size,
                                  int *found);
/* Up to count outputs (at most ZX_SCHEME_OUTPUTS_MAX) into outputs[0..count),
 * size bytes each, from a scheme that keeps duplicate keys (else -7011);
 * produced gets the number written. */
ZX_API int zx_transf_scheme_apply_mult_out(zx_session_info_ *session, int index, const char *input, int count,
                                           int size, char **outputs, int *produced);

/* ------------------------------------------------------------------ */
/* Definitions and datatypes                                           */
/* ------------------------------------------------------------------ */

/* (definitions) */

/* Comments and layouts blocks, of datatypes and of every definition kind: a
 * getter hands out the owner's own block (null when none; it stays the
 * owner's, so the caller never frees it).  A setter frees the old block and
 * keeps the new one, owned by the datatype or definition from then on, only
 * when it holds at least one entry (a record for a datatype's comments, an
 * include for a definition's blocks); otherwise the block stays the caller's
 * and the owner has none. */

/* Parse-optimisation settings of the session: defaults (levels to score 5..10,
 * resource limit one of 2000, 2800, 7000, 10000, 25000, 50000, input length
 * 0 "Short", 1 "Long", 2 "Automatic") and overrides that win over every
 * definition's own values.  An override getter writes the value only when the
 * override is set; removing an override keeps its value.  The input length
 * picks the parser: "Short" the chart parser, "Long" the LR parser,
 * "Automatic" the LR parser from four words on; see the parse runs for how
 * that can decide between solutions of equal score.  The LR parser's
 * automaton of a grammar and root is built when a definition whose own
 * input length is "Long" or "Automatic" is bound to it (else at its first LR
 * run), outside any call's parse steps; one that would take more than its
 * bound (128 MB) is refused: that binding or run fails with -1 (message
 * 246). */
ZX_API int zx_parse_opt_params_scoring_levels_default_get(zx_session_info_ *session, int *levels);
ZX_API int zx_parse_opt_params_scoring_levels_default_set(zx_session_info_ *session, int levels);
ZX_API int zx_parse_opt_params_scoring_levels_override_get(zx_session_info_ *session, int *is_set, int *levels);
ZX_API int zx_parse_opt_params_scoring_levels_override_set(zx_session_info_ *session, int levels);
ZX_API int zx_parse_opt_params_scoring_levels_override_remove(zx_session_info_ *session);
ZX_API int zx_parse_opt_params_resource_limit_default_get(zx_session_info_ *session, int *limit);
ZX_API int zx_parse_opt_params_resource_limit_default_set(zx_session_info_ *session, int limit);
ZX_API int zx_parse_opt_params_resource_limit_override_get(zx_session_info_ *session, int *is_set, int *limit);
ZX_API int zx_parse_opt_params_resource_limit_override_set(zx_session_info_ *session, int limit);
ZX_API int zx_parse_opt_params_resource_limit_override_remove(zx_session_info_ *session);
ZX_API int zx_parse_opt_params_input_length_default_get(zx_session_info_ *session, int *length);
ZX_API int zx_parse_opt_params_input_length_default_set(zx_session_info_ *session, int length);
ZX_API int zx_parse_opt_params_input_length_override_get(zx_session_info_ *session, int *is_set, int *length);
ZX_API int zx_parse_opt_params_input_length_override_set(zx_session_info_ *session, int length);
ZX_API int zx_parse_opt_params_input_length_override_remove(zx_session_info_ *session);
ZX_API int zx_parse_opt_params_override_remove_all(zx_session_info_ *session);

/* Older forms kept for compatibility; they forward to the current exports. */
ZX_API int zx_locale_guess(zx_session_info_ *session, const char *name, const char *data, const int *locales,
                           int count, int *guessed);
ZX_API int zx_locale_guess_by_index(zx_session_info_ *session, int index, const char *data, const int *locales,
                                    int count, int *guessed);
/* The score is written only on success. */
ZX_API int zx_locale_score(zx_session_info_ *session, const char *name, const char *data, int locale_code,
                           double *score);
ZX_API int zx_locale_score_by_index(zx_session_info_ *session, int index, const char *data, int locale_code,
                                    double *score);
/* Writes 1 for any arguments; a null flag pointer gives -7000. */
ZX_API int zx_guess_defn_implemented_for_locale(zx_session_info_ *session, int value1, int value2, int *flag);
ZX_API int zx_parse_optimization_params_default_get(zx_session_info_ *session, int *levels, int *limit);
ZX_API int zx_parse_optimization_params_default_set(zx_session_info_ *session, int levels, int limit);
/* limit is 0 when no limit override is set. */
ZX_API int zx_parse_optimization_params_user_get(zx_session_info_ *session, int *levels_set, int *levels,
                                                 int *limit_set, int *limit);
ZX_API int zx_parse_optimization_params_user_set(zx_session_info_ *session, int set_levels, int levels, int set_limit,
                                                 int limit);
ZX_API int zx_parse_optimization_params_user_remove(zx_session_info_ *session, int remove_levels, int remove_limit);
ZX_API int zx_parse_defn_optimization_params_get(zx_session_info_ *session, const char *name, int *override_flag,
                                                 int *levels, int *limit);
ZX_API int zx_parse_defn_optimization_params_set(zx_session_info_ *session, const char *name, int levels, int limit);
ZX_API int zx_parse_defn_optimization_params_remove(zx_session_info_ *session, const char *name);

/* Definition names go out through buffers of ZX_DEFN_NAME_SIZE bytes. */
#define ZX_DEFN_NAME_SIZE 321

/* The number of definitions of a kind that a loaded locale owns itself (its
 * parents' not counted).  -601 or -1101 for a locale that is not loaded or
 * not known. */
ZX_API int zx_case_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_gender_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_identification_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_match_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_parse_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_patrn_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_stdzn_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_extraction_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_guess_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_lang_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);

/* Datatypes.  Indices are relative to the current locale: below its own count
 * an own datatype; beyond it, in a normal session, an inherited one (own count
 * + position in the inherited list); in an edit session (parent hops << 8) |
 * position.  Names cross in the session encoding; out texts go into buffers
 * of the sizes below. */
#define ZX_DATATYPE_NAME_SIZE 321
#define ZX_DATATYPE_TEXT_SIZE 1029  /* examples and token values */
ZX_API int zx_datatype_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_datatype_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_datatype_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_datatype_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_datatype_example_get(zx_session_info_ *session, int index, char *example);
ZX_API int zx_datatype_editable_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_datatype_token_count_get(zx_session_info_ *session, int index, int *count);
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
/* A definition's token taken out with its settings (kind 1..10, as the
 * definition's own exports number it), later tokens moving down as with its
 * token delete, and put back at position t (0..count) again: the undo of a
 * removal.  Both follow the edit rule of the kind's own token delete (-902
 * where it needs an edit session; -7000 for a kind without one).  A put
 * back that succeeds frees kept; one that fails leaves it the caller's, to
 * put back again or free: -7000 when kept comes from another session, or
 * from another definition or one no longer loaded (the definition at index
 * is not the one it was taken from). */
typedef struct zx_defn_token_kept zx_defn_token_kept;
ZX_API int zx_defn_token_set_aside(zx_session_info_ *session, int kind, int index, int t, zx_defn_token_kept **kept);
ZX_API int zx_defn_token_put_back(zx_session_info_ *session, int kind, int index, int t, zx_defn_token_kept *kept);
/* Frees a kept token and the library uses it holds, through the session
 * that kept it (another session gets -7000 and kept stays); null is
 * ignored.  Free kept tokens before their session is closed. */
ZX_API int zx_defn_token_kept_free(zx_session_info_ *session, zx_defn_token_kept *kept);
/* Copies a datatype found by name in the current locale or up its parents (edit session). */
ZX_API int zx_aaaapc(zx_session_info_ *session, const char *source, const char *dest, int *index);
/* Unloads a datatype in place: its index and every other stay valid. */
ZX_API int zx_aaaapi(zx_session_info_ *session, int index);
/* Adds the datatype to a locale container as an embedded "Datatype" include (edit session). */
ZX_API int zx_datatype_write(zx_session_info_ *session, zx_xml_file *xml, int index);
/* The datatype's comments block, null when none; it stays the datatype's. */
ZX_API int zx_datatype_comments_get(zx_session_info_ *session, int index, zx_xml_file **block);
/* Frees the old block.  A block with at least one record is kept and from now
 * on owned by the datatype; an empty one leaves the datatype without a block
 * and stays the caller's. */
ZX_API int zx_datatype_comments_set(zx_session_info_ *session, int index, zx_xml_file *block);

/* ------------------------------------------------------------------ */
/* Word-analysis result records                                        */
/* ------------------------------------------------------------------ */

/* Every step of the analysis that gave each chopped word its categories,
 * obtained from a parse result record (zx_parse_info_morph_analyzer_info_get)
 * and owned by it.  Words are those of the analysed word list (all chopped
 * words, also the ones a normalization regexlib emptied); word i must lie
 * below that list's count and below 128 (-2001).  "Position" v or r is the
 * vocabulary's or regexlib's place in the definition's list.  Every accessor
 * checks the session (-101), then its record and outputs (-7000), and clears
 * its outputs; texts go out in the session encoding into buffers of
 * ZX_MORPH_INFO_TEXT_SIZE bytes. */
typedef struct zx_morph_analyzer_info zx_morph_analyzer_info;
#define ZX_MORPH_INFO_TEXT_SIZE 1028
ZX_API int zx_morph_analyzer_info_analyzed_word_list_count_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                               int *count);
ZX_API int zx_morph_analyzer_info_analyzed_word_string_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                           int i, char *word);
/* Word i after upper-casing, before normalization. */
ZX_API int zx_morph_analyzer_info_uppercased_word_get(zx_session_info_ *session, zx_morph_analyzer_info *info, int i,
                                                      char *buf);
/* With normalization regexlibs, word i after the first of them; without,
 * the uppercased word. */
ZX_API int zx_morph_analyzer_info_analyzed_word_norm_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                         int i, char *norm);
ZX_API int zx_morph_analyzer_info_normalization_regexlib_count_get(zx_session_info_ *session,
                                                                   zx_morph_analyzer_info *info, int *count);
ZX_API int zx_morph_analyzer_info_any_normalization_regexlib_matched_get(zx_session_info_ *session,
                                                                         zx_morph_analyzer_info *info, int *matched);
/* Word i after normalization regexlib r and whether it matched (empty and 0
 * when not recorded); matched may be null. */
ZX_API int zx_morph_analyzer_info_analyzed_word_norm_per_regexlib_get(zx_session_info_ *session,
                                                                      zx_morph_analyzer_info *info, int i, int r,
                                                                      char *norm, int *matched);
/* 1 once a similar-word search found a word other than the one sought. */
ZX_API int zx_morph_analyzer_info_fuzzy_enabled_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                    int *fuzzy);
/* The vocabulary word a similar-word search found for word i: the first, or
 * the one of vocabulary v (-2001 for v not below the vocabulary count);
 * empty when none. */
ZX_API int zx_morph_analyzer_info_analyzed_word_fuzzy_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                          int i, char *fuzzy);
ZX_API int zx_morph_analyzer_info_analyzed_word_fuzzy_per_vocab_get(zx_session_info_ *session,
                                                                    zx_morph_analyzer_info *info, int i, int v,
                                                                    char *fuzzy);
ZX_API int zx_morph_analyzer_info_vocab_count_get(zx_session_info_ *session, zx_morph_analyzer_info *info, int *count);
ZX_API int zx_morph_analyzer_info_any_vocab_found_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                      int *matched);
/* The categories vocabulary v gave word i: their number, and the abbreviation
 * and likelihood of the j-th (-2001 when j is not below the number all
 * vocabularies gave the word; empty and 0 when v gave fewer than j + 1). */
ZX_API int zx_morph_analyzer_info_analyzed_word_cat_count_per_vocab_get(zx_session_info_ *session,
                                                                        zx_morph_analyzer_info *info, int i, int v,
                                                                        int *count);
ZX_API int zx_morph_analyzer_info_analyzed_word_cat_abbr_per_vocab_get(zx_session_info_ *session,
                                                                       zx_morph_analyzer_info *info, int i, int v,
                                                                       int j, char *abbr);
ZX_API int zx_morph_analyzer_info_analyzed_word_cat_like_per_vocab_get(zx_session_info_ *session,
                                                                       zx_morph_analyzer_info *info, int i, int v,
                                                                       int j, int *likelihood);
/* 0 until a word reaches the categorization regexlibs. */
ZX_API int zx_morph_analyzer_info_categorization_regexlib_count_get(zx_session_info_ *session,
                                                                    zx_morph_analyzer_info *info, int *count);
ZX_API int zx_morph_analyzer_info_any_categorization_regexlib_matched_get(zx_session_info_ *session,
                                                                          zx_morph_analyzer_info *info, int *matched);
/* The category a categorization regexlib gave word i, by entry position r or
 * by regexlib name (byte for byte): abbreviation and likelihood, empty and 0
 * when none; a text cut going out is not a warning here. */
ZX_API int zx_morph_analyzer_info_cat_regex_info_per_regexlib_get(zx_session_info_ *session,
                                                                  zx_morph_analyzer_info *info, int i, int r,
                                                                  char *cat, int *like);
ZX_API int zx_morph_analyzer_info_cat_regex_info_get(zx_session_info_ *session, zx_morph_analyzer_info *info, int i,
                                                     const char *regex_name, char *cat, int *like);
/* 1 when word i got NUM from the number check. */
ZX_API int zx_morph_analyzer_info_num_check_flag_get(zx_session_info_ *session, zx_morph_analyzer_info *ma_info,
                                                     int i, int *flag);
/* The categories word i got from the number check or the defaults. */
ZX_API int zx_morph_analyzer_info_default_cats_count_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                         int i, int *count);
ZX_API int zx_morph_analyzer_info_default_cats_info_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                        int i, int j, char *cat, int *like);
/* Word i's final categories, as the parser saw them: their number (0 for a
 * word normalization removed), and the abbreviation and likelihood of the
 * j-th (-2001 for a removed word). */
ZX_API int zx_morph_analyzer_info_analyzed_word_cat_count_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                              int i, int *count);
ZX_API int zx_morph_analyzer_info_analyzed_word_cat_abbr_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                             int i, int j, char *abbr);
ZX_API int zx_morph_analyzer_info_analyzed_word_cat_like_get(zx_session_info_ *session, zx_morph_analyzer_info *info,
                                                             int i, int j, int *likelihood);

/* ------------------------------------------------------------------ */
/* Parse solutions                                                     */
/* ------------------------------------------------------------------ */

/* A handle on one rule of a parse solution's rule tree.  Handles come from the
 * result records of the runs and from zx_solution_rule_child_rule_get; each
 * belongs to the caller, who frees it with zx_solution_rule_free, and is valid
 * as long as the record that holds its solution.  A single-word solution has
 * one rule: parent "(None)", priority 50, its category as the one element and
 * no child rules.  Names go out into buffers of ZX_SOLUTION_RULE_TEXT_SIZE
 * bytes; an index not below its count gives -2001. */
typedef struct zx_solution_rule zx_solution_rule;
#define ZX_SOLUTION_RULE_TEXT_SIZE 1029

/* Frees a handle; a null handle gives 0. */
ZX_API int zx_solution_rule_free(zx_session_info_ *session, zx_solution_rule *rule);
/* The category the rule produces. */
ZX_API int zx_solution_rule_parent_abbr_get(zx_session_info_ *session, zx_solution_rule *rule, char *abbr);
ZX_API int zx_solution_rule_priority_get(zx_session_info_ *session, zx_solution_rule *rule, unsigned *priority);
/* The categories of the rule's right-hand side: their number and the k-th. */
ZX_API int zx_solution_rule_cat_count_get(zx_session_info_ *session, zx_solution_rule *rule, unsigned *count);
ZX_API int zx_solution_rule_cat_abbr_get(zx_session_info_ *session, zx_solution_rule *rule, unsigned k, char *abbr);
/* The parts of the rule that are rules themselves: their number, and a new
 * handle on the k-th (-1 for a single-word rule). */
ZX_API int zx_solution_rule_child_rule_count_get(zx_session_info_ *session, zx_solution_rule *rule, unsigned *count);
ZX_API int zx_solution_rule_child_rule_get(zx_session_info_ *session, zx_solution_rule *rule, unsigned k,
                                           zx_solution_rule **child);

/* ------------------------------------------------------------------ */
/* Parse runs                                                          */
/* ------------------------------------------------------------------ */

/* One token of a run's input or output: the key is the token's position in
 * its datatype (-1 for an empty slot), the value its text (at most 1024 bytes
 * inside the engine; in the session encoding at the interface, with room for
 * a two-byte terminator).  Runs take arrays of exactly ZX_TOKENS_MAX; slot k
 * of an array a parse filled holds the token whose key is k. */
#define ZX_TOKENS_MAX 32
#define ZX_TOKEN_VALUE_SIZE 1028
typedef struct zx_token_ {
  int32_t key;
  char value[ZX_TOKEN_VALUE_SIZE];
} zx_token_;

/* Parses data (at most 1024 bytes are taken) with a parse definition into
 * tokens (ZX_TOKENS_MAX slots, all reset first) and sets *num_tokens to the
 * definition's token count.  A solution of the definition's grammar gives each
 * token the words of its categories; without one (201) or when the parser
 * gave up at its resource limit (202), the words are handed out by the
 * definition's no-solution tokens or in equal slices, so the tokens are filled
 * either way.  Status, first that applies: a failure (-408 definition not
 * valid, -404 without grammar, -405 without vocabulary, ...); 201 or 202;
 * 4102 when the call's parse steps ran out (as 202; the warning is listed);
 * 9002 when data was cut (with ZX_OPT_TRUNCATE_WARNING; -9002 with
 * ZX_OPT_TRUNCATE_ERROR); 9002 when a value was cut going out; else 0.
 *
 * Ties: the chart and the LR parser find the same solutions with the same
 * scores but in different orders, and each takes the first it found of the
 * best score, so when solutions tie for the best score the two parsers may
 * pick different ones.  The input length setting (the definition's, or the
 * session's override) decides which parser runs and so which of the tied
 * solutions gives the tokens; set "Short" or "Long" where the pick must not
 * move with the number of words. */
ZX_API int zx_parse_by_index(zx_session_info_ *session, int index, const char *data, zx_token_ *tokens,
                             int *num_tokens);
/* By name, among surfaced definitions (-7000 without recording for a null
 * argument). */
ZX_API int zx_parse(zx_session_info_ *session, const char *name, const char *data, zx_token_ *tokens,
                    int *num_tokens);
/* By name, definitions that are not surfaced too. */
ZX_API int zx_aaaagz(zx_session_info_ *session, const char *name, const char *data, zx_token_ *tokens,
                     int *num_tokens);

/* The parse runs that also fill a result record (info may be null; a record
 * given is emptied first, so one record serves many runs).  By index, with
 * the status of zx_parse_by_index. */
typedef struct zx_parse_info zx_parse_info;
ZX_API int zx_aaaahe(zx_session_info_ *session, int index, const char *data, zx_token_ *tokens, int *num_tokens,
                     zx_parse_info *info);
/* By name, surfaced definitions only: failures as they come, 0 in place of
 * any positive status (201, 202, 9002). */
ZX_API int zx_aaaahc(zx_session_info_ *session, const char *name, const char *data, zx_token_ *tokens,
                     int *num_tokens, zx_parse_info *info);
/* By name, definitions that are not surfaced too, with the full status. */
ZX_API int zx_aaaahd(zx_session_info_ *session, const char *name, const char *data, zx_token_ *tokens,
                     int *num_tokens, zx_parse_info *info);

/* ------------------------------------------------------------------ */
/* Parse result records                                                */
/* ------------------------------------------------------------------ */

/* The trace of one parse run: the text after each preprocessing regexlib,
 * the words as chopped, the word analysis (zx_morph_analyzer_info), every
 * solution with its score and rule tree, the best one, whether the parser
 * gave up, and the token names.  The record owns all it reports: later runs
 * of the session do not change it, and it needs no session to be freed.  Its
 * solutions hold their parser and grammar until it is freed; once the last
 * session sharing the knowledge base has closed, its rule handles answer
 * -1200, so free records before that where they are to be read.  A handle
 * may be freed before or after its record, but is read only while the record
 * lives.
 * Texts go out in the session encoding into buffers of ZX_PARSE_INFO_TEXT_SIZE
 * bytes (cleared first); numbers are set to 0 first; an index not below its
 * count gives -2001.  Accessors that take a session check it first (-101).
 * Accessors without a session argument, and zx_aaaahg,
 * zx_parse_info_abandoned_flag_get, zx_aaaahi and zx_aaaaic, answer a null
 * record as an empty one; the others check the record and their outputs
 * (-7000). */
#define ZX_PARSE_INFO_TEXT_SIZE 1028
/* A new empty record (*info null first). */
ZX_API int zx_aaaahb(zx_parse_info **info);
/* Frees the record and all it holds; null is no error. */
ZX_API int zx_aaaahf(zx_parse_info *info);
/* A text field the parse run leaves empty. */
ZX_API int zx_aaaahg(zx_session_info_ *session, zx_parse_info *info, char *text);
/* 1 when the parser gave up at its resource limit (the run said 202). */
ZX_API int zx_parse_info_abandoned_flag_get(zx_session_info_ *session, zx_parse_info *info, int *flag);
ZX_API int zx_parse_info_any_preprocessing_regexlib_matched_get(zx_session_info_ *session, zx_parse_info *info,
                                                                int *matched);
/* The text after preprocessing regexlib k and whether it matched; k 0 of a
 * run without preprocessing gives an empty text and 0. */
ZX_API int zx_parse_info_preprocessed_info_get(zx_session_info_ *session, zx_parse_info *info, int k,
                                               char *preprocessed_string, int *matched);
/* The words as chopped: their number and word i. */
ZX_API int zx_aaaahh(zx_parse_info *info, int *count);
ZX_API int zx_aaaahi(zx_session_info_ *session, zx_parse_info *info, int i, char *text);
/* The word-analysis record, still owned by the parse record. */
ZX_API int zx_parse_info_morph_analyzer_info_get(zx_session_info_ *session, zx_parse_info *info,
                                                 zx_morph_analyzer_info **morph_info);
/* The solutions: their number, the score of solution i, and a new handle on
 * its top rule (the caller frees it with zx_solution_rule_free). */
ZX_API int zx_aaaahp(zx_parse_info *info, int *count);
ZX_API int zx_aaaahq(zx_session_info_ *session, zx_parse_info *info, int i, int *score);
ZX_API int zx_aaaahr(zx_session_info_ *session, zx_parse_info *info, int i, zx_solution_rule **rule);
/* The best solution (the first of the highest score above 0): its score (0
 * without one) and a new handle on its top rule (null without one). */
ZX_API int zx_aaaahs(zx_session_info_ *session, zx_parse_info *info, int *score);
ZX_API int zx_aaaaht(zx_session_info_ *session, zx_parse_info *info, zx_solution_rule **rule);
/* The words a rule of the record's solutions covers, with the separators
 * between them. */
ZX_API int zx_aaaahw(zx_session_info_ *session, zx_parse_info *info, zx_solution_rule *rule, char *rule_string);
/* The name of the definition's token i. */
ZX_API int zx_aaaaic(zx_session_info_ *session, zx_parse_info *info, int i, char *text);

/* ------------------------------------------------------------------ */
/* N-gram profiles                                                     */
/* ------------------------------------------------------------------ */

/* (n-grams) */

/* A counted set of character n-grams: every run of window consecutive code
 * points of the texts added, with how often it was added.  Options: 0x1 keep
 * case (else texts are upper-cased by the current locale first), 0x2 start
 * marker U+0002 before and end marker U+0003 after each text, 0x4 each run
 * of white space becomes one blank; 6 for a new profile.  At most the first
 * 256 code points of a text are cut.  The window is 3 for a new profile.
 * A profile belongs to the host that created it: free it before the session. */
typedef struct zx_ngram_profile zx_ngram_profile;
/* A walk over a profile's n-grams, in no meaningful order; the host owns the
 * record.  A walk ends when the profile gains or loses n-grams. */
typedef struct zx_ngram_iterator {
  zx_ngram_profile *profile;
  const void *current; /* the n-gram the next call hands out; null at the end */
  uint32_t changes;    /* the profile's change count when the walk began */
} zx_ngram_iterator;
/* N-gram texts go out through buffers of ZX_NGRAM_TEXT_SIZE bytes; values
 * through ZX_NGRAM_VALUE_SIZE bytes: a uint32_t count, or a double once the
 * engine finalised the profile into log values. */
#define ZX_NGRAM_TEXT_SIZE 1029
#define ZX_NGRAM_VALUE_SIZE 8
#define ZX_NGRAM_WINDOW_MAX 256

ZX_API int zx_ngram_profile_create(zx_session_info_ *session, zx_ngram_profile **profile);
ZX_API int zx_ngram_profile_free(zx_session_info_ *session, zx_ngram_profile *profile);
/* Removes every n-gram (total 0); options and window stay. */
ZX_API int zx_ngram_profile_clear(zx_session_info_ *session, zx_ngram_profile *profile);
/* Additions since the last clear (one per n-gram added, whatever its weight). */
ZX_API int zx_ngram_profile_total_count_get(zx_session_info_ *session, zx_ngram_profile *profile, uint32_t *count);
/* Number of distinct n-grams. */
ZX_API int zx_ngram_profile_unique_count_get(zx_session_info_ *session, zx_ngram_profile *profile, uint32_t *count);
ZX_API int zx_ngram_profile_options_set(zx_session_info_ *session, zx_ngram_profile *profile, uint32_t options);
ZX_API int zx_ngram_profile_options_get(zx_session_info_ *session, zx_ngram_profile *profile, uint32_t *options);
/* 1 to ZX_NGRAM_WINDOW_MAX code points, else -7000.  N-grams added under
 * another window stay but are no longer found. */
ZX_API int zx_ngram_profile_window_size_set(zx_session_info_ *session, zx_ngram_profile *profile, int size);
/* Cuts the text (session encoding, at most 1024 bytes) into n-grams and adds
 * each with weight; -9002 for text the engine cannot read (nothing added). */
ZX_API int zx_ngram_profile_update(zx_session_info_ *session, zx_ngram_profile *profile, const char *data,
                                   uint32_t weight);
ZX_API int zx_ngram_iterator_init(zx_session_info_ *session, zx_ngram_profile *profile, zx_ngram_iterator *iter);
/* The next n-gram's text and value (see above); -1 at the end, or (recorded)
 * when the profile changed since the walk began. */
ZX_API int zx_ngram_iterator_next(zx_session_info_ *session, zx_ngram_iterator *iter, char *ngram, void *value);
/* done: 1 when the next call would give -1, else 0. */
ZX_API int zx_ngram_iterator_done(zx_session_info_ *session, zx_ngram_iterator *iter, int *done);

/* ------------------------------------------------------------------ */
/* Match definitions                                                   */
/* ------------------------------------------------------------------ */

/* A match definition (kind 4) says how a text becomes a match code: its
 * preprocessing schemes apply to the whole input, an embedded parse
 * definition may split it into tokens, and each token's normalization
 * regexlibs, standardization schemes (with a stop flag), noise vocabularies
 * and phonetics libraries take part inside a sensitivity range {low, high}
 * (0 to 100 when none is given; given and read high first).  Each token has
 * ten windows, one per sensitivity level 95, 90, ..., 50 (level index 0 to
 * 9), placing its value in the code: 1-based code-point positions with
 * 0 <= start <= end <= 1024, 0 meaning not set.  The code is as long as the
 * largest window end, at least 15 code points.
 *
 * Definitions are named by their index in the current locale; tokens and
 * entries by 0-based indices (-2001 outside).  Library names cross as
 * session-encoding text of at most 4096 bytes.  The generic functions add
 * no checks of their own; the others check the session (-101), then their
 * pointers (-7000, no message), except where said.  Editing needs no edit
 * session; only writing does. */
ZX_API int zx_match_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_match_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_match_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* Adds a new, empty definition (code length 15, no schemes, no parse definition). */
ZX_API int zx_aaaaeo(zx_session_info_ *session, const char *name, int *index);
/* Copies a definition under a new name. */
ZX_API int zx_aaaapa(zx_session_info_ *session, const char *sname, const char *dname, int *index);
/* Unloads the definition at an index (it keeps its place, emptied). */
ZX_API int zx_aaaapk(zx_session_info_ *session, int index);
/* Renames a definition. */
ZX_API int zx_aaaaer(zx_session_info_ *session, int index, const char *name);
/* Valid flag, get and set. */
ZX_API int zx_aaaaes(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_aaaaou(zx_session_info_ *session, int index, int flag);
/* Valid-info word, get and set. */
ZX_API int zx_aaaawo(zx_session_info_ *session, int index, unsigned *word);
ZX_API int zx_aaaawp(zx_session_info_ *session, int index, unsigned word);
/* Editable flag. */
ZX_API int zx_aaaapg(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_match_defn_datatype_index_get(zx_session_info_ *session, int index, int *datatype);
/* Sets the datatype index. */
ZX_API int zx_aaaaew(zx_session_info_ *session, int index, int datatype);
/* Embedded parse definition index (-1 none), get and set. */
ZX_API int zx_aaaaex(zx_session_info_ *session, int index, int *parse_defn);
ZX_API int zx_aaaaey(zx_session_info_ *session, int index, int parse_defn);
/* -1107 when the definition embeds none. */
ZX_API int zx_match_defn_parse_defn_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_match_defn_parsed_input_flag_get(zx_session_info_ *session, int index, int *flag);
/* Sets the allow-parsed-input flag. */
ZX_API int zx_aaaaet(zx_session_info_ *session, int index, int flag);
ZX_API int zx_match_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_match_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *block);
ZX_API int zx_match_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_match_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *block);
/* Number of tokens. */
ZX_API int zx_aaaaqi(zx_session_info_ *session, int index, int *count);
/* Names of the first 32 tokens of the named definition (buffers of ZX_DEFN_NAME_SIZE). */
ZX_API int zx_aaaaqc(zx_session_info_ *session, const char *name, char *const *names, int *count);
/* Token t's name; zx_aaaaem is the same function. */
ZX_API int zx_aaaaqj(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_aaaaem(zx_session_info_ *session, int index, int t, char *name);
/* -1119 when no token has the name. */
ZX_API int zx_match_defn_token_key_get_by_name(zx_session_info_ *session, int index, const char *token, int *key);
/* Appends a token. */
ZX_API int zx_aaaafb(zx_session_info_ *session, int index, int *t);
/* Renames token t (the name must be a token of the datatype). */
ZX_API int zx_aaaaff(zx_session_info_ *session, int index, int t, const char *name);
/* Deletes token t. */
ZX_API int zx_aaaafc(zx_session_info_ *session, int index, int t);
ZX_API int zx_match_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int t, int *flag);
ZX_API int zx_match_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int t, int flag);
/* Token t's normalization regexlibs: count, append, remove all. */
ZX_API int zx_aaaafk(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaafm(zx_session_info_ *session, int index, int t, const char *name, unsigned high, unsigned low);
ZX_API int zx_match_defn_token_regexlib_set(zx_session_info_ *session, int index, int t, int k, const char *name,
                                            unsigned high, unsigned low);
ZX_API int zx_aaaafn(zx_session_info_ *session, int index, int t);
/* Token t's standardization schemes: count, append (flags the scheme's
 * loading word, stop 1 ends the token's processing when it matched),
 * remove all. */
ZX_API int zx_aaaafs(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaafu(zx_session_info_ *session, int index, int t, const char *name, unsigned flags, unsigned stop,
                     unsigned high, unsigned low);
ZX_API int zx_match_defn_token_stdz_scheme_info_set(zx_session_info_ *session, int index, int t, int k,
                                                    const char *name, unsigned flags, unsigned stop, unsigned high,
                                                    unsigned low);
ZX_API int zx_aaaafv(zx_session_info_ *session, int index, int t);

/* Preprocessing schemes; flags 0x1 element (else phrase), 0x2
 * case-insensitive.  Count (the pointer is checked before the session). */
ZX_API int zx_aaaaez(zx_session_info_ *session, int index, int *count);
/* Entry k's name and flag word. */
ZX_API int zx_aaaadr(zx_session_info_ *session, int index, int k, char *name, unsigned *flags);
/* Replaces entry k: the same name changes nothing (the flags neither); a
 * new scheme is loaded before the old one is given back, and a failed load
 * leaves the entry as it was.  100: the scheme was loaded already. */
ZX_API int zx_match_defn_scheme_info_set(zx_session_info_ *session, int index, int k, const char *name,
                                         unsigned flags);
/* Appends a scheme, loaded now (100: it was loaded already). */
ZX_API int zx_aaaadt(zx_session_info_ *session, int index, const char *name, unsigned flags);
/* Removes every preprocessing scheme. */
ZX_API int zx_aaaads(zx_session_info_ *session, int index);
/* Token t's normalization regexlib k with its range. */
ZX_API int zx_aaaafl(zx_session_info_ *session, int index, int t, int k, char *name, int *high, int *low);
/* Token t's standardization scheme k: name, flag word, stop flag, range. */
ZX_API int zx_aaaaft(zx_session_info_ *session, int index, int t, int k, char *name, unsigned *flags, int *stop,
                     int *high, int *low);

/* Token t's noise vocabularies and phonetics libraries, five functions
 * each: count; entry k (an entry whose library could not be loaded gives
 * an empty name and 100, 0); replace entry k (a new library is loaded before
 * the old one is given back, a failed load leaves the entry as it was; the
 * range is set also when the name stays); append; remove all. */
/* Noise vocabularies. */
ZX_API int zx_aaaafo(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaafp(zx_session_info_ *session, int index, int t, int k, char *name, int *high, int *low);
ZX_API int zx_match_defn_token_noise_vocab_info_set(zx_session_info_ *session, int index, int t, int k,
                                                    const char *name, unsigned high, unsigned low);
ZX_API int zx_aaaafq(zx_session_info_ *session, int index, int t, const char *name, unsigned high, unsigned low);
ZX_API int zx_aaaafr(zx_session_info_ *session, int index, int t);
/* Phonetics libraries. */
ZX_API int zx_aaaafw(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaafx(zx_session_info_ *session, int index, int t, int k, char *name, int *high, int *low);
ZX_API int zx_match_defn_token_sonvex_lib_info_set(zx_session_info_ *session, int index, int t, int k,
                                                   const char *name, unsigned high, unsigned low);
ZX_API int zx_aaaafy(zx_session_info_ *session, int index, int t, const char *name, unsigned high, unsigned low);
ZX_API int zx_aaaafz(zx_session_info_ *session, int index, int t);

/* Window of token t at level index 0..9: the level's sensitivity, start and end. */
ZX_API int zx_aaaaga(zx_session_info_ *session, int index, int t, int level, unsigned *sensitivity, int *start,
                     int *end);
/* Sets it (-7000 outside 0 <= start <= end <= 1024), then the code length
 * becomes the largest window end, at least 15. */
ZX_API int zx_aaaagb(zx_session_info_ *session, int index, int t, int level, int start, int end);
/* Bytes a match code of the definition needs: 4 per code point and the
 * session encoding's terminator (the pointer is checked before the session). */
ZX_API int zx_match_defn_matchcode_length_get(zx_session_info_ *session, int index, unsigned *size);
/* The embedded parse definition, looked up in the match definition's own
 * locale: whether it is surfaced (-2200 without one; "surfaced" null is
 * reported); its tokens' count, names and keys (-1107 without one). */
ZX_API int zx_match_defn_parse_defn_surfaced_get(zx_session_info_ *session, int index, int *surfaced);
ZX_API int zx_match_defn_parse_defn_token_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_match_defn_parse_defn_token_name_get(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_match_defn_parse_defn_token_key_get_by_name(zx_session_info_ *session, int index, const char *token,
                                                          int *key);
/* Adds the definition to xml as the embedded container "Rirarerodod"
 * (edit session); -2110 for a definition that is not valid. */
ZX_API int zx_match_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* ---- standardization definitions ----
 * Kind part: the output case (0 none, 1 upper, 2 lower, 3 proper; new
 * definitions 1) and a case definition index (-1 none: the locale's rules).
 * Each token: use-separator flag, a separator of at most 16 bytes (new
 * tokens " "), and an own case with its case definition that replace the
 * definition's when set.  Definitions are named by their index in the
 * current locale (-1117 when there is none), tokens by 0-based indices.
 * The generic functions add no checks of their own; the others check the
 * session (-101), then their pointers (-7000), except where said. */
ZX_API int zx_stdzn_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_stdzn_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_stdzn_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_aaaanh(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_aaaapm(zx_session_info_ *session, const char *sname, const char *dname, int *index);
ZX_API int zx_aaaapl(zx_session_info_ *session, int index);
ZX_API int zx_aaaaml(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_aaaamm(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_aaaamn(zx_session_info_ *session, int index, int flag);
ZX_API int zx_aaaawm(zx_session_info_ *session, int index, unsigned *word);
ZX_API int zx_aaaawn(zx_session_info_ *session, int index, unsigned word);
ZX_API int zx_aaaaph(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_stdzn_defn_datatype_index_get(zx_session_info_ *session, int index, int *datatype);
ZX_API int zx_aaaamr(zx_session_info_ *session, int index, int datatype);
ZX_API int zx_aaaams(zx_session_info_ *session, int index, int *parse_defn);
ZX_API int zx_aaaamt(zx_session_info_ *session, int index, int parse_defn);
ZX_API int zx_stdzn_defn_parse_defn_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_stdzn_defn_parsed_input_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_aaaavc(zx_session_info_ *session, int index, int flag);
ZX_API int zx_stdzn_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_stdzn_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *block);
ZX_API int zx_stdzn_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_stdzn_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *block);
ZX_API int zx_aaaamu(zx_session_info_ *session, int index, int *count);
ZX_API int zx_aaaamv(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_aaaamw(zx_session_info_ *session, int index, int t, const char *name);
ZX_API int zx_aaaavd(zx_session_info_ *session, int index, const char *token, int *key);
ZX_API int zx_stdzn_defn_token_rearrange(zx_session_info_ *session, int index, const int *order, int count);
ZX_API int zx_aaaanf(zx_session_info_ *session, int index, int *t);
ZX_API int zx_aaaang(zx_session_info_ *session, int index, int t);
ZX_API int zx_stdzn_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int t, int *flag);
ZX_API int zx_stdzn_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int t, int flag);
ZX_API int zx_aaaamx(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaamy(zx_session_info_ *session, int index, int t, int k, char *name);
ZX_API int zx_stdzn_defn_token_regexlib_name_set(zx_session_info_ *session, int index, int t, int k,
                                                 const char *name);
ZX_API int zx_aaaana(zx_session_info_ *session, int index, int t, const char *name);
ZX_API int zx_aaaamz(zx_session_info_ *session, int index, int t);
ZX_API int zx_aaaanb(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaanc(zx_session_info_ *session, int index, int t, int k, char *name, unsigned *flags);
ZX_API int zx_stdzn_defn_token_scheme_info_set(zx_session_info_ *session, int index, int t, int k, const char *name,
                                               unsigned flags);
ZX_API int zx_aaaane(zx_session_info_ *session, int index, int t, const char *name, unsigned flags);
ZX_API int zx_aaaand(zx_session_info_ *session, int index, int t);
/* The embedded parse definition's tokens (-1107 without one). */
ZX_API int zx_stdzn_defn_parse_defn_token_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_stdzn_defn_parse_defn_token_name_get(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_stdzn_defn_parse_defn_token_key_get_by_name(zx_session_info_ *session, int index, const char *token,
                                                          int *key);
/* Output case: -1301 for a value that is not a case type. */
ZX_API int zx_aaaaso(zx_session_info_ *session, int index, unsigned *out_case);
ZX_API int zx_aaaasp(zx_session_info_ *session, int index, unsigned value);
/* Case definition index; setting one other than -1 needs a case definition there. */
ZX_API int zx_aaaass(zx_session_info_ *session, int index, int *case_defn);
ZX_API int zx_aaaast(zx_session_info_ *session, int index, int case_defn);
/* name holds 320 bytes and a terminator; -1317 without a case definition. */
ZX_API int zx_stdzn_defn_case_defn_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_aaaayl(zx_session_info_ *session, int index, int t, int *flag);
ZX_API int zx_aaaaym(zx_session_info_ *session, int index, int t, int flag);
/* The separator: text holds 16 bytes plus the session encoding's terminator. */
ZX_API int zx_aaaauy(zx_session_info_ *session, int index, int t, char *text);
ZX_API int zx_aaaavo(zx_session_info_ *session, int index, int t, const char *text);
/* The token's effective case; setting one (-1301 outside 0..3) gives the token its own case. */
ZX_API int zx_stdzn_defn_token_case_get(zx_session_info_ *session, int index, int t, unsigned *out_case);
ZX_API int zx_stdzn_defn_token_case_set(zx_session_info_ *session, int index, int t, unsigned value);
/* The token's effective case definition; setting one needs a case definition
 * whose target case is the token's stored case (-7000 otherwise). */
ZX_API int zx_stdzn_defn_token_case_defn_index_get(zx_session_info_ *session, int index, int t, int *case_defn);
ZX_API int zx_stdzn_defn_token_case_defn_index_set(zx_session_info_ *session, int index, int t, int case_defn);
/* Writes the definition into xml as an embedded "Reraverezad" (edit session). */
ZX_API int zx_stdzn_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* ---- standardization runs ----
 * The standard form of data (a string in the session encoding) by a
 * standardization definition, into standard (ZX_TOKEN_VALUE_SIZE bytes),
 * which is emptied first.  Statuses: -413 for a definition that is not
 * valid; -1117 when the index names none (-1118 from zx_standardize and
 * zx_standardize_parsed when the name names none); the failures of the
 * embedded parse and of casing; else the input conversion's warning, 201 or
 * 202 when the parse could not split the input (it then comes back whole,
 * cased only when every token stores the same case) and a record is given,
 * 251 when the standard form equals the input, 201 or 202 when the parse
 * could not split it, the output conversion's warning, or 0.  Parsed
 * input (at most ZX_TOKENS_MAX tokens, -7000 above) needs a definition that
 * allows it (-4002) and never gives 251.  A record given is emptied first
 * and then holds the run's trace. */
typedef struct zx_stand_info_ zx_stand_info_;
ZX_API int zx_standardize(zx_session_info_ *session, const char *stdzn_defn, const char *data, char *standard);
ZX_API int zx_standardize_by_index(zx_session_info_ *session, int index, const char *data, char *standard);
/* zx_standardize with a record. */
ZX_API int zx_aaaano(zx_session_info_ *session, const char *stdzn_defn, const char *data, char *standard,
                     zx_stand_info_ *info);
/* zx_standardize_by_index with a record. */
ZX_API int zx_aaaanp(zx_session_info_ *session, int index, const char *data, char *standard, zx_stand_info_ *info);
ZX_API int zx_standardize_parsed(zx_session_info_ *session, const char *stdzn_defn, const zx_token_ *input_array,
                                 int num_tokens, char *standard);
ZX_API int zx_standardize_parsed_by_index(zx_session_info_ *session, int index, const zx_token_ *input_array,
                                          int num_tokens, char *standard);
/* zx_standardize_parsed with a record. */
ZX_API int zx_aaaaqr(zx_session_info_ *session, const char *stdzn_defn, const zx_token_ *input_array, int num_tokens,
                     char *standard, zx_stand_info_ *info);

/* The standardization record, per definition token t (below the token
 * count T) and per regexlib or scheme k of that token.  A null record gives
 * 0 and empty outputs; t or k out of range -2001.  Texts go out in the
 * session encoding into ZX_TOKEN_VALUE_SIZE-byte buffers. */
/* Creates an empty record (*info null first); -1001 when memory runs out. */
ZX_API int zx_aaaanm(zx_stand_info_ **info);
/* Frees a record; null does nothing. */
ZX_API int zx_aaaann(zx_stand_info_ *info);
/* The token count T (0 for a null record). */
ZX_API int zx_aaaanq(zx_stand_info_ *info, unsigned *count);
ZX_API int zx_stand_info_regexlib_count_get(zx_stand_info_ *info, int t, int *count);
ZX_API int zx_stand_info_scheme_count_get(zx_stand_info_ *info, int t, int *count);
/* The token's name. */
ZX_API int zx_aaaanr(zx_session_info_ *session, zx_stand_info_ *info, int t, char *text);
/* The token's value as it entered. */
ZX_API int zx_aaaans(zx_session_info_ *session, zx_stand_info_ *info, int t, char *text);
ZX_API int zx_stand_info_uppercased_token_get(zx_session_info_ *session, zx_stand_info_ *info, int t, char *text);
/* The value after all regexlibs. */
ZX_API int zx_aaaant(zx_session_info_ *session, zx_stand_info_ *info, int t, char *text);
/* The value after all schemes. */
ZX_API int zx_aaaanu(zx_session_info_ *session, zx_stand_info_ *info, int t, char *text);
/* The value after regexlib k and whether it matched. */
ZX_API int zx_stand_info_norm_token_get_per_regexlib(zx_session_info_ *session, zx_stand_info_ *info, int t, int k,
                                                     int *flag, char *text);
/* The value after scheme k and whether it changed the value. */
ZX_API int zx_stand_info_stdz_token_get_per_scheme(zx_session_info_ *session, zx_stand_info_ *info, int t, int k,
                                                   int *flag, char *text);
/* The cased value and whether the token's case was not none. */
ZX_API int zx_stand_info_cased_token_get(zx_session_info_ *session, zx_stand_info_ *info, int t, int *flag,
                                         char *text);
/* The joined output. */
ZX_API int zx_aaaarn(zx_session_info_ *session, zx_stand_info_ *info, char *text);

/* ------------------------------------------------------------------ */
/* Gender-analysis definitions                                         */
/* ------------------------------------------------------------------ */

/* A gender-analysis definition (kind 2) decides which of its gender values
 * (a value of at most 4 bytes, a description, a default flag) a name most
 * likely carries.  Its embedded parse definition splits the name; each token
 * of the definition votes through its substring categories (a vocabulary
 * category and the value it votes for) or, when no vocabulary category
 * voted, its match regexlibs (a regexlib and the value a match votes for).
 * A token's stop flag lets the run end after it once the votes decide.
 *
 * Votes count per first byte of a value, so two values sharing a first byte
 * would always tie: adding one is refused (-7000), and a file holding them
 * still reads, but the definition is then not valid.  With two values
 * flagged default, the first answers an empty or unparsed name, the last a
 * parsed name whose votes do not decide.
 *
 * Definitions are named by their index in the current locale; tokens and
 * entries by 0-based indices (-2001 outside).  Each function checks the
 * session (-101), an edit session where it changes the definition (-902),
 * then its pointers (-7000, "'%s' is null."), except where said.  Texts
 * cross in the session encoding; out buffers hold the sizes below. */
#define ZX_GENDER_VALUE_SIZE 8          /* 4 bytes and any terminator */
#define ZX_GENDER_DESC_SIZE 1028
#define ZX_GENDER_ABBREV_SIZE 84
#define ZX_GENDER_REGEXLIB_NAME_SIZE 16388
ZX_API int zx_gender_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_gender_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_gender_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* The index of the definition "Name", else of "Gender"; with neither the
 * error of the "Gender" lookup. */
ZX_API int zx_gender_defn_index_get_default(zx_session_info_ *session, int *index);
/* The embedded parse definition's name (-1107 without one), and its tokens,
 * looked up in the definition's own locale (no checks of their own but
 * -101 and -7000 without a message). */
ZX_API int zx_gender_defn_parse_defn_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_gender_defn_parse_defn_token_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_gender_defn_parse_defn_token_name_get(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_gender_defn_parse_defn_token_key_get_by_name(zx_session_info_ *session, int index,
                                                           const char *token, int *key);
ZX_API int zx_gender_defn_parsed_input_flag_get(zx_session_info_ *session, int index, int *flag);
/* Sets the allow-parsed-input flag. */
ZX_API int zx_aaaayj(zx_session_info_ *session, int index, int flag);
/* Adds a new, empty definition. */
ZX_API int zx_aaaaqx(zx_session_info_ *session, const char *name, int *index);
/* Copies a definition under a new name. */
ZX_API int zx_aaaauh(zx_session_info_ *session, const char *sname, const char *dname, int *index);
/* Unloads the definition at an index (no edit session needed). */
ZX_API int zx_aaaauk(zx_session_info_ *session, int index);
/* Renames a definition. */
ZX_API int zx_aaaaum(zx_session_info_ *session, int index, const char *name);
/* Comments and layouts (no checks of their own). */
ZX_API int zx_gender_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_gender_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *block);
ZX_API int zx_gender_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_gender_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *block);
/* Valid flag, get and set; valid-info word, get and set. */
ZX_API int zx_aaaade(zx_session_info_ *session, int index, int *valid);
ZX_API int zx_aaaark(zx_session_info_ *session, int index, int valid);
ZX_API int zx_aaaawq(zx_session_info_ *session, int index, unsigned *valid_info);
ZX_API int zx_aaaawr(zx_session_info_ *session, int index, unsigned valid_info);
/* Editable flag. */
ZX_API int zx_aaaaqv(zx_session_info_ *session, int index, int *flag);
/* Removes every gender value. */
ZX_API int zx_aaaarc(zx_session_info_ *session, int index);
/* Appends a gender value: value and description at most 1024 bytes in, the
 * value then cut to 4 bytes at a character boundary; an empty value, or one
 * whose first byte another value has, gives -7000.  The value's conversion
 * warning, else the description's. */
ZX_API int zx_aaaard(zx_session_info_ *session, int index, const char *value, const char *desc, int dflt);
/* Number of gender values. */
ZX_API int zx_aaaadg(zx_session_info_ *session, int index, int *count);
/* Gender value i: value, description, default flag. */
ZX_API int zx_aaaadi(zx_session_info_ *session, int index, int i, char *value, char *desc, int *dflt_flag);
ZX_API int zx_gender_defn_chopper_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_gender_defn_chopper_name_set(zx_session_info_ *session, int index, const char *name);
/* Names of the first 32 tokens of the named definition (buffers of ZX_DEFN_NAME_SIZE). */
ZX_API int zx_aaaaqb(zx_session_info_ *session, const char *name, char *const *names, int *count);
/* Token t's name; zx_aaaaqn is the same function. */
ZX_API int zx_aaaaqf(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_aaaaqn(zx_session_info_ *session, int index, int t, char *name);
ZX_API int zx_gender_defn_token_key_get_by_name(zx_session_info_ *session, int index, const char *name, int *key);
/* Number of tokens. */
ZX_API int zx_aaaaqm(zx_session_info_ *session, int index, int *count);
/* Renames token t (the name must be a token of the datatype). */
ZX_API int zx_aaaapx(zx_session_info_ *session, int index, int t, const char *name);
/* Appends a token. */
ZX_API int zx_aaaare(zx_session_info_ *session, int index, int *position);
/* Deletes token t. */
ZX_API int zx_aaaapy(zx_session_info_ *session, int index, int t);
/* New token p is old token order[p]; count must be the token count and
 * order a permutation (else -7000, nothing changes). */
ZX_API int zx_gender_defn_token_rearrange(zx_session_info_ *session, int index, const int *order, int count);
/* Embedded parse definition index (-1 none), get and set. */
ZX_API int zx_aaaadf(zx_session_info_ *session, int index, int *parse_defn);
ZX_API int zx_aaaaqz(zx_session_info_ *session, int index, int parse_defn);
ZX_API int zx_gender_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
/* Sets the datatype index. */
ZX_API int zx_aaaaqy(zx_session_info_ *session, int index, int dtype_index);
/* Token t's automatic uppercasing (no checks of their own). */
ZX_API int zx_gender_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int t, int *flag);
ZX_API int zx_gender_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int t, int flag);
ZX_API int zx_gender_defn_normalization_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_gender_defn_normalization_regexlib_name_get_by_index(zx_session_info_ *session, int index, int i,
                                                                   char *name);
ZX_API int zx_gender_defn_normalization_regexlib_name_set_by_index(zx_session_info_ *session, int index, int i,
                                                                   const char *name);
ZX_API int zx_gender_defn_normalization_regexlib_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_gender_defn_normalization_regexlib_delete_all(zx_session_info_ *session, int index);
/* The first normalization regexlib ("" when none); makes the named one the only one. */
ZX_API int zx_aaaaqo(zx_session_info_ *session, int index, char *name);
ZX_API int zx_aaaara(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_gender_defn_vocabulary_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_gender_defn_vocabulary_info_get_by_index(zx_session_info_ *session, int index, int i, char *name,
                                                       int *stop);
ZX_API int zx_gender_defn_vocabulary_info_set_by_index(zx_session_info_ *session, int index, int i,
                                                       const char *name, int stop);
ZX_API int zx_gender_defn_vocabulary_add(zx_session_info_ *session, int index, const char *name, int stop);
ZX_API int zx_gender_defn_vocabulary_delete_all(zx_session_info_ *session, int index);
/* The first vocabulary; makes the named vocabulary the only one. */
ZX_API int zx_aaaaqp(zx_session_info_ *session, int index, char *name);
ZX_API int zx_aaaarb(zx_session_info_ *session, int index, const char *name);
/* Fuzzy vocabulary lookup: the threshold is written only when enabled; the
 * setter needs no edit session and takes 0 to 100 when enabling. */
ZX_API int zx_gender_defn_fuzzy_vocab_lookup_params_get(zx_session_info_ *session, int index, unsigned *enabled,
                                                        int *threshold);
ZX_API int zx_gender_defn_fuzzy_vocab_lookup_params_set(zx_session_info_ *session, int index, unsigned enabled,
                                                        int threshold);
/* Token t's match regexlibs: count; entry k (the name as given, also when
 * its regexlib did not load, and the value); append (name at most 16384
 * bytes, value cut to 4; the regexlib is loaded now); replace entry k (a new
 * name's regexlib is loaded before the old one is given back; a failed load
 * leaves name, value and regexlib as they were); remove all. */
ZX_API int zx_aaaaqq(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaauq(zx_session_info_ *session, int index, int t, int k, char *name, char *value);
ZX_API int zx_aaaarj(zx_session_info_ *session, int index, int t, const char *name, const char *value);
ZX_API int zx_gender_defn_token_regexlib_info_set(zx_session_info_ *session, int index, int t, int k,
                                                  const char *name, const char *value);
ZX_API int zx_aaaari(zx_session_info_ *session, int index, int t);
/* Token t's stop flag, get and set. */
ZX_API int zx_aaaaqs(zx_session_info_ *session, int index, int t, int *stop_flag);
ZX_API int zx_aaaarf(zx_session_info_ *session, int index, int t, int stop_flag);
/* Token t's substring categories: count; entry k (abbreviation, value);
 * append (abbreviation cut to 80 bytes, value to 4; empty ones give -7000);
 * remove all. */
ZX_API int zx_aaaaqt(zx_session_info_ *session, int index, int t, int *count);
ZX_API int zx_aaaaqu(zx_session_info_ *session, int index, int t, int k, char *abbrev, char *value);
ZX_API int zx_aaaarh(zx_session_info_ *session, int index, int t, const char *abbrev, const char *value);
ZX_API int zx_aaaarg(zx_session_info_ *session, int index, int t);
/* Adds the definition to xml as the embedded container "Devoredeva"
 * (edit session); -2110 for a definition that is not valid. */
ZX_API int zx_gender_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* ------------------------------------------------------------------ */
/* Gender-analysis runs                                                */
/* ------------------------------------------------------------------ */

/* The gender of a name: gender receives the winning value (at most 4
 * bytes, ZX_GENDER_VALUE_SIZE buffer, session encoding).  A null or empty
 * definition name is "Name".  An empty name gives the first default value;
 * a name the embedded parse cannot parse gives it too, with 0 (the record's
 * parse-failed flag says so).  Errors: -1110 / -1109 no definition by
 * name / index, -409 not valid, -1107 no embedded parse definition, -4002
 * parsed input not allowed, -7000 more than ZX_TOKENS_MAX tokens, and the
 * failures of parsing, chopping, lookups and regexlibs; gender is then
 * empty.  Otherwise 0 or the first conversion warning.  The _parsed forms
 * take tokens keyed as a parse gives them (values in the session encoding). */
typedef struct zx_gender_info zx_gender_info;
ZX_API int zx_gender_determine(zx_session_info_ *session, const char *defn_name, const char *name, char *gender);
/* The same, filling info when given (emptied first). */
ZX_API int zx_aaaatd(zx_session_info_ *session, const char *defn_name, const char *name, char *gender,
                     zx_gender_info *info);
ZX_API int zx_gender_determine_by_index(zx_session_info_ *session, int index, const char *name, char *gender);
ZX_API int zx_gender_determine_parsed(zx_session_info_ *session, const char *defn_name, const zx_token_ *tokens,
                                      int count, char *gender);
/* The same, filling info when given (emptied first). */
ZX_API int zx_aaaate(zx_session_info_ *session, const char *defn_name, const zx_token_ *tokens, int count,
                     char *gender, zx_gender_info *info);
ZX_API int zx_gender_determine_parsed_by_index(zx_session_info_ *session, int index, const zx_token_ *tokens,
                                               int count, char *gender);

/* The result record: every word, normalization, vote and score of a run.
 * Accessors empty their outputs first; a null record gives 0; an index past
 * its list gives -2001; texts go into 1028-byte buffers (values into
 * ZX_GENDER_VALUE_SIZE). */
/* Creates an empty record (*info null first); -1001 without memory. */
ZX_API int zx_aaaasw(zx_gender_info **info);
/* Frees it; null does nothing. */
ZX_API int zx_aaaasx(zx_gender_info *info);
/* Stopped-early flag: a token's stop flag ended the run (the first word of
 * the record). */
ZX_API int zx_aaaath(const zx_gender_info *info, int *flag);
/* Parse-failed flag: the embedded parse found no solution. */
ZX_API int zx_aaaaxn(const zx_gender_info *info, int *flag);
/* The embedded parse's tokens: count; token i's datatype name and value
 * (the out-pointers are checked before the session). */
ZX_API int zx_aaaasz(const zx_gender_info *info, int *count);
ZX_API int zx_aaaata(zx_session_info_ *session, const zx_gender_info *info, int index, char *name, char *value);
/* The gender tokens' mappings: count; mapping i's token name and value. */
ZX_API int zx_aaaatf(const zx_gender_info *info, int *count);
ZX_API int zx_aaaatg(zx_session_info_ *session, const zx_gender_info *info, int index, char *name, char *value);
/* Vote hits: count; hit i's word as chopped, normalized word, the word a
 * fuzzy lookup found ("" otherwise) and the value voted for ("" none). */
ZX_API int zx_aaaatb(const zx_gender_info *info, int *count);
ZX_API int zx_aaaatc(zx_session_info_ *session, const zx_gender_info *info, int index, char *word,
                     char *normalized, char *fuzzy, char *value);
/* Per gender token: its words, as chopped and upper-cased and trimmed. */
ZX_API int zx_gender_info_word_count_per_token_get(const zx_gender_info *info, int token, int *count);
ZX_API int zx_gender_info_word_get_by_token(zx_session_info_ *session, const zx_gender_info *info, int token,
                                            int word, char *text);
ZX_API int zx_gender_info_word_uppercased_get_by_token(zx_session_info_ *session, const zx_gender_info *info,
                                                       int token, int word, char *value);
/* Normalization regexlibs: their number, whether any matched a word of the
 * token, and a word after regexlib r with its matched flag. */
ZX_API int zx_gender_info_norm_regexlib_count_get(zx_session_info_ *session, const zx_gender_info *info,
                                                  int token, int *count);
ZX_API int zx_gender_info_any_norm_regexlib_matched_get(zx_session_info_ *session, const zx_gender_info *info,
                                                        int token, int *flag);
ZX_API int zx_gender_info_word_norm_get_by_token(zx_session_info_ *session, const zx_gender_info *info, int token,
                                                 int word, int regexlib, char *text, int *matched);
/* Vocabularies: their number; a word's category hits in vocabulary vocab
 * (count, and hit n: the category and the value a substring category gave
 * it, "" when none; n past the word's hits in all vocabularies -2001); the
 * word a fuzzy lookup found there. */
ZX_API int zx_gender_info_vocab_count_get(zx_session_info_ *session, const zx_gender_info *info, int token,
                                          int *count);
ZX_API int zx_gender_info_vocab_cat_by_token_count_get(zx_session_info_ *session, const zx_gender_info *info,
                                                       int token, int word, int vocab, int *count);
ZX_API int zx_gender_info_vocab_cat_by_token_get(zx_session_info_ *session, const zx_gender_info *info, int token,
                                                 int word, int n, int vocab, char *category, char *value);
ZX_API int zx_gender_info_fuzzy_match_by_token_get(zx_session_info_ *session, const zx_gender_info *info,
                                                   int token, int word, int vocab, char *text);
/* Match regexlibs: the value regexlib r gave a word ("" when it did not
 * match), and whether they were skipped because vocabulary categories
 * voted (flag written only for a record and a valid token). */
ZX_API int zx_gender_info_cat_regexlib_info_by_token_get(zx_session_info_ *session, const zx_gender_info *info,
                                                         int token, int word, int regexlib, char *text);
ZX_API int zx_gender_info_cat_regexlibs_skipped_by_token_get(zx_session_info_ *session,
                                                             const zx_gender_info *info, int token, int *flag);
/* The number of gender values and the vote count of value i at the decision. */
ZX_API int zx_gender_info_gender_value_count_get(zx_session_info_ *session, const zx_gender_info *info,
                                                 int *count);
ZX_API int zx_gender_info_score_get(zx_session_info_ *session, const zx_gender_info *info, int value, int *count);
/* Match codes                                                         */
/* ------------------------------------------------------------------ */

/* A match code of a text at a sensitivity: texts that agree in what the
 * definition counts at that sensitivity get equal codes, in every
 * installation with the same knowledge base.  A sensitivity runs at the
 * first level of 95, 90, ..., 50 not above it (below 50: 50).  Each code
 * buffer holds zx_match_defn_matchcode_length_get bytes (4 per code point
 * and the terminator); codes are written in the session encoding.
 *
 * Checks, in order: the session (-101); each named pointer (-7000 "'%s' is
 * null.": "match_defn", "data", "matchcode", "sensitivities", "matchcodes",
 * "input_array", "token_array"); the definition by name or index; -411 when
 * it is not valid (no buffer written); for parsed input -4002 unless the
 * definition (or ZX_OPT_ALL_PARSED_INPUT) allows it and -7000 for a count
 * outside 0 to 32; every buffer of an array present (-7000 naming
 * "matchcodes[i]", none written).  Then every buffer gets a filler code, so
 * a run that fails later leaves no stale code.
 *
 * Status, first that applies: a failure; 9002 when the input was cut
 * (ZX_OPT_TRUNCATE_WARNING; -9002 with ZX_OPT_TRUNCATE_ERROR); the same
 * when a code was cut going out; 201 when the embedded parse found no
 * solution and 202 when it gave up at its resource limit without one (the
 * exact code of the input, at every sensitivity, when the parse definition
 * has no no-solution tokens); else 0.
 *
 * Without an embedded parse definition the whole input is the definition's
 * first token; its other tokens stay empty. */
typedef struct zx_match_info_ zx_match_info_;

ZX_API int zx_match(zx_session_info_ *session, const char *match_defn, unsigned sensitivity, const char *data,
                    char *matchcode);
ZX_API int zx_match_by_index(zx_session_info_ *session, int index, unsigned sensitivity, const char *data,
                             char *matchcode);
/* zx_match and zx_match_by_index filling info when it is not null. */
ZX_API int zx_aaaagd(zx_session_info_ *session, const char *match_defn, unsigned sensitivity, const char *data,
                     char *matchcode, zx_match_info_ *info);
ZX_API int zx_aaaagf(zx_session_info_ *session, int index, unsigned sensitivity, const char *data, char *matchcode,
                     zx_match_info_ *info);
/* One code per sensitivity into matchcodes[0..count-1]. */
ZX_API int zx_match_multiple_sens(zx_session_info_ *session, const char *match_defn, const unsigned *sensitivities,
                                  int count, const char *data, char *const *matchcodes);
ZX_API int zx_match_multiple_sens_by_index(zx_session_info_ *session, int index, const unsigned *sensitivities,
                                           int count, const char *data, char *const *matchcodes);
/* Codes of tokens parsed already: slot k holds the token of key k (keys -1
 * are empty).  zx_match_parsed returns -7000 without a message for a null
 * name, tokens or code. */
ZX_API int zx_match_parsed(zx_session_info_ *session, const char *match_defn, unsigned sensitivity,
                           const zx_token_ *input_array, int num_tokens, char *matchcode);
ZX_API int zx_match_parsed_by_index(zx_session_info_ *session, int index, unsigned sensitivity,
                                    const zx_token_ *input_array, int num_tokens, char *matchcode);
/* zx_match_parsed filling info when it is not null. */
ZX_API int zx_aaaaoz(zx_session_info_ *session, const char *match_defn, unsigned sensitivity,
                     const zx_token_ *input_array, int num_tokens, char *matchcode, zx_match_info_ *info);
ZX_API int zx_match_multiple_sens_parsed(zx_session_info_ *session, const char *match_defn,
                                         const unsigned *sensitivities, int count, const zx_token_ *token_array,
                                         int num_tokens, char *const *matchcodes);
ZX_API int zx_match_multiple_sens_parsed_by_index(zx_session_info_ *session, int index,
                                                  const unsigned *sensitivities, int count,
                                                  const zx_token_ *token_array, int num_tokens,
                                                  char *const *matchcodes);
/* The exact code of data: upper-cased, white space dropped, the first
 * length code points (above 256: 256; 0 or less: -7000), padded with blanks
 * to length (zx_match_exact) or not (zx_match_exact_no_pad).  matchcode
 * holds 4 * length bytes and the terminator.  A null data or matchcode gives
 * -7000 without a message. */
ZX_API int zx_match_exact(zx_session_info_ *session, const char *data, int length, char *matchcode);
ZX_API int zx_match_exact_no_pad(zx_session_info_ *session, const char *data, int length, char *matchcode);

/* The match result record: the trace of one run (the input after each
 * preprocessing scheme, the embedded parse's tokens, and every match token's
 * value on entry and after each stage and each library of the stage).  A
 * run empties the record first; with several sensitivities the stage values
 * are those of the last one.  Texts go out as session-encoding text into
 * buffers of 1028 bytes (the clear code: 1024).
 *
 * Accessors clear their outputs first; a null record then gives 0.  Token
 * indices at or above the list's count, entry indices at or above the
 * token's count for that stage and word indices at or above the entry's
 * word count give -2001.  Accessors that take a session check it (-101). */
/* Creates an empty record (*info is set to null first). */
ZX_API int zx_aaaagk(zx_match_info_ **info);
/* Frees a record; null does nothing. */
ZX_API int zx_aaaagl(zx_match_info_ *info);
/* The count of preprocessing schemes; reads the first word of any run record. */
ZX_API int zx_match_info_preproc_scheme_count_get(zx_match_info_ *info, unsigned *count);
ZX_API int zx_match_info_any_preproc_scheme_matched_get(zx_session_info_ *session, zx_match_info_ *info,
                                                        int *matched);
ZX_API int zx_match_info_preproc_string_get_per_scheme(zx_session_info_ *session, zx_match_info_ *info, int scheme,
                                                       int *matched, char *text);
/* The preprocessed input. */
ZX_API int zx_aaaagm(zx_session_info_ *session, zx_match_info_ *info, char *text);
/* The clear code of the last sensitivity, before the scramble. */
ZX_API int zx_aaaavr(zx_session_info_ *session, zx_match_info_ *info, char *text);
/* Embedded-parse tokens: count, name and value of token t. */
ZX_API int zx_aaaagn(zx_match_info_ *info, int *count);
ZX_API int zx_aaaago(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
ZX_API int zx_aaaagp(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
/* Match tokens: count, name and entering value of token t. */
ZX_API int zx_aaaagq(zx_match_info_ *info, int *count);
ZX_API int zx_aaaagr(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
ZX_API int zx_aaaags(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
/* Token t after upper-casing and trimming. */
ZX_API int zx_match_info_uppercased_token_value_get(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                    char *text);
/* Token t's number of regexlibs, schemes, noise vocabularies, phonetics libraries. */
ZX_API int zx_match_info_token_norm_regex_count_get(zx_match_info_ *info, int t, int *count);
ZX_API int zx_match_info_token_stdz_scheme_count_get(zx_match_info_ *info, int t, int *count);
ZX_API int zx_match_info_token_vocab_count_get(zx_match_info_ *info, int t, int *count);
ZX_API int zx_match_info_token_sonvex_count_get(zx_match_info_ *info, int t, int *count);
/* Token t after the regexlib, noise, scheme and phonetics stage. */
ZX_API int zx_aaaagt(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
ZX_API int zx_aaaagu(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
ZX_API int zx_aaaagv(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
ZX_API int zx_aaaagw(zx_session_info_ *session, zx_match_info_ *info, int t, char *text);
/* 1 when any library of that stage matched (phonetics: changed the value). */
ZX_API int zx_match_info_any_regex_matched_per_token_get(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                         int *flag);
ZX_API int zx_match_info_any_noise_vocab_matched_per_token_get(zx_session_info_ *session, zx_match_info_ *info,
                                                               int t, int *flag);
ZX_API int zx_match_info_any_stdz_scheme_matched_per_token_get(zx_session_info_ *session, zx_match_info_ *info,
                                                               int t, int *flag);
ZX_API int zx_match_info_any_snvx_matched_per_token_get(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                        int *flag);
/* Token t after entry k of that stage, and the entry's flag. */
ZX_API int zx_match_info_normal_token_value_get_per_regex(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                          int k, int *flag, char *text);
ZX_API int zx_match_info_noise_token_value_get_per_vocab(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                         int k, int *flag, char *text);
ZX_API int zx_match_info_stdz_token_value_get_per_scheme(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                         int k, int *flag, char *text);
ZX_API int zx_match_info_snvx_token_value_get_per_sonvex(zx_session_info_ *session, zx_match_info_ *info, int t,
                                                         int k, int *flag, char *text);
/* Words noise vocabulary k removed from token t: count, and word w. */
ZX_API int zx_match_info_filtered_word_count_get_per_vocab(zx_match_info_ *info, int t, int k, int *count);
ZX_API int zx_match_info_filtered_word_get_per_vocab(zx_session_info_ *session, zx_match_info_ *info, int t, int k,
                                                     int w, char *text);
/* 1 when the noise stage emptied token t and its value was put back. */
ZX_API int zx_aaaaxm(zx_match_info_ *info, int t, int *flag);
/* 1 when token t was empty after noise vocabulary k. */
ZX_API int zx_match_info_token_all_noise_flag_get_per_vocab(zx_match_info_ *info, int t, int k, int *flag);

/* ------------------------------------------------------------------ */
/* Language-guess definitions                                          */
/* ------------------------------------------------------------------ */

/* (language guessing) */

/* A language-guess definition scores how much a text looks like one
 * language: by character n-grams trained from training schemes (each entry's
 * data an n-gram, its standard how often it occurs, 1 when not a number
 * above 0) and by known-pattern regexlibs with a likelihood each.  Outside an
 * edit session only the trained profile stays after loading: the training
 * schemes are released and the getters report none.
 *
 * Definitions are addressed by index in the current locale (as datatypes
 * are).  Names cross in the session encoding: definition names through
 * buffers of ZX_DEFN_NAME_SIZE bytes, scheme and regexlib names through
 * ZX_LANG_LIBRARY_NAME_SIZE bytes.  Setters need an edit session (-902)
 * except zx_lang_defn_datatype_index_set, zx_lang_defn_layouts_set and
 * zx_lang_defn_unload.  An element index out of range gives -2001. */
#define ZX_LANG_LIBRARY_NAME_SIZE 4097
/* Options: "Case Sensitive" (training schemes are then loaded case-sensitive
 * and texts are not upper-cased), "Use Bookends" (start and end markers),
 * "Squash Whitespace". */
#define ZX_LANG_CASE_SENSITIVE 0x1
#define ZX_LANG_USE_BOOKENDS 0x2
#define ZX_LANG_SQUASH_WHITESPACE 0x4
/* Scoring bias: 0 "Scheme Only", 1 "Scheme Most", 2 "Scheme Slight",
 * 3 "Equal" (a new definition's), 4 "Regex Slight", 5 "Regex Most",
 * 6 "Regex Only".  Known-pattern likelihoods: 0 "Very High", 1 "High",
 * 2 "Medium", 3 "Low", 4 "Very Low", 5 "Never".  Both are stored as given;
 * other values are saved as "Equal" and "Medium". */

ZX_API int zx_lang_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_lang_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_lang_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_lang_defn_name_set(zx_session_info_ *session, int index, const char *name);
/* A new empty definition (window 3, bias "Equal", no options, untrained). */
ZX_API int zx_lang_defn_add(zx_session_info_ *session, const char *name, int *index);
/* A copy under a new name; it is untrained until zx_lang_defn_train. */
ZX_API int zx_lang_defn_copy(zx_session_info_ *session, const char *sname, const char *dname, int *index);
/* Empties the definition in place: every index stays valid. */
ZX_API int zx_lang_defn_unload(zx_session_info_ *session, int index);
/* The comments and layouts blocks stay the definition's; setting frees the
 * old block and keeps one with at least one include (else it stays the
 * caller's). */
ZX_API int zx_lang_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **comments);
ZX_API int zx_lang_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *comments);
ZX_API int zx_lang_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **layouts);
ZX_API int zx_lang_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *layouts);
ZX_API int zx_lang_defn_valid_get(zx_session_info_ *session, int index, int *valid);
ZX_API int zx_lang_defn_valid_set(zx_session_info_ *session, int index, int valid);
/* Bit 0: a problem was met while reading the definition. */
ZX_API int zx_lang_defn_valid_flag_info_get(zx_session_info_ *session, int index, unsigned *valid_info);
ZX_API int zx_lang_defn_valid_flag_info_set(zx_session_info_ *session, int index, unsigned valid_info);
ZX_API int zx_lang_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
ZX_API int zx_lang_defn_datatype_index_set(zx_session_info_ *session, int index, int dtype_index);
ZX_API int zx_lang_defn_editable_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_lang_defn_preprocessing_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_lang_defn_preprocessing_regexlib_name_get_by_index(zx_session_info_ *session, int index, int i,
                                                                 char *name);
ZX_API int zx_lang_defn_preprocessing_regexlib_name_set_by_index(zx_session_info_ *session, int index, int i,
                                                                 const char *name);
ZX_API int zx_lang_defn_preprocessing_regexlib_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_lang_defn_preprocessing_regexlib_delete_all(zx_session_info_ *session, int index);

ZX_API int zx_lang_defn_training_scheme_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_lang_defn_training_scheme_info_get(zx_session_info_ *session, int index, int i, char *sch_name);
/* Replaces training scheme i (a failed load keeps the old one). */
ZX_API int zx_lang_defn_training_scheme_info_set(zx_session_info_ *session, int index, int i, const char *sch_name);
ZX_API int zx_lang_defn_training_scheme_add(zx_session_info_ *session, int index, const char *sch_name);
ZX_API int zx_lang_defn_training_schemes_delete_all(zx_session_info_ *session, int index);
/* Builds the profile from the training schemes, window and options. */
ZX_API int zx_lang_defn_train(zx_session_info_ *session, int index);
ZX_API int zx_lang_defn_known_ptrn_rgx_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_lang_defn_known_ptrn_rgx_info_get(zx_session_info_ *session, int index, int i, int *likelihood,
                                                char *rlib_name);
ZX_API int zx_lang_defn_known_ptrn_rgx_delete(zx_session_info_ *session, int index, int i);
ZX_API int zx_lang_defn_known_ptrn_rgx_delete_all(zx_session_info_ *session, int index);
/* Replaces entry i (a failed load keeps the old regexlib and likelihood). */
ZX_API int zx_lang_defn_known_ptrn_rgx_info_set(zx_session_info_ *session, int index, int i, int likelihood,
                                                const char *rlib_name);
ZX_API int zx_lang_defn_known_ptrn_rgx_add(zx_session_info_ *session, int index, int likelihood,
                                           const char *rlib_name);
ZX_API int zx_lang_defn_window_size_get(zx_session_info_ *session, int index, int *size);
/* 2 to 4 code points, else -7000. */
ZX_API int zx_lang_defn_window_size_set(zx_session_info_ *session, int index, int size);
ZX_API int zx_lang_defn_scoring_bias_get(zx_session_info_ *session, int index, int *bias);
ZX_API int zx_lang_defn_scoring_bias_set(zx_session_info_ *session, int index, int bias);
ZX_API int zx_lang_defn_options_get(zx_session_info_ *session, int index, int *options);
/* A change of ZX_LANG_CASE_SENSITIVE reloads every training scheme. */
ZX_API int zx_lang_defn_options_set(zx_session_info_ *session, int index, int options);
/* Adds the definition to a locale container as an embedded "Rerovadove"
 * include; -2110 for a definition that is not valid. */
ZX_API int zx_lang_defn_write(zx_session_info_ *session, int index, zx_xml_file *xml);

/* Extraction definitions: how the tokens of a datatype are found in free
 * text.  Known-word schemes (element schemes, case-sensitive or not) give
 * the words they list to a token; patterns, each with its own grammar and
 * root category, parse the remaining words and give the words under their
 * sought categories to tokens.  Token indices of schemes and sought
 * categories are positions of the datatype's tokens.
 *
 * Definitions are addressed by index in the current locale.  Names cross in
 * the session encoding.  Out buffers: definition and token names
 * ZX_DEFN_NAME_SIZE bytes; grammar, scheme, chopper, vocabulary and regexlib
 * names ZX_EXTRACTION_LIBRARY_NAME_SIZE bytes, except the regexlib of a
 * categorization entry (ZX_EXTRACTION_CAT_REGEXLIB_NAME_SIZE); category
 * names ZX_EXTRACTION_CATEGORY_SIZE; the separator
 * ZX_EXTRACTION_SEPARATOR_SIZE.  Setters need an edit session (-902) except
 * name_set, valid_set, valid_flag_info_set, layouts_set, datatype_index_set,
 * automatic_uppercasing_set, the name_set_by_index and info_set_by_index of
 * the regexlib and vocabulary lists, fuzzy_vocab_lookup_params_set and the
 * opt_params setters.  A pattern, scheme, sought-category, categorization
 * entry or token index out of range gives -2001; 256 patterns, 32 sought
 * categories per pattern and 32 tokens are the most (-1002 beyond).  Every
 * change of what a run prepares from (normalization regexlibs,
 * vocabularies, automatic uppercasing, chopper, categorization regexlibs,
 * default categories, fuzzy lookup, patterns) makes the next run prepare
 * the definition again. */
#define ZX_EXTRACTION_LIBRARY_NAME_SIZE 4096
#define ZX_EXTRACTION_CAT_REGEXLIB_NAME_SIZE 16385
#define ZX_EXTRACTION_CATEGORY_SIZE 129
#define ZX_EXTRACTION_SEPARATOR_SIZE 32
/* Pattern modes. */
#define ZX_EXTRACTION_ELEMENT 0
#define ZX_EXTRACTION_PHRASE 1
ZX_API int zx_extraction_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_extraction_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_extraction_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_extraction_defn_name_set(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_extraction_defn_add(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_extraction_defn_copy(zx_session_info_ *session, const char *sname, const char *dname, int *index);
ZX_API int zx_extraction_defn_unload(zx_session_info_ *session, int index);
/* The names of the first 32 tokens of the named definition, each into a
 * buffer of ZX_DEFN_NAME_SIZE bytes. */
ZX_API int zx_extraction_defn_token_names_get(zx_session_info_ *session, const char *name, char *const *names,
                                              int *num_names);
ZX_API int zx_extraction_defn_token_name_get(zx_session_info_ *session, int index, int token, char *name);
ZX_API int zx_extraction_defn_token_name_get_by_key(zx_session_info_ *session, int index, int token, char *name);
ZX_API int zx_extraction_defn_token_key_get_by_name(zx_session_info_ *session, int index, const char *name,
                                                    int *key);
ZX_API int zx_extraction_defn_token_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_token_name_set(zx_session_info_ *session, int index, int token, const char *name);
/* Appends a token named after a datatype token; a name the datatype lacks
 * adds nothing. */
ZX_API int zx_extraction_defn_token_add(zx_session_info_ *session, int index, const char *name, int *tok_idx);
ZX_API int zx_extraction_defn_token_delete(zx_session_info_ *session, int index, int token);
ZX_API int zx_extraction_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **comments);
ZX_API int zx_extraction_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *comments);
ZX_API int zx_extraction_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **layouts);
ZX_API int zx_extraction_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *layouts);
ZX_API int zx_extraction_defn_valid_get(zx_session_info_ *session, int index, int *valid);
ZX_API int zx_extraction_defn_valid_set(zx_session_info_ *session, int index, int valid);
ZX_API int zx_extraction_defn_valid_flag_info_get(zx_session_info_ *session, int index, uint32_t *valid_info);
ZX_API int zx_extraction_defn_valid_flag_info_set(zx_session_info_ *session, int index, uint32_t valid_info);
ZX_API int zx_extraction_defn_editable_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_extraction_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
/* The definition's tokens become the datatype's, in order; scheme and
 * sought-category tokens are found again by name (-1 when the datatype has
 * none of that name). */
ZX_API int zx_extraction_defn_datatype_index_set(zx_session_info_ *session, int index, int dtype_index);
ZX_API int zx_extraction_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_extraction_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int flag);
ZX_API int zx_extraction_defn_chopper_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_extraction_defn_chopper_name_set(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_extraction_defn_preprocessing_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_preprocessing_regexlib_name_get_by_index(zx_session_info_ *session, int index,
                                                                      int position, char *name);
ZX_API int zx_extraction_defn_preprocessing_regexlib_name_set_by_index(zx_session_info_ *session, int index,
                                                                      int position, const char *name);
ZX_API int zx_extraction_defn_preprocessing_regexlib_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_extraction_defn_preprocessing_regexlib_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_extraction_defn_normalization_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_normalization_regexlib_name_get_by_index(zx_session_info_ *session, int index,
                                                                      int position, char *name);
ZX_API int zx_extraction_defn_normalization_regexlib_name_set_by_index(zx_session_info_ *session, int index,
                                                                      int position, const char *name);
/* An empty name gives -7000. */
ZX_API int zx_extraction_defn_normalization_regexlib_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_extraction_defn_normalization_regexlib_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_extraction_defn_vocabulary_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_vocabulary_info_get_by_index(zx_session_info_ *session, int index, int position,
                                                           char *name, int *stop);
ZX_API int zx_extraction_defn_vocabulary_info_set_by_index(zx_session_info_ *session, int index, int position,
                                                           const char *name, int stop);
ZX_API int zx_extraction_defn_vocabulary_add(zx_session_info_ *session, int index, const char *name, int stop);
ZX_API int zx_extraction_defn_vocabulary_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_extraction_defn_default_category_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_default_category_info_get(zx_session_info_ *session, int index, int position,
                                                        char *category, int *likelihood);
ZX_API int zx_extraction_defn_default_category_info_set(zx_session_info_ *session, int index, int position,
                                                        const char *category, int likelihood);
ZX_API int zx_extraction_defn_default_category_add(zx_session_info_ *session, int index, int *cat_index);
ZX_API int zx_extraction_defn_default_category_delete(zx_session_info_ *session, int index, int position);
ZX_API int zx_extraction_defn_default_categories_delete_all(zx_session_info_ *session, int index);
/* Whether the patterns run (stored as given). */
ZX_API int zx_extraction_defn_parser_enabled_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_extraction_defn_parser_enabled_set(zx_session_info_ *session, int index, int flag);
/* The text put between the words of one token (at most 31 bytes, cut at a
 * character boundary). */
ZX_API int zx_extraction_defn_separator_get(zx_session_info_ *session, int index, char *separator);
ZX_API int zx_extraction_defn_separator_set(zx_session_info_ *session, int index, const char *separator);
/* The threshold is read only while enabled; setting it enabled needs 0 to 100. */
ZX_API int zx_extraction_defn_fuzzy_vocab_lookup_params_get(zx_session_info_ *session, int index, int *enabled,
                                                            int *threshold);
ZX_API int zx_extraction_defn_fuzzy_vocab_lookup_params_set(zx_session_info_ *session, int index, int enabled,
                                                            int threshold);
/* Known-word schemes: the token each gives its words to, the scheme's name
 * and 1 when it is case-sensitive. */
ZX_API int zx_extraction_defn_scheme_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_scheme_info_get(zx_session_info_ *session, int index, int k, int *tok_index,
                                              char *sch_name, int *case_sens);
ZX_API int zx_extraction_defn_scheme_add(zx_session_info_ *session, int index, int tok_index, const char *sch_name,
                                         int case_sens);
/* The same scheme and case sensitivity only move the entry to the token;
 * otherwise the named scheme is loaded first and a failed load changes nothing. */
ZX_API int zx_extraction_defn_scheme_info_set(zx_session_info_ *session, int index, int k, int tok_index,
                                              const char *sch_name, int case_sens);
ZX_API int zx_extraction_defn_schemes_delete_all(zx_session_info_ *session, int index);
/* Categorization regexlibs: categories of their own that word analysis
 * gives the words a regexlib matches; likelihood 10 to 90. */
ZX_API int zx_extraction_defn_cat_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_cat_regexlib_info_get(zx_session_info_ *session, int index, int k, char *abbrev,
                                                    int *likelihood, char *rlib_name);
ZX_API int zx_extraction_defn_cat_regexlib_add(zx_session_info_ *session, int index, const char *cat_abbr,
                                               int likelihood, const char *rlib_name);
ZX_API int zx_extraction_defn_cat_regexlib_info_set(zx_session_info_ *session, int index, int k,
                                                    const char *cat_abbr, int likelihood, const char *rlib_name);
ZX_API int zx_extraction_defn_cat_regexlib_delete(zx_session_info_ *session, int index, int k);
ZX_API int zx_extraction_defn_cat_regexlib_delete_all(zx_session_info_ *session, int index);
/* Patterns.  A pattern's root category must be in its grammar (-7000);
 * mode is ZX_EXTRACTION_ELEMENT or ZX_EXTRACTION_PHRASE and the most
 * matches a run keeps is above 0 (2147483647: no limit), else -7000. */
ZX_API int zx_extraction_defn_pattern_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_extraction_defn_pattern_add(zx_session_info_ *session, int index, const char *root_cat,
                                          const char *grammar, int mode, int weight, int max_matches, int *position);
ZX_API int zx_extraction_defn_pattern_info_get(zx_session_info_ *session, int index, int pattern, char *root_cat,
                                               int *mode, int *weight, int *max_matches);
/* Another grammar or root category removes the pattern's sought categories. */
ZX_API int zx_extraction_defn_pattern_info_set(zx_session_info_ *session, int index, int pattern,
                                               const char *root_cat, const char *grammar, int mode, int weight,
                                               int max_matches);
ZX_API int zx_extraction_defn_grammar_name_get(zx_session_info_ *session, int index, int pattern, char *name);
/* The root and sought categories are found again by name in the new
 * grammar; one it lacks refuses the change (-7000). */
ZX_API int zx_extraction_defn_grammar_name_set(zx_session_info_ *session, int index, int pattern, const char *name);
ZX_API int zx_extraction_defn_pattern_sought_cat_count_get(zx_session_info_ *session, int index, int pattern,
                                                           int *count);
ZX_API int zx_extraction_defn_pattern_sought_cat_info_get(zx_session_info_ *session, int index, int pattern, int k,
                                                          char *cat_abbr, int *tok_idx);
ZX_API int zx_extraction_defn_pattern_sought_cat_add(zx_session_info_ *session, int index, int pattern,
                                                     const char *cat_abbr, int tok_idx);
ZX_API int zx_extraction_defn_pattern_sought_cats_clear(zx_session_info_ *session, int index, int pattern);
/* -1124 when there is no definition at the index. */
ZX_API int zx_extraction_defn_patterns_delete_all(zx_session_info_ *session, int index);
/* A pattern's optimisation parameters: the getters give its own values while
 * its override is on, else the session's; a setter switches the override on
 * (from the session's values) and stores its value. */
ZX_API int zx_extraction_defn_opt_params_override_get(zx_session_info_ *session, int index, int pattern,
                                                      int *override_flag);
ZX_API int zx_extraction_defn_opt_params_resource_limit_get(zx_session_info_ *session, int index, int pattern,
                                                            int *limit);
ZX_API int zx_extraction_defn_opt_params_scoring_levels_get(zx_session_info_ *session, int index, int pattern,
                                                            int *levels);
ZX_API int zx_extraction_defn_opt_params_input_length_get(zx_session_info_ *session, int index, int pattern,
                                                          int *length);
ZX_API int zx_extraction_defn_opt_params_override_set(zx_session_info_ *session, int index, int pattern,
                                                      int override_flag);
ZX_API int zx_extraction_defn_opt_params_resource_limit_set(zx_session_info_ *session, int index, int pattern,
                                                            int limit);
ZX_API int zx_extraction_defn_opt_params_scoring_levels_set(zx_session_info_ *session, int index, int pattern,
                                                            int levels);
ZX_API int zx_extraction_defn_opt_params_input_length_set(zx_session_info_ *session, int index, int pattern,
                                                          int length);
/* Adds the definition to a locale container as an embedded "Zererazivovur"
 * include; -2110 for a definition that is not valid. */
ZX_API int zx_extraction_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* Extraction runs fill the tokens of a definition's datatype from free text
 * (at most 1024 bytes of the engine's text are taken): words that a
 * known-word scheme lists go to its token; with the parser flag the other
 * words are parsed in clusters of at most 32 by the patterns, and the best
 * set of non-overlapping matches gives the words of its sought categories to
 * their tokens.  Words of one token are joined with the separator; a value
 * holds at most 1024 bytes.  tokens: ZX_TOKENS_MAX slots, slot k with key k;
 * *num_tokens the definition's token count (0 on failure).  Status: a
 * failure (-416 definition not valid, -1005 a terminal root without sought
 * categories, -11002 a parser without root, ...); 9002 when data or a value
 * was cut; else 0.  Patterns of one parser share its parses; once the
 * call's parse steps run out, the patterns still to try find nothing
 * (warning 4102 listed).  By name, surfaced definitions only. */
ZX_API int zx_extract(zx_session_info_ *session, const char *defn_name, const char *data, zx_token_ *tokens,
                      int *num_tokens);
ZX_API int zx_extract_by_index(zx_session_info_ *session, int index, const char *data, zx_token_ *tokens,
                               int *num_tokens);

/* The trace of one extraction run: the text after each preprocessing
 * regexlib, the chopped words, the words a known-word scheme took, and per
 * cluster (a run of at most 32 words no scheme took; a cluster that the
 * chosen matches covered only partly is analysed again without the covered
 * words, as a cluster whose parent is the one that encloses it most
 * tightly) its words, text, word analysis and one result per pattern of
 * the definition: whether its match was chosen (winner), what it found
 * (type 0 nothing, 1 parse solutions, 2 a single word), the range of the
 * first sought category found (type 1: analysed words within the cluster;
 * type 2: the word's chopped position at both ends), the solutions and the
 * matched text.  A record given to a run is emptied first.  The record owns
 * all it reports and needs no session to be freed; rule handles taken from
 * it are the caller's to free (zx_solution_rule_free), before or after the
 * record, and are read only while it lives.
 * Every accessor checks the session (-101), the record and its outputs
 * (-7000); outputs are cleared first; q a cluster, p a pattern result, s a
 * solution, j a matched known word, i an index: -2001 when not below its
 * count.  Texts go out in the session encoding into buffers of
 * ZX_EXTRACT_INFO_TEXT_SIZE bytes.  The parse-solution accessors give -7001
 * for a result of a type other than 1 (the solution's rule: -2001 for s out
 * of range first). */
typedef struct zx_extract_info zx_extract_info;
#define ZX_EXTRACT_INFO_TEXT_SIZE 1028
ZX_API int zx_extract_with_info(zx_session_info_ *session, const char *defn_name, const char *data,
                                zx_token_ *tokens, int *num_tokens, zx_extract_info *info);
ZX_API int zx_extract_by_index_with_info(zx_session_info_ *session, int index, const char *data, zx_token_ *tokens,
                                         int *num_tokens, zx_extract_info *info);
/* A new empty record (*info null first); -1001. */
ZX_API int zx_extract_info_init(zx_extract_info **info);
/* Frees the record and all it holds; null is no error. */
ZX_API int zx_extract_info_free(zx_extract_info *info);
ZX_API int zx_extract_info_preproc_rgx_count_get(zx_session_info_ *session, zx_extract_info *info, int *count);
ZX_API int zx_extract_info_any_preprocessing_regexlib_matched_get(zx_session_info_ *session, zx_extract_info *info,
                                                                  int *matched);
ZX_API int zx_extract_info_preprocessed_info_get(zx_session_info_ *session, zx_extract_info *info, int i,
                                                 char *preprocessed_string, int *matched);
ZX_API int zx_extract_info_chopped_word_list_count_get(zx_session_info_ *session, zx_extract_info *info, int *count);
ZX_API int zx_extract_info_chopped_word_get(zx_session_info_ *session, zx_extract_info *info, int i, char *word);
/* Chopped words that a known-word scheme took: their number, and the j-th
 * of them in word order: the scheme's name and position in the
 * definition's list, the word's chopped index and the token index. */
ZX_API int zx_extract_info_known_word_count_get(zx_session_info_ *session, zx_extract_info *info, int *count);
ZX_API int zx_extract_info_known_word_info_get(zx_session_info_ *session, zx_extract_info *info, int j,
                                               char *scheme_name, int *scheme_index, int *chopped_index,
                                               int *token_index);
/* Cluster q's word analysis, still owned by the extraction record. */
ZX_API int zx_extract_info_morph_analyzer_info_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                                   zx_morph_analyzer_info **morph_info);
ZX_API int zx_extract_info_cluster_count_get(zx_session_info_ *session, zx_extract_info *extract_info, int *count);
/* -1 for a cluster without parent. */
ZX_API int zx_extract_info_cluster_parent_index_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                                    int *parent_idx);
ZX_API int zx_extract_info_cluster_start_pos_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                                 int *start_pos);
ZX_API int zx_extract_info_cluster_end_pos_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                               int *end_pos);
ZX_API int zx_extract_info_cluster_string_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                              char *str);
ZX_API int zx_extract_info_pattern_winner_get(zx_session_info_ *session, zx_extract_info *extract_info, int q, int p,
                                              int *winner);
ZX_API int zx_extract_info_pattern_solution_type_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                                     int p, int *soln_type);
ZX_API int zx_extract_info_pattern_index_range_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                                   int p, int *start_pos, int *stop_pos);
ZX_API int zx_extract_info_pattern_matched_string_get(zx_session_info_ *session, zx_extract_info *extract_info, int q,
                                                      int p, char *str);
ZX_API int zx_extract_info_pattern_parse_solution_count_get(zx_session_info_ *session, zx_extract_info *extract_info,
                                                            int q, int p, int *count);
ZX_API int zx_extract_info_pattern_parse_solution_score_get(zx_session_info_ *session, zx_extract_info *extract_info,
                                                            int q, int p, int s, int *score);
/* New handles (the caller frees them): solution s's top rule; the best
 * solution's (the first of the highest score above 0; null and 0 without
 * one). */
ZX_API int zx_extract_info_pattern_parse_solution_rule_get(zx_session_info_ *session, zx_extract_info *extract_info,
                                                           int q, int p, int s, zx_solution_rule **rule);
ZX_API int zx_extract_info_pattern_best_parse_solution_rule_get(zx_session_info_ *session,
                                                                zx_extract_info *extract_info, int q, int p,
                                                                zx_solution_rule **rule);
/* The words of cluster q that a rule of its solutions covers. */
ZX_API int zx_extract_info_pattern_parse_solution_rule_string_get(zx_session_info_ *session,
                                                                  zx_extract_info *extract_info, int q,
                                                                  zx_solution_rule *rule, char *str);

/* Language-guess runs score how much a text looks like the language of one
 * definition: 0 to 1000.  The text (session encoding, at most 1024 bytes
 * of the engine's text) goes through the preprocessing regexlibs, is
 * upper-cased by the current locale's rules unless the definition is
 * case-sensitive, and two scores are weighed by the scoring bias: the
 * n-gram score N compares its n-grams (start and end markers with
 * "Use Bookends"; white space always squashed) with the trained profile
 * (1000 when every n-gram has the profile's best value, 0 when it knows
 * none; N may fall outside 0..1000); the regex score R averages, over the
 * known-pattern regexlibs, the share of the text's bytes their matches
 * cover times the likelihood's weight (4, 2, 1, 0.5, 0.25, -4), times
 * 1000, at most 1000.  The score is fN N + fR R (fN = (3 - b) / 6,
 * fR = (3 + b) / 6, b = bias - 3) clamped to 0..1000 and truncated.  An
 * untrained definition whose profile is not empty gives -12000 outside an
 * edit session and is trained first in one.  Only negative codes are
 * returned; the score is written only on success. */
typedef struct zx_lang_info zx_lang_info;
/* Text through a result record's accessors: ZX_LANG_TEXT_SIZE bytes. */
#define ZX_LANG_TEXT_SIZE 1028

/* By the name of a surfaced definition of the current locale. */
ZX_API int zx_language_guess_score(zx_session_info_ *session, const char *name, const char *data, int *score);
/* The same, and info (may be null) is emptied and filled with every step. */
ZX_API int zx_language_guess_score_with_info(zx_session_info_ *session, const char *name, const char *data,
                                             int *score, zx_lang_info *info);
ZX_API int zx_language_guess_score_by_index(zx_session_info_ *session, int index, const char *data, int *score);
ZX_API int zx_language_guess_score_by_index_with_info(zx_session_info_ *session, int index, const char *data,
                                                      int *score, zx_lang_info *info);

/* A result record holds one run: its preprocessing steps, the cased text,
 * one entry per distinct n-gram of the text (in the order the text yields
 * them), one per known-pattern regexlib, and the scores.  The caller owns
 * it; free null is no error.  An index out of range gives -2001. */
ZX_API int zx_language_guess_info_init(zx_session_info_ *session, zx_lang_info **info);
ZX_API int zx_language_guess_info_free(zx_session_info_ *session, zx_lang_info *info);
ZX_API int zx_language_guess_info_preproc_regexlibs_count_get(zx_session_info_ *session, zx_lang_info *info,
                                                              int *count);
/* Step i's output and whether its regexlib matched (both cleared first). */
ZX_API int zx_language_guess_info_preproc_info_get(zx_session_info_ *session, zx_lang_info *info, int i,
                                                   char *result, int *matched);
ZX_API int zx_language_guess_info_any_preproc_regexlib_matched_get(zx_session_info_ *session, zx_lang_info *info,
                                                                   int *matched);
/* The text the n-grams were cut from. */
ZX_API int zx_language_guess_info_cased_string_get(zx_session_info_ *session, zx_lang_info *info, char *result);
ZX_API int zx_language_guess_info_ngram_count_get(zx_session_info_ *session, zx_lang_info *info, int *count);
/* N-gram i: its text (markers as U+0002 and U+0003), its first position in
 * the cased text from 1 (0 when absent; one touching only the end marker
 * reports code points - length + 1), how often the text holds it, and in an
 * edit session the sum of the standards it finds in the definition's
 * training schemes (0 otherwise). */
ZX_API int zx_language_guess_info_input_ngram_info_get(zx_session_info_ *session, zx_lang_info *info, int i,
                                                       char *ngram, int *first_pos, int *frequency, int *weight);
ZX_API int zx_language_guess_info_known_regexlib_count_get(zx_session_info_ *session, zx_lang_info *info,
                                                           int *count);
/* Regexlib i: its name, likelihood, the bytes its matches cover, and its
 * term times 1000. */
ZX_API int zx_language_guess_info_known_regexlib_info_get(zx_session_info_ *session, zx_lang_info *info, int i,
                                                          char *regexlib, int *likelihood, int *num_matches,
                                                          double *score);
ZX_API int zx_language_guess_info_ngram_raw_score_get(zx_session_info_ *session, zx_lang_info *info, double *score);
ZX_API int zx_language_guess_info_regex_raw_score_get(zx_session_info_ *session, zx_lang_info *info, double *score);
ZX_API int zx_language_guess_info_ngram_weighted_score_get(zx_session_info_ *session, zx_lang_info *info,
                                                           double *score);
ZX_API int zx_language_guess_info_regex_weighted_score_get(zx_session_info_ *session, zx_lang_info *info,
                                                           double *score);
ZX_API int zx_language_guess_info_ngram_bias_get(zx_session_info_ *session, zx_lang_info *info, double *bias);
ZX_API int zx_language_guess_info_regex_bias_get(zx_session_info_ *session, zx_lang_info *info, double *bias);
/* The clamped score before truncation. */
ZX_API int zx_language_guess_info_regex_final_score_get(zx_session_info_ *session, zx_lang_info *info,
                                                        double *score);

/* Locale guess                                                        */
/* ------------------------------------------------------------------ */

/* Which candidate locale a text belongs to: each candidate (a loaded
 * locale code) is scored with its own locale-guess definition of the same
 * name, in that locale; a candidate without one is skipped.  The score
 * (0..1000) combines the language-guess score L, the known-pattern score R
 * and, with word analysis on, the guess-pattern score P as
 * 1000 x (1 - (1 - L/1000)(1 - R/1000)(1 - P/1000)), at least 0.  The best
 * score above 0 that reaches the candidate's minimum score (min_scores may
 * be null) is chosen, ties to the earlier candidate; guessed is the
 * candidate's own code, or -1.  With "Force Guess Choice" and every
 * candidate holding the definition, no choice gives the last code.  The
 * current locale is the same again on return.  Only negative codes are
 * returned. */
/* count candidates in locales (a negative count gives -7000). */
ZX_API int zx_guess_locale(zx_session_info_ *session, const char *name, const char *data, const int *locales,
                           const unsigned *min_scores, int count, int *guessed);
ZX_API int zx_guess_locale_by_index(zx_session_info_ *session, int index, const char *data, const int *locales,
                                    const unsigned *min_scores, int count, int *guessed);
/* The score of one locale: 0 when it lacks the definition. */
ZX_API int zx_guess_locale_score(zx_session_info_ *session, const char *name, const char *data, int locale_code,
                                 int *score);
ZX_API int zx_guess_locale_score_by_index(zx_session_info_ *session, int index, const char *data, int locale_code,
                                          int *score);

/* The same runs filling a result record (info may be null): one entry per
 * candidate that holds the definition, in the caller's order.  A record
 * given is emptied first. */
typedef struct zx_guess_info zx_guess_info;
/* Text through a result record's accessors: ZX_GUESS_TEXT_SIZE bytes. */
#define ZX_GUESS_TEXT_SIZE 1028
ZX_API int zx_guess_locale_with_info(zx_session_info_ *session, const char *name, const char *data,
                                     const int *locales, const unsigned *min_scores, int count, int *guessed,
                                     zx_guess_info *info);
ZX_API int zx_guess_locale_by_index_with_info(zx_session_info_ *session, int index, const char *data,
                                              const int *locales, const unsigned *min_scores, int count,
                                              int *guessed, zx_guess_info *info);
ZX_API int zx_guess_locale_score_with_info(zx_session_info_ *session, const char *name, const char *data,
                                           int locale_code, int *score, zx_guess_info *info);
ZX_API int zx_guess_locale_score_by_index_with_info(zx_session_info_ *session, int index, const char *data,
                                                    int locale_code, int *score, zx_guess_info *info);

/* The record owns everything it shows and needs no session to be freed;
 * free null is no error.  l is a candidate entry, r a known-pattern
 * regexlib, p an evaluated guess pattern, k one of its phrases, s one of a
 * phrase's parse solutions: -2001 when out of range. */
ZX_API int zx_guess_info_init(zx_session_info_ *session, zx_guess_info **info);
ZX_API int zx_guess_info_free(zx_session_info_ *session, zx_guess_info *info);
ZX_API int zx_guess_info_pruned_locales_count_get(zx_session_info_ *session, zx_guess_info *info, int *num_locales);
/* The candidate's own code (also when it inherits the definition). */
ZX_API int zx_guess_info_pruned_locale_get(zx_session_info_ *session, zx_guess_info *info, int l, int *locale);
/* Records the record owns (null when not made); valid until it is freed. */
ZX_API int zx_guess_info_language_guess_info_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                 zx_lang_info **lang_info);
ZX_API int zx_guess_info_morph_analyzer_info_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                 zx_morph_analyzer_info **ma_info);
/* The words as chopped (0 without word analysis). */
ZX_API int zx_guess_info_chopped_word_list_count_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                     int *count);
ZX_API int zx_guess_info_chopped_word_get(zx_session_info_ *session, zx_guess_info *info, int l, int w, char *word);
/* The combined score before truncation. */
ZX_API int zx_guess_info_score_get(zx_session_info_ *session, zx_guess_info *info, int l, double *score);
ZX_API int zx_guess_info_known_regexlib_count_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                  int *count);
/* Regexlib r: its name, likelihood, the bytes its matches cover, its term
 * times 1000. */
ZX_API int zx_guess_info_known_regexlib_info_get(zx_session_info_ *session, zx_guess_info *info, int l, int r,
                                                 char *name, int *likelihood, int *num_matches, double *score);
/* Patterns evaluated: a pattern after one that matched with its stop flag
 * has no entry. */
ZX_API int zx_guess_info_pattern_count_get(zx_session_info_ *session, zx_guess_info *info, int l, int *count);
/* matched: this or an earlier pattern matched a word; stop: its stop flag
 * ended the list; sol_type: 1 parsed phrases, 2 single words found by
 * category, 0 none; score: its term times 1000. */
ZX_API int zx_guess_info_pattern_info_get(zx_session_info_ *session, zx_guess_info *info, int l, int p,
                                          int *matched, int *stop, int *sol_type, double *score);
ZX_API int zx_guess_info_pattern_phrase_count_get(zx_session_info_ *session, zx_guess_info *info, int l, int p,
                                                  int *count);
ZX_API int zx_guess_info_pattern_phrase_string_get(zx_session_info_ *session, zx_guess_info *info, int l, int p,
                                                   int k, char *str);
/* Solutions of a parsed phrase, best first; -7001 for a pattern whose
 * phrases are not parsed (sol_type other than 1).  A rule is the caller's,
 * freed with zx_solution_rule_free. */
ZX_API int zx_guess_info_pattern_phrase_solution_count_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                           int p, int k, int *count);
ZX_API int zx_guess_info_pattern_phrase_solution_score_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                           int p, int k, int s, int *score);
ZX_API int zx_guess_info_pattern_phrase_solution_rule_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                          int p, int k, int s, zx_solution_rule **rule);
/* The best solution's top rule (highest score, the first of equal ones);
 * without solutions the rule is null and 0 is returned. */
ZX_API int zx_guess_info_pattern_best_phrase_solution_rule_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                               int p, int k, zx_solution_rule **rule);
/* L, R, the known-vocabulary score (always 0) and P. */
ZX_API int zx_guess_info_language_guess_score_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                  double *score);
ZX_API int zx_guess_info_known_regexlib_score_get(zx_session_info_ *session, zx_guess_info *info, int l,
                                                  double *score);
ZX_API int zx_guess_info_known_vocab_score_get(zx_session_info_ *session, zx_guess_info *info, int l, double *score);
ZX_API int zx_guess_info_pattern_score_get(zx_session_info_ *session, zx_guess_info *info, int l, double *score);
/* 1 when the definition has patterns and none matched a word: score 0. */
ZX_API int zx_guess_info_discarded_get(zx_session_info_ *session, zx_guess_info *info, int l, int *discarded);

/* Pattern analysis                                                    */
/* ------------------------------------------------------------------ */

/* (pattern analysis) */

/* A pattern-analysis definition turns a text into its shape by running it
 * through one regexlib, whose result is the pattern (a regexlib that maps
 * upper-case letters to "A", lower-case ones to "a" and digits to "9" turns
 * "(217) 555-0123" into "(999) 999-9999").  Definitions are addressed by
 * index of the current locale, as datatypes are; names cross in the session
 * encoding; setters need an edit session (-902).  A definition read from a
 * locale file without "Regexlib" is not valid (-318); one whose regexlib
 * cannot be loaded is not valid with the load's status. */
#define ZX_PATRN_REGEXLIB_NAME_SIZE 4097
/* The pattern: at most 1024 bytes of the engine's text (cut at a character
 * boundary), at most 1028 bytes in the session encoding, and a terminator. */
#define ZX_PATTERN_SIZE 1029

ZX_API int zx_patrn_defn_count_get(zx_session_info_ *session, int *count);
/* Surfaced definitions only. */
ZX_API int zx_patrn_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* name: ZX_DEFN_NAME_SIZE bytes. */
ZX_API int zx_patrn_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_patrn_defn_datatype_index_get(zx_session_info_ *session, int index, int *datatype);
/* The comments and layouts blocks: a getter hands out the definition's own
 * block (null when none; it stays the definition's).  A setter frees the
 * old block and keeps the new one, owned by the definition from then on,
 * only when it holds at least one include; otherwise the block stays the
 * caller's and the definition has none. */
ZX_API int zx_patrn_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_patrn_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *block);
ZX_API int zx_patrn_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **block);
ZX_API int zx_patrn_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *block);
/* Appends the definition to a locale container as the embedded include
 * "Pattern Analysis Def" (edit session); -2110 for a definition not valid. */
ZX_API int zx_patrn_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);
/* The valid flag: a run refuses a definition that is not valid (-415). */
ZX_API int zx_aaaavk(zx_session_info_ *session, int index, int *valid);
/* Sets the valid flag (edit session). */
ZX_API int zx_aaaavt(zx_session_info_ *session, int index, int valid);
/* The valid-info word: bit 0 set when reading the definition met a problem. */
ZX_API int zx_aaaaww(zx_session_info_ *session, int index, uint32_t *valid_info);
/* Sets the valid-info word (edit session). */
ZX_API int zx_aaaawx(zx_session_info_ *session, int index, uint32_t valid_info);
/* The editable flag. */
ZX_API int zx_aaaavw(zx_session_info_ *session, int index, int *flag);
/* Sets the datatype, an index of the current locale (edit session). */
ZX_API int zx_aaaavv(zx_session_info_ *session, int index, int datatype);
/* Renames the definition (edit session). */
ZX_API int zx_aaaavs(zx_session_info_ *session, int index, const char *name);
/* Adds an editable definition without regexlib, not valid yet (edit session). */
ZX_API int zx_aaaavz(zx_session_info_ *session, const char *name, int *index);
/* Copies the definition of the source name, as the current locale sees it,
 * into a new one of the current locale (edit session). */
ZX_API int zx_aaaawa(zx_session_info_ *session, const char *source, const char *dest, int *index);
/* Unloads the definition in place: it keeps its index (now with an empty
 * name) and every other index stays valid. */
ZX_API int zx_aaaawb(zx_session_info_ *session, int index);
/* The regexlib's name (ZX_PATRN_REGEXLIB_NAME_SIZE bytes); empty when none. */
ZX_API int zx_aaaavx(zx_session_info_ *session, int index, char *name);
/* Sets the regexlib by name (edit session): the named one is loaded first
 * and replaces the old one only when it loaded, so a failed set keeps the
 * old regexlib.  The load's status. */
ZX_API int zx_aaaavy(zx_session_info_ *session, int index, const char *name);

/* The result record of a pattern analysis, read directly.  Its kind word
 * follows matched, which stays first: zx_patrn_info_init sets it.  A record
 * the host makes itself must have its kind word 0 ({0, 0});
 * the run takes it, and refuses (-7000) a freed record or a record of
 * another type. */
typedef struct zx_patrn_info {
  uint32_t matched; /* 1 when the definition's regexlib matched the input */
  uint32_t kind;    /* the engine's; never written by the host */
} zx_patrn_info;
/* A new record holding 0 (no session needed); -1001 and *info null when
 * memory runs out. */
ZX_API int zx_patrn_info_init(zx_patrn_info **info);
/* Frees a record from zx_patrn_info_init; null is allowed; -7000 for any
 * other record, one already freed included (nothing is freed). */
ZX_API int zx_patrn_info_free(zx_patrn_info *info);

/* The pattern of input (at most 1024 bytes are analysed) into pattern
 * (ZX_PATTERN_SIZE bytes).  A definition without regexlib gives an empty
 * pattern; a regexlib that matches nothing gives the input itself.  -1122
 * when there is no pattern-analysis definition at the index, -415 when it
 * is not valid; on any failure the pattern buffer is left as it was.  An
 * input or pattern cut to fit is cut text: 9002 with ZX_OPT_TRUNCATE_WARNING,
 * -9002 with ZX_OPT_TRUNCATE_ERROR. */
ZX_API int zx_pattern_analyze_by_index(zx_session_info_ *session, int index, const char *input, char *pattern);
/* The same, and info (may be null) says whether the regexlib matched; it is
 * left alone for a definition without regexlib. */
ZX_API int zx_pattern_analyze_by_index_with_info(zx_session_info_ *session, int index, const char *input,
                                                 char *pattern, zx_patrn_info *info);
/* The same for the surfaced definition of that name: a name no surfaced
 * definition has gives the lookup's status. */
ZX_API int zx_pattern_analyze(zx_session_info_ *session, const char *name, const char *input, char *pattern);

/* ------------------------------------------------------------------ */
/* Parse definitions                                                   */
/* ------------------------------------------------------------------ */

/* A parse definition (kind 5) splits a string into the tokens of its
 * datatype: a grammar and its root category, the grammar categories of each
 * token, categorization regexlibs and the no-solution rules.  Indices are
 * those of the current locale; names cross in the session encoding; category
 * abbreviations go out through ZX_PARSE_CATEGORY_NAME_SIZE bytes, library
 * names through ZX_PARSE_LIBRARY_NAME_SIZE (categorization regexlibs through
 * ZX_PARSE_CAT_REGEXLIB_NAME_SIZE).  Setters of
 * what a run binds (grammar, root, libraries, default categories,
 * optimisation and fuzzy parameters) make the next run bind again. */
#define ZX_PARSE_CATEGORY_NAME_SIZE 129
#define ZX_PARSE_LIBRARY_NAME_SIZE 4097
#define ZX_PARSE_CAT_REGEXLIB_NAME_SIZE 16385
ZX_API int zx_parse_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_parse_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
/* The name, also of a definition that is not surfaced. */
ZX_API int zx_aaaavj(zx_session_info_ *session, int index, char *name);
ZX_API int zx_parse_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* The index, also of a definition that is not surfaced. */
ZX_API int zx_aaaaix(zx_session_info_ *session, const char *name, int *index);
/* The names of the first 32 tokens of the named definition (buffers of
 * ZX_DEFN_NAME_SIZE bytes, emptied first). */
ZX_API int zx_parse_defn_token_names_get(zx_session_info_ *session, const char *name, char *const *names, int *count);
ZX_API int zx_parse_defn_token_name_get(zx_session_info_ *session, int index, int i, char *name);
ZX_API int zx_parse_defn_token_name_get_by_key(zx_session_info_ *session, int index, int i, char *name);
/* The key of the token of that name (regardless of case); -1119 for none. */
ZX_API int zx_parse_defn_token_key_get_by_name(zx_session_info_ *session, int index, const char *name, int *key);
ZX_API int zx_parse_defn_token_count_get(zx_session_info_ *session, int index, int *count);
/* Appends a token named after a datatype token; a name the datatype lacks adds none. */
ZX_API int zx_aaaapu(zx_session_info_ *session, int index, const char *name, int *position);
/* Deletes token i. */
ZX_API int zx_aaaapv(zx_session_info_ *session, int index, int i);
/* Renames token i (the name must be a token of the datatype). */
ZX_API int zx_aaaapw(zx_session_info_ *session, int index, int i, const char *name);
/* Renames the definition. */
ZX_API int zx_aaaajd(zx_session_info_ *session, int index, const char *name);
/* Copies the definition of sname under dname into the current locale. */
ZX_API int zx_aaaapd(zx_session_info_ *session, const char *sname, const char *dname, int *index);
/* Empties the definition in place (its index stays taken). */
ZX_API int zx_aaaapj(zx_session_info_ *session, int index);
ZX_API int zx_parse_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **comments);
ZX_API int zx_parse_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *comments);
ZX_API int zx_parse_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **layouts);
ZX_API int zx_parse_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *layouts);
/* Valid flag. */
ZX_API int zx_aaaaje(zx_session_info_ *session, int index, int *valid);
/* Sets the valid flag. */
ZX_API int zx_aaaaoy(zx_session_info_ *session, int index, int valid);
/* Valid-info word. */
ZX_API int zx_aaaawk(zx_session_info_ *session, int index, uint32_t *valid_info);
/* Sets the valid-info word. */
ZX_API int zx_aaaawl(zx_session_info_ *session, int index, uint32_t valid_info);
/* Editable flag. */
ZX_API int zx_aaaapf(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_parse_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
/* Sets the datatype index. */
ZX_API int zx_aaaaju(zx_session_info_ *session, int index, int dtype_index);
ZX_API int zx_parse_defn_chopper_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_parse_defn_chopper_name_set(zx_session_info_ *session, int index, const char *name);
/* Library lists; _add and _delete_all need an edit session. */
ZX_API int zx_parse_defn_preprocessing_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_parse_defn_preprocessing_regexlib_name_get_by_index(zx_session_info_ *session, int index, int i,
                                                                  char *name);
ZX_API int zx_parse_defn_preprocessing_regexlib_name_set_by_index(zx_session_info_ *session, int index, int i,
                                                                  const char *name);
ZX_API int zx_parse_defn_preprocessing_regexlib_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_parse_defn_preprocessing_regexlib_delete_all(zx_session_info_ *session, int index);
/* Name of the single preprocessing regexlib ("" when none). */
ZX_API int zx_aaaajg(zx_session_info_ *session, int index, char *name);
/* Makes the named regexlib the only preprocessing one ("" removes all). */
ZX_API int zx_aaaajh(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_parse_defn_normalization_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_parse_defn_normalization_regexlib_name_get_by_index(zx_session_info_ *session, int index, int i,
                                                                  char *name);
ZX_API int zx_parse_defn_normalization_regexlib_name_set_by_index(zx_session_info_ *session, int index, int i,
                                                                  const char *name);
ZX_API int zx_parse_defn_normalization_regexlib_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_parse_defn_normalization_regexlib_delete_all(zx_session_info_ *session, int index);
/* Name of the first normalization regexlib ("" when none). */
ZX_API int zx_aaaaow(zx_session_info_ *session, int index, char *name);
/* Removes every normalization regexlib (automatic uppercasing back on), then adds the named one. */
ZX_API int zx_aaaaox(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_parse_defn_vocabulary_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_parse_defn_vocabulary_info_get_by_index(zx_session_info_ *session, int index, int i, char *name,
                                                      int *stop);
ZX_API int zx_parse_defn_vocabulary_info_set_by_index(zx_session_info_ *session, int index, int i, const char *name,
                                                      int stop);
ZX_API int zx_parse_defn_vocabulary_add(zx_session_info_ *session, int index, const char *name, int stop);
ZX_API int zx_parse_defn_vocabulary_delete_all(zx_session_info_ *session, int index);
/* Name of the single vocabulary ("" when none). */
ZX_API int zx_aaaajk(zx_session_info_ *session, int index, char *name);
/* Makes the named vocabulary the only one, stop flag 0 ("" removes all). */
ZX_API int zx_aaaajl(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_parse_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_parse_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int flag);
/* Number of default categories. */
ZX_API int zx_aaaakg(zx_session_info_ *session, int index, int *count);
/* Default category k: abbreviation and likelihood. */
ZX_API int zx_aaaakh(zx_session_info_ *session, int index, int k, char *name, int *likelihood);
/* Sets default category k (likelihood 10 to 90). */
ZX_API int zx_aaaaki(zx_session_info_ *session, int index, int k, const char *name, int likelihood);
/* Appends an empty default category, likelihood 50. */
ZX_API int zx_aaaakj(zx_session_info_ *session, int index, int *new_index);
/* Deletes default category k. */
ZX_API int zx_aaaakk(zx_session_info_ *session, int index, int k);
/* Deletes every default category. */
ZX_API int zx_aaaakl(zx_session_info_ *session, int index);

/* Surfaced definitions: counted and named in index order; -901 in an edit session. */
ZX_API int zx_surfaced_parse_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_surfaced_parse_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_surfaced_parse_defn_name_get(zx_session_info_ *session, int surfaced_index, char *name);
/* Surface flag. */
ZX_API int zx_aaaajq(zx_session_info_ *session, int index, int *flag);
/* Sets the surface flag (stored as 0 or 1). */
ZX_API int zx_aaaajr(zx_session_info_ *session, int index, int flag);
/* Optimisation parameters: the getters give the effective values (the
 * definition's own while its override is on, else the session defaults);
 * a setter checks the value as the session's do, switches the override on
 * from the session defaults, then stores it. */
ZX_API int zx_parse_defn_opt_params_override_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_parse_defn_opt_params_override_set(zx_session_info_ *session, int index, int flag);
ZX_API int zx_parse_defn_opt_params_scoring_levels_get(zx_session_info_ *session, int index, int *levels);
ZX_API int zx_parse_defn_opt_params_scoring_levels_set(zx_session_info_ *session, int index, int levels);
ZX_API int zx_parse_defn_opt_params_resource_limit_get(zx_session_info_ *session, int index, int *limit);
ZX_API int zx_parse_defn_opt_params_resource_limit_set(zx_session_info_ *session, int index, int limit);
ZX_API int zx_parse_defn_opt_params_input_length_get(zx_session_info_ *session, int index, int *length);
ZX_API int zx_parse_defn_opt_params_input_length_set(zx_session_info_ *session, int index, int length);
/* The threshold is written only when fuzzy lookup is enabled; setting an
 * enabled threshold outside 0 to 100 gives -7000. */
ZX_API int zx_parse_defn_fuzzy_vocab_lookup_params_get(zx_session_info_ *session, int index, unsigned *enabled,
                                                       int *threshold);
ZX_API int zx_parse_defn_fuzzy_vocab_lookup_params_set(zx_session_info_ *session, int index, unsigned enabled,
                                                       int threshold);
/* Grammar file name ("" when none). */
ZX_API int zx_aaaaji(zx_session_info_ *session, int index, char *name);
/* Loads the named grammar and makes it the definition's; the root follows
 * by name.  A failed load keeps the old grammar. */
ZX_API int zx_aaaajj(zx_session_info_ *session, int index, const char *name);
/* Root category name ("" when none). */
ZX_API int zx_aaaajo(zx_session_info_ *session, int index, char *name);
/* Sets the root category by its position in the grammar's categories. */
ZX_API int zx_aaaajp(zx_session_info_ *session, int index, unsigned root);
/* Token i: name and number of categories. */
ZX_API int zx_aaaaqe(zx_session_info_ *session, int index, int i, char *name, int *count);
/* Category k of token i. */
ZX_API int zx_aaaajx(zx_session_info_ *session, int index, int i, int k, char *abbrev);
/* Appends a category (upper-cased) to token i; -1121 past 32. */
ZX_API int zx_aaaajz(zx_session_info_ *session, int index, int i, const char *abbrev);
/* Removes every category of token i. */
ZX_API int zx_aaaajy(zx_session_info_ *session, int index, int i);
/* Number of categorization regexlibs. */
ZX_API int zx_aaaaka(zx_session_info_ *session, int index, int *count);
/* Categorization regexlib k: regexlib name, category, likelihood (50 when unset). */
ZX_API int zx_aaaakb(zx_session_info_ *session, int index, int k, char *regexlib, char *category, int *likelihood);
/* Replaces categorization regexlib k (likelihood 10 to 90). */
ZX_API int zx_aaaakc(zx_session_info_ *session, int index, int k, const char *regexlib, const char *category,
                     int likelihood);
/* Appends a categorization regexlib (likelihood 10 to 90; note the order). */
ZX_API int zx_aaaakd(zx_session_info_ *session, int index, const char *regexlib, int likelihood,
                     const char *category);
/* Removes categorization regexlib k. */
ZX_API int zx_aaaake(zx_session_info_ *session, int index, int k);
/* Removes every categorization regexlib. */
ZX_API int zx_aaaakf(zx_session_info_ *session, int index);
/* No-solution rules.  Entries, once made, are one per token; a token's entry
 * lists the categories its words may take when no parse is found, each with
 * a most number of words (0: no limit).  Token names compare regardless of
 * case; -1119 for an empty or unknown one. */
/* Number of no-solution entries (0 when none). */
ZX_API int zx_aaaaxu(zx_session_info_ *session, int index, int *count);
/* Entry i: token name and number of categories (-1120 past the entries). */
ZX_API int zx_aaaaxw(zx_session_info_ *session, int index, int i, char *name, int *count);
/* Category k of entry i and its most number of words. */
ZX_API int zx_aaaaxt(zx_session_info_ *session, int index, int i, int k, char *abbrev, int *max_words);
/* Makes the token a no-solution token with no categories. */
ZX_API int zx_aaaaxs(zx_session_info_ *session, int index, const char *token, int *position);
/* Appends a category (upper-cased) to the token's entry; -1121 past 32. */
ZX_API int zx_aaaaxp(zx_session_info_ *session, int index, const char *token, const char *abbrev, int max_words,
                     int *position);
/* Removes category k of the token's entry. */
ZX_API int zx_aaaaxq(zx_session_info_ *session, int index, const char *token, int k);
/* Removes the token's entry; removing the only one with categories removes
 * every entry and the unknown token. */
ZX_API int zx_aaaaxv(zx_session_info_ *session, int index, const char *token);
/* Removes every entry, the unknown token and the excluded categories. */
ZX_API int zx_aaaaxr(zx_session_info_ *session, int index);
/* The unknown token: name and position ("" and 0 when none). */
ZX_API int zx_aaaaxx(zx_session_info_ *session, int index, char *name, int *position);
/* Sets the unknown token by name. */
ZX_API int zx_aaaaxy(zx_session_info_ *session, int index, const char *token, int *position);
/* Number of excluded categories. */
ZX_API int zx_aaaaya(zx_session_info_ *session, int index, int *count);
/* Excluded category k (-1120 past them). */
ZX_API int zx_aaaayd(zx_session_info_ *session, int index, int k, char *abbrev);
/* Appends an excluded category (upper-cased). */
ZX_API int zx_aaaaxz(zx_session_info_ *session, int index, const char *abbrev, int *position);
/* Removes excluded category k. */
ZX_API int zx_aaaayb(zx_session_info_ *session, int index, int k);
/* Removes every excluded category. */
ZX_API int zx_aaaayc(zx_session_info_ *session, int index);
/* Adds a parse definition of that name for a datatype, one token per datatype token in order. */
ZX_API int zx_aaaakm(zx_session_info_ *session, const char *name, int datatype, int *index);
/* Adds the definition to a locale container as an embedded "Zivivuruvu" include (edit session). */
ZX_API int zx_parse_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* ------------------------------------------------------------------ */
/* Casing                                                              */
/* ------------------------------------------------------------------ */

/* A case definition says how to change the case of a text: the target case
 * (ZX_CASE_*), a known-word scheme whose entries keep their own spelling
 * ("MCDONALD" -> "McDonald", also for runs of words such as "DE LA"), a
 * known-pattern regexlib for word shapes that keep theirs (Roman numerals),
 * and a skip flag: when set, a word the scheme changed is not offered to the
 * regexlib.  Besides, a case definition uses its chopper (none: words are
 * split at white space), one preprocessing and one postprocessing regexlib.
 * Definitions are addressed by index of the current locale; names cross in
 * the session encoding; setters need an edit session (-902).  Reading a
 * definition whose "Case" is unknown, whose libraries cannot be loaded, or
 * whose scheme holds an entry with a standard of another length in
 * characters than its key marks it not valid (-313). */
#define ZX_CASE_NONE 0
#define ZX_CASE_UPPER 1
#define ZX_CASE_LOWER 2
#define ZX_CASE_PROPER 3
/* Scheme and regexlib names go out through buffers of this size. */
#define ZX_CASE_LIBRARY_NAME_SIZE 4097

ZX_API int zx_case_defn_count_get(zx_session_info_ *session, int *count);
/* Surfaced definitions only (a definition that is not surfaced: -1108). */
ZX_API int zx_case_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_case_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* The same, definitions that are not surfaced included. */
ZX_API int zx_case_defn_name_get_by_index_ex(zx_session_info_ *session, int index, char *name);
ZX_API int zx_nonsurfaced_case_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* Renames the definition (edit session). */
ZX_API int zx_aaaauo(zx_session_info_ *session, int index, const char *name);
/* Comments and layouts blocks, as for the other kinds. */
ZX_API int zx_case_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **comments);
ZX_API int zx_case_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *comments);
ZX_API int zx_case_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **layouts);
ZX_API int zx_case_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *layouts);
/* The valid flag: the casing runs refuse a definition that is not valid (-412). */
ZX_API int zx_aaaabh(zx_session_info_ *session, int index, int *valid);
/* Sets the valid flag (edit session). */
ZX_API int zx_aaaasu(zx_session_info_ *session, int index, int valid);
/* The valid-info word: bit 0 set when reading the definition met a problem. */
ZX_API int zx_aaaawu(zx_session_info_ *session, int index, uint32_t *valid_info);
/* Sets the valid-info word (edit session). */
ZX_API int zx_aaaawv(zx_session_info_ *session, int index, uint32_t valid_info);
/* The editable flag. */
ZX_API int zx_aaaasl(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_case_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
/* Sets the datatype, an index of the current locale (edit session). */
ZX_API int zx_aaaask(zx_session_info_ *session, int index, int dtype_index);
/* The chopper (name buffer of 4096 bytes; empty: none). */
ZX_API int zx_case_defn_chopper_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_case_defn_chopper_name_set(zx_session_info_ *session, int index, const char *name);
/* The preprocessing regexlib's name (ZX_CASE_LIBRARY_NAME_SIZE bytes). */
ZX_API int zx_aaaasm(zx_session_info_ *session, int index, char *name);
/* Makes the named regexlib the only preprocessing one; empty name: none (edit session). */
ZX_API int zx_aaaasn(zx_session_info_ *session, int index, const char *name);
/* The postprocessing regexlib's name (ZX_CASE_LIBRARY_NAME_SIZE bytes). */
ZX_API int zx_aaaaxk(zx_session_info_ *session, int index, char *name);
/* Sets the postprocessing regexlib by name (edit session). */
ZX_API int zx_aaaaxl(zx_session_info_ *session, int index, const char *name);
/* Adds an editable definition with target case None (edit session); no run
 * accepts it until its target case is set. */
ZX_API int zx_aaaasv(zx_session_info_ *session, const char *name, int *index);
/* Copies definition sname into a new one named dname (edit session). */
ZX_API int zx_aaaaui(zx_session_info_ *session, const char *sname, const char *dname, int *index);
/* Unloads the definition in place: it keeps its index. */
ZX_API int zx_aaaaul(zx_session_info_ *session, int index);
/* The surfaced definitions of the current locale (or of a loaded locale),
 * counted and named by their place among the surfaced ones; -901 in an edit
 * session; -2001 for a place not below the surfaced count. */
ZX_API int zx_surfaced_case_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_surfaced_case_defn_count_get_by_locale(zx_session_info_ *session, int locale_code, int *count);
ZX_API int zx_surfaced_case_defn_name_get(zx_session_info_ *session, int surfaced_index, char *name);
/* The surface flag (0 when the lookup fails); the setter stores 0 or 1. */
ZX_API int zx_case_defn_surface_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_case_defn_surface_flag_set(zx_session_info_ *session, int index, int flag);
/* The target case, ZX_CASE_* (0 when the lookup fails). */
ZX_API int zx_case_defn_target_case_get(zx_session_info_ *session, int index, int *target_case);
/* Sets the target case (edit session); -7000 for an id that is no ZX_CASE_*. */
ZX_API int zx_aaaaup(zx_session_info_ *session, int index, int target_case);
ZX_API int zx_case_defn_skip_regexlib_flag_get(zx_session_info_ *session, int index, int *skip_regexlib_flag);
/* Sets the skip flag (edit session). */
ZX_API int zx_case_defn_skip_regexlib_flag_set(zx_session_info_ *session, int index, int skip_regexlib_flag);
/* The known-pattern regexlib (ZX_CASE_LIBRARY_NAME_SIZE bytes; empty: none). */
ZX_API int zx_case_defn_known_patrn_rgx_name_get(zx_session_info_ *session, int index, char *name);
/* Sets it by name (edit session); an empty name removes it.  The named one is
 * loaded first and replaces the old one only when it loaded: -1132 keeps the
 * old one.  101 when the regexlib was loaded already. */
ZX_API int zx_case_defn_known_patrn_rgx_name_set(zx_session_info_ *session, int index, const char *name);
/* The known-word scheme's name (ZX_CASE_LIBRARY_NAME_SIZE bytes; empty: none)
 * and the flag word it is loaded with (0x2 case-insensitive; 0 when none). */
ZX_API int zx_aaaasq(zx_session_info_ *session, int index, char *name, int *options);
/* Sets the known-word scheme by name with a flag word (edit session), as the
 * regexlib setter does: -1133 keeps the old one; 100 when a scheme of that
 * name and flags was loaded already. */
ZX_API int zx_aaaasr(zx_session_info_ *session, int index, const char *name, int options);
/* Appends the definition to a locale container as the embedded include
 * "Vevivevazi" (edit session); -2110 for a definition that is not valid. */
ZX_API int zx_case_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* The result record of a casing run: the text after preprocessing, one entry
 * per word or per run of words the known-word scheme matched as a whole (its
 * chopped text, its text after the scheme and after the regexlib, empty when
 * these did not change it), the joined text before postprocessing and flags.
 * A run given a record empties it first.  Texts go out through buffers of
 * ZX_CASE_TEXT_SIZE bytes; an entry index not below the count gives -2001;
 * a null record gives 0 and empty texts. */
typedef struct zx_case_info zx_case_info;
/* Buffers of casing outputs: at most 1028 bytes and a terminator of the
 * session encoding (up to 4 bytes). */
#define ZX_CASE_TEXT_SIZE 1032

ZX_API int zx_case_info_init(zx_case_info **info);
ZX_API int zx_case_info_free(zx_case_info *info);
ZX_API int zx_case_info_word_count_get(zx_case_info *info, int *count);
ZX_API int zx_case_info_preprocessed_info_get(zx_session_info_ *session, zx_case_info *info, char *text,
                                              int *matched);
/* The preprocessed text alone. */
ZX_API int zx_aaaatu(zx_session_info_ *session, zx_case_info *info, char *text);
ZX_API int zx_case_info_concat_string_get(zx_session_info_ *session, zx_case_info *info, char *text);
ZX_API int zx_case_info_chop_word_get(zx_session_info_ *session, zx_case_info *info, int i, char *text);
ZX_API int zx_case_info_known_word_scheme_matched_get(zx_session_info_ *session, zx_case_info *info, int *flag);
ZX_API int zx_case_info_known_word_scheme_word_matched_get(zx_session_info_ *session, zx_case_info *info, int i,
                                                           int *flag);
/* The entry's text after the scheme, or its chopped text when the scheme did not change it. */
ZX_API int zx_case_info_known_word_scheme_word_get(zx_session_info_ *session, zx_case_info *info, int i,
                                                   char *text);
ZX_API int zx_case_info_known_pattern_regex_matched_get(zx_session_info_ *session, zx_case_info *info, int *flag);
/* The entry's text after the regexlib, or its chopped text when the regexlib did not change it. */
ZX_API int zx_case_info_known_pattern_regex_word_get(zx_session_info_ *session, zx_case_info *info, int i,
                                                     char *text);
/* The three texts of an entry as stored (empty ones stay empty). */
ZX_API int zx_case_info_word_info_get(zx_session_info_ *session, zx_case_info *info, int i, char *value,
                                      char *standard, char *regexed);
ZX_API int zx_case_info_postprocessed_matched_get(zx_session_info_ *session, zx_case_info *info, int *flag);
/* Further names of the same functions. */
ZX_API int zx_aaaats(zx_case_info **info);
ZX_API int zx_aaaatw(zx_case_info **info);
ZX_API int zx_aaaatt(zx_case_info *info);
ZX_API int zx_aaaatx(zx_case_info *info);
ZX_API int zx_aaaaty(zx_session_info_ *session, zx_case_info *info, char *text);
#define ZX_CASE_INFO_ALIASES_(X)                                                                         \
  X(word_count_get, (zx_case_info * info, int *count))                                                   \
  X(preprocessed_info_get, (zx_session_info_ * session, zx_case_info * info, char *text, int *matched))  \
  X(concat_string_get, (zx_session_info_ * session, zx_case_info * info, char *text))                    \
  X(chop_word_get, (zx_session_info_ * session, zx_case_info * info, int i, char *text))                 \
  X(known_word_scheme_matched_get, (zx_session_info_ * session, zx_case_info * info, int *flag))         \
  X(known_word_scheme_word_matched_get, (zx_session_info_ * session, zx_case_info * info, int i, int *flag)) \
  X(known_word_scheme_word_get, (zx_session_info_ * session, zx_case_info * info, int i, char *text))    \
  X(known_pattern_regex_matched_get, (zx_session_info_ * session, zx_case_info * info, int *flag))       \
  X(known_pattern_regex_word_get, (zx_session_info_ * session, zx_case_info * info, int i, char *text))  \
  X(word_info_get, (zx_session_info_ * session, zx_case_info * info, int i, char *value, char *standard, \
                    char *regexed))                                                                      \
  X(postprocessed_matched_get, (zx_session_info_ * session, zx_case_info * info, int *flag))
#define ZX_CASE_INFO_ALIAS_DECL_(what, params) \
  ZX_API int zx_lcase_info_##what params;      \
  ZX_API int zx_ucase_info_##what params;
ZX_CASE_INFO_ALIASES_(ZX_CASE_INFO_ALIAS_DECL_)
#undef ZX_CASE_INFO_ALIAS_DECL_

/* Casing.  The text goes to out, at most max_len bytes terminator included
 * (0, or 1 in a UCS-2 session: -7000); at most 1028 bytes of text for upper,
 * 1024 for lower and proper case, so a negative max_len stands for a buffer
 * of ZX_CASE_TEXT_SIZE bytes.  A longer result is cut at a character
 * boundary.
 * Without a definition (a null or empty name, index -1) the text is cased by
 * the rules of the current locale, proper case word by word (words split at
 * white space; first character upper case, the rest lower case).  Words are
 * taken from the first 1024 bytes of the text; upper and lower case without
 * a definition case the whole text.  With one
 * it must be valid (-412) and have the run's target case (-313); an empty
 * input gives 0 before the definition is looked at.  Text cut at the
 * interface gives 9002 or -9002 as the options word says.  By name only
 * surfaced definitions are found, except by the _nonsurfaced forms; the
 * forms with a case info fill it (null: none). */
ZX_API int zx_uppercase(zx_session_info_ *session, const char *name, const char *in_str, char *up_str, int max_len);
ZX_API int zx_lowercase(zx_session_info_ *session, const char *name, const char *in_str, char *lo_str, int max_len);
ZX_API int zx_propercase(zx_session_info_ *session, const char *name, const char *in_str, char *pr_str,
                         int max_len);
/* By name with a case info. */
ZX_API int zx_aaaatv(zx_session_info_ *session, const char *name, const char *in_str, char *up_str, int max_len,
                     zx_case_info *info);
ZX_API int zx_aaaatz(zx_session_info_ *session, const char *name, const char *in_str, char *lo_str, int max_len,
                     zx_case_info *info);
ZX_API int zx_aaaauf(zx_session_info_ *session, const char *name, const char *in_str, char *pr_str, int max_len,
                     zx_case_info *info);
ZX_API int zx_uppercase_nonsurfaced(zx_session_info_ *session, const char *name, const char *in_str, char *up_str,
                                    int max_len);
ZX_API int zx_lowercase_nonsurfaced(zx_session_info_ *session, const char *name, const char *in_str, char *lo_str,
                                    int max_len);
ZX_API int zx_propercase_nonsurfaced(zx_session_info_ *session, const char *name, const char *in_str, char *pr_str,
                                     int max_len);
ZX_API int zx_uppercase_with_info_nonsurfaced(zx_session_info_ *session, const char *name, const char *in_str,
                                              char *up_str, int max_len, zx_case_info *info);
ZX_API int zx_lowercase_with_info_nonsurfaced(zx_session_info_ *session, const char *name, const char *in_str,
                                              char *lo_str, int max_len, zx_case_info *info);
ZX_API int zx_propercase_with_info_nonsurfaced(zx_session_info_ *session, const char *name, const char *in_str,
                                               char *pr_str, int max_len, zx_case_info *info);
ZX_API int zx_uppercase_by_index(zx_session_info_ *session, int index, const char *in_str, char *up_str,
                                 int max_len);
ZX_API int zx_lowercase_by_index(zx_session_info_ *session, int index, const char *in_str, char *lo_str,
                                 int max_len);
ZX_API int zx_propercase_by_index(zx_session_info_ *session, int index, const char *in_str, char *pr_str,
                                  int max_len);

/* ------------------------------------------------------------------ */
/* Identification definitions                                          */
/* ------------------------------------------------------------------ */

/* An identification definition tells which of its entity values a text
 * holds: known identities (a scheme whose entries name a whole input, with
 * the value it gives) answer at once; otherwise each entity pattern (a
 * grammar category looked for in the parsed words) adds its weight to its
 * value, and the highest score wins.
 *
 * Definitions are addressed by index in the current locale.  Names cross
 * in the session encoding: definition names through ZX_DEFN_NAME_SIZE bytes,
 * entity values and category names through ZX_IDENT_VALUE_SIZE, value
 * descriptions through ZX_IDENT_DESCRIPTION_SIZE, scheme, grammar and
 * library names through ZX_IDENT_LIBRARY_NAME_SIZE (categorization regexlib
 * names through ZX_IDENT_REGEXLIB_NAME_SIZE).  An element index out of range
 * gives -2001.
 *
 * The format version (zx_identification_defn_version_get) is 5, 7 or 8, 0
 * for a definition made in memory.  Below 6 the normalization list holds
 * the preprocessing regexlibs: the preprocessing getters read it (the first
 * one answers for any index) and the normalization getters report none.
 * Edits marked "touch" make the definition version 8 (the older lists are
 * moved to where version 8 keeps them), so that it is written back as
 * "Vuderereriz V8" with a grammar per pattern.  Only the _add and
 * _delete_all exports of the library lists, zx_identification_defn_touch and
 * zx_identification_defn_write need an edit session (-902). */
#define ZX_IDENT_VALUE_SIZE 129
#define ZX_IDENT_DESCRIPTION_SIZE 1025
#define ZX_IDENT_LIBRARY_NAME_SIZE 4097
#define ZX_IDENT_REGEXLIB_NAME_SIZE 16385
/* Pattern options: the category is searched for as a phrase (else as an element). */
#define ZX_IDENT_PHRASE 0x1
/* Known-identity options: the scheme's lookups ignore case. */
#define ZX_IDENT_CASE_INSENSITIVE 0x2

ZX_API int zx_identification_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_identification_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_identification_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
/* Adds a new empty definition; its index out. */
ZX_API int zx_aaaarx(zx_session_info_ *session, const char *name, int *index);
/* Copies definition sname into a new one named dname. */
ZX_API int zx_aaaaug(zx_session_info_ *session, const char *sname, const char *dname, int *index);
/* Unloads the definition in place: it keeps its index. */
ZX_API int zx_aaaauj(zx_session_info_ *session, int index);
/* Renames the definition. */
ZX_API int zx_aaaaun(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_identification_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **comments);
ZX_API int zx_identification_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *comments);
ZX_API int zx_identification_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **layouts);
ZX_API int zx_identification_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *layouts);
/* The valid flag. */
ZX_API int zx_aaaadp(zx_session_info_ *session, int index, int *valid);
/* Sets the valid flag. */
ZX_API int zx_aaaasi(zx_session_info_ *session, int index, int valid);
/* The valid-info word: bit 0 set when reading the definition met a problem. */
ZX_API int zx_aaaaws(zx_session_info_ *session, int index, unsigned *valid_info);
/* Sets the valid-info word (touch). */
ZX_API int zx_aaaawt(zx_session_info_ *session, int index, unsigned valid_info);
/* The editable flag. */
ZX_API int zx_aaaaro(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_identification_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
/* Sets the datatype (touch); the _no_upcast form keeps the version. */
ZX_API int zx_identification_defn_datatype_index_set(zx_session_info_ *session, int index, int dtype_index);
ZX_API int zx_identification_defn_datatype_index_set_no_upcast(zx_session_info_ *session, int index,
                                                               int dtype_index);
ZX_API int zx_identification_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_identification_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int flag);
/* The chopper ("" when none); the setter touches. */
ZX_API int zx_identification_defn_chopper_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_identification_defn_chopper_name_set(zx_session_info_ *session, int index, const char *name);
/* Normalization regexlibs (setters touch). */
ZX_API int zx_identification_defn_normalization_regexlib_count_get(zx_session_info_ *session, int index,
                                                                   int *count);
ZX_API int zx_identification_defn_normalization_regexlib_name_get_by_index(zx_session_info_ *session, int index,
                                                                           int i, char *name);
ZX_API int zx_identification_defn_normalization_regexlib_name_set_by_index(zx_session_info_ *session, int index,
                                                                           int i, const char *name);
ZX_API int zx_identification_defn_normalization_regexlib_add(zx_session_info_ *session, int index,
                                                             const char *name);
ZX_API int zx_identification_defn_normalization_regexlib_delete_all(zx_session_info_ *session, int index);
/* The first regexlib of the normalization list as stored ("" when none). */
ZX_API int zx_aaaarp(zx_session_info_ *session, int index, char *name);
/* Removes all normalization regexlibs, then adds the named one (touch). */
ZX_API int zx_aaaasa(zx_session_info_ *session, int index, const char *name);
/* Preprocessing regexlibs (setters touch). */
ZX_API int zx_identification_defn_preprocessing_regexlib_count_get(zx_session_info_ *session, int index,
                                                                   int *count);
ZX_API int zx_identification_defn_preprocessing_regexlib_name_get_by_index(zx_session_info_ *session, int index,
                                                                           int i, char *name);
ZX_API int zx_identification_defn_preprocessing_regexlib_name_set_by_index(zx_session_info_ *session, int index,
                                                                           int i, const char *name);
ZX_API int zx_identification_defn_preprocessing_regexlib_add(zx_session_info_ *session, int index,
                                                             const char *name);
ZX_API int zx_identification_defn_preprocessing_regexlib_delete_all(zx_session_info_ *session, int index);
/* Vocabularies with stop flags (setters touch). */
ZX_API int zx_identification_defn_vocabulary_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_identification_defn_vocabulary_info_get_by_index(zx_session_info_ *session, int index, int i,
                                                               char *name, int *stop);
ZX_API int zx_identification_defn_vocabulary_info_set_by_index(zx_session_info_ *session, int index, int i,
                                                               const char *name, int stop);
ZX_API int zx_identification_defn_vocabulary_add(zx_session_info_ *session, int index, const char *name, int stop);
ZX_API int zx_identification_defn_vocabulary_delete_all(zx_session_info_ *session, int index);
/* The first vocabulary's name ("" when none; a buffer of 16385 bytes). */
ZX_API int zx_aaaarq(zx_session_info_ *session, int index, char *name);
/* Makes the named vocabulary the only one (touch). */
ZX_API int zx_aaaasb(zx_session_info_ *session, int index, const char *name);
/* The number of default categories. */
ZX_API int zx_aaaazx(zx_session_info_ *session, int index, int *count);
/* Default category k: its name and likelihood. */
ZX_API int zx_aaaazp(zx_session_info_ *session, int index, int k, char *name, int *likelihood);
/* Sets default category k (likelihood 10 to 90; touch). */
ZX_API int zx_aaaazq(zx_session_info_ *session, int index, int k, const char *name, int likelihood);
/* Appends an empty default category of likelihood 50; its index out (touch). */
ZX_API int zx_aaaazn(zx_session_info_ *session, int index, int *k);
/* Deletes default category k (touch). */
ZX_API int zx_aaaazo(zx_session_info_ *session, int index, int k);
/* Deletes every default category (touch). */
ZX_API int zx_aaaazm(zx_session_info_ *session, int index);
/* The format version: 5, 7, 8, or 0 for a definition made in memory. */
ZX_API int zx_identification_defn_version_get(zx_session_info_ *session, int index, unsigned *version);
/* Raises the version to 8 (edit session). */
ZX_API int zx_identification_defn_touch(zx_session_info_ *session, int index);
/* Adds the definition to a locale container as an embedded "Vuderereriz"
 * include whose type names its version (edit session). */
ZX_API int zx_identification_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);

/* Entity values.  -2001 from the count when the definition is not there. */
ZX_API int zx_identification_defn_value_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_identification_defn_value_info_get(zx_session_info_ *session, int index, int i, char *value,
                                                 char *description, int *is_default);
/* Appends an entity value (not empty); a second default value gives -7000 (touch). */
ZX_API int zx_aaaasd(zx_session_info_ *session, int index, const char *value, const char *description,
                     int is_default);
/* Removes every entity value; known identities and patterns then name none (touch). */
ZX_API int zx_aaaasc(zx_session_info_ *session, int index);

/* Known identities: a scheme loaded with the options as its flags, and the
 * entity value it gives (a text that is no entity value names none). */
/* The number of known identities. */
ZX_API int zx_aaaart(zx_session_info_ *session, int index, int *count);
/* Known identity i: scheme name, options, entity value. */
ZX_API int zx_aaaaru(zx_session_info_ *session, int index, int i, char *scheme, unsigned *options, char *value);
/* Appends a known identity (scheme and value not empty); a scheme that
 * cannot be loaded appends nothing and its status is returned (touch). */
ZX_API int zx_aaaasf(zx_session_info_ *session, int index, const char *scheme, unsigned options,
                     const char *value);
/* Replaces known identity i; a new name or new options load the scheme anew (touch). */
ZX_API int zx_identification_defn_known_identity_info_set(zx_session_info_ *session, int index, int i,
                                                          const char *scheme, unsigned options, const char *value);
/* Removes every known identity (touch). */
ZX_API int zx_aaaase(zx_session_info_ *session, int index);

/* Entity patterns: a root and a sought category of the pattern's grammar,
 * options, the entity value voted for, a weight and a stop flag. */
/* The number of patterns. */
ZX_API int zx_aaaazu(zx_session_info_ *session, int index, int *count);
/* Pattern i: root and sought category, options, entity value, weight, stop flag. */
ZX_API int zx_aaaazv(zx_session_info_ *session, int index, int i, char *root, char *sought, unsigned *options,
                     char *value, int *weight, int *stop);
/* Pattern i's grammar file name ("" when none). */
ZX_API int zx_aaaazr(zx_session_info_ *session, int index, int i, char *grammar);
/* Appends a pattern: an empty grammar name gives -1130, a category the
 * grammar lacks -7000 (touch). */
ZX_API int zx_aaaazt(zx_session_info_ *session, int index, const char *grammar, const char *root,
                     const char *sought, unsigned options, const char *value, int weight, int stop);
/* Replaces pattern i, as zx_aaaazt (touch). */
ZX_API int zx_identification_defn_pattern_info_set(zx_session_info_ *session, int index, int i, const char *grammar,
                                                   const char *root, const char *sought, unsigned options,
                                                   const char *value, int weight, int stop);
/* Gives pattern i the named grammar; its categories are found again by
 * name, and one the grammar lacks refuses the change (-7000; touch). */
ZX_API int zx_aaaazs(zx_session_info_ *session, int index, int i, const char *grammar);
/* Removes every pattern; -1111 when the definition is not there (touch). */
ZX_API int zx_aaaazw(zx_session_info_ *session, int index);
/* Pattern i's optimisation parameters: the override flag, the values in
 * force (its own when overridden, else the session's defaults); a value
 * setter switches the override on (touch). */
ZX_API int zx_identification_defn_opt_params_override_get(zx_session_info_ *session, int index, int i, int *flag);
ZX_API int zx_identification_defn_opt_params_resource_limit_get(zx_session_info_ *session, int index, int i,
                                                                int *limit);
ZX_API int zx_identification_defn_opt_params_scoring_levels_get(zx_session_info_ *session, int index, int i,
                                                                int *levels);
ZX_API int zx_identification_defn_opt_params_input_length_get(zx_session_info_ *session, int index, int i,
                                                              int *length);
ZX_API int zx_identification_defn_opt_params_override_set(zx_session_info_ *session, int index, int i, int flag);
ZX_API int zx_identification_defn_opt_params_resource_limit_set(zx_session_info_ *session, int index, int i,
                                                                int limit);
ZX_API int zx_identification_defn_opt_params_scoring_levels_set(zx_session_info_ *session, int index, int i,
                                                                int levels);
ZX_API int zx_identification_defn_opt_params_input_length_set(zx_session_info_ *session, int index, int i,
                                                              int length);
/* Fuzzy vocabulary lookup: the threshold is read only when enabled, and
 * set only when enabled (0 to 100; touch). */
ZX_API int zx_identification_defn_fuzzy_vocab_lookup_params_get(zx_session_info_ *session, int index,
                                                                unsigned *enabled, int *threshold);
ZX_API int zx_identification_defn_fuzzy_vocab_lookup_params_set(zx_session_info_ *session, int index,
                                                                unsigned enabled, int threshold);
/* The number of categorization regexlibs. */
ZX_API int zx_aaaawe(zx_session_info_ *session, int index, int *count);
/* Categorization regexlib k: category, likelihood, regexlib name. */
ZX_API int zx_aaaawf(zx_session_info_ *session, int index, int k, char *category, int *likelihood, char *regexlib);
/* Replaces entry k (likelihood 10 to 90); a failure keeps the old entry (touch). */
ZX_API int zx_identification_defn_cat_regexlib_info_set(zx_session_info_ *session, int index, int k,
                                                        const char *category, int likelihood, const char *regexlib);
/* Appends a categorization regexlib (touch). */
ZX_API int zx_aaaawh(zx_session_info_ *session, int index, const char *category, int likelihood,
                     const char *regexlib);
/* Removes every categorization regexlib (touch). */
ZX_API int zx_aaaawg(zx_session_info_ *session, int index);

/* Locale-guess definitions (zx_guess_defn_*): how much a text looks like it
 * belongs to the locale holding the definition, by the locale's language
 * guess, known-pattern regexlibs with likelihoods and, with word analysis on,
 * guess patterns (a grammar category sought among the analysed words).
 *
 * Definitions are addressed by index in the current locale.  Names cross in
 * the session encoding; library names come out through 4096-byte buffers,
 * grammar names through 1028 bytes, pattern category names through
 * ZX_GUESS_CATEGORY_SIZE.  An element index out of range gives -2001.
 * Likelihoods: known-pattern 0 "Very High" .. 5 "Never"; patterns 0
 * "Always" .. 6 "Never"; mode 0 "Element", 1 "Phrase".
 *
 * The format version is 8, or 0 for a definition read in the old
 * "Guessorithm" form until an edit raises it.  Setters need an edit session
 * (-902) except: force guess choice, datatype index, automatic uppercasing,
 * the known-word vocabulary rename, the fuzzy parameters and the
 * optimisation-parameter setters.  zx_guess_defn_lang_defn_index_set takes
 * -1 (none) or the index of a language-guess definition of the current
 * locale (else -2001). */
#define ZX_GUESS_CATEGORY_SIZE 129
ZX_API int zx_guess_defn_index_get_by_name(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_guess_defn_name_get_by_index(zx_session_info_ *session, int index, char *name);
ZX_API int zx_guess_defn_count_get(zx_session_info_ *session, int *count);
ZX_API int zx_guess_defn_name_set(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_guess_defn_comments_get(zx_session_info_ *session, int index, zx_xml_file **comments);
ZX_API int zx_guess_defn_comments_set(zx_session_info_ *session, int index, zx_xml_file *comments);
ZX_API int zx_guess_defn_layouts_get(zx_session_info_ *session, int index, zx_xml_file **layouts);
ZX_API int zx_guess_defn_layouts_set(zx_session_info_ *session, int index, zx_xml_file *layouts);
ZX_API int zx_aaaavf(zx_session_info_ *session, int index, int *valid);
ZX_API int zx_guess_defn_valid_set(zx_session_info_ *session, int index, int valid);
ZX_API int zx_guess_defn_valid_flag_info_get(zx_session_info_ *session, int index, uint32_t *valid_info);
ZX_API int zx_guess_defn_valid_flag_info_set(zx_session_info_ *session, int index, uint32_t valid_info);
ZX_API int zx_guess_defn_datatype_index_get(zx_session_info_ *session, int index, int *dtype_index);
ZX_API int zx_guess_defn_datatype_index_set(zx_session_info_ *session, int index, int dtype_index);
ZX_API int zx_guess_defn_editable_flag_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_guess_defn_copy(zx_session_info_ *session, const char *sname, const char *dname, int *index);
ZX_API int zx_guess_defn_unload(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_chopper_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_guess_defn_chopper_name_set(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_guess_defn_norm_rgx_name_get(zx_session_info_ *session, int index, char *name);
ZX_API int zx_guess_defn_norm_rgx_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_norm_rgx_name_get_by_index(zx_session_info_ *session, int index, int i, char *name);
ZX_API int zx_guess_defn_norm_rgx_name_set(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_guess_defn_norm_rgx_name_set_by_index(zx_session_info_ *session, int index, int i, const char *name);
ZX_API int zx_guess_defn_norm_rgx_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_guess_defn_norm_rgx_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_parse_vocab_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_parse_vocab_info_get(zx_session_info_ *session, int index, int i, char *name, int *stop);
ZX_API int zx_guess_defn_parse_vocab_info_set(zx_session_info_ *session, int index, int i, const char *name, int stop);
ZX_API int zx_guess_defn_parse_vocab_add(zx_session_info_ *session, int index, const char *name, int stop);
ZX_API int zx_guess_defn_parse_vocab_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_default_category_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_default_category_info_get(zx_session_info_ *session, int index, int k, char *category, int *likelihood);
ZX_API int zx_guess_defn_default_category_info_set(zx_session_info_ *session, int index, int k, const char *category, int likelihood);
ZX_API int zx_guess_defn_default_category_add(zx_session_info_ *session, int index, int *cat_index);
ZX_API int zx_guess_defn_default_category_delete(zx_session_info_ *session, int index, int k);
ZX_API int zx_guess_defn_default_categories_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_automatic_uppercasing_get(zx_session_info_ *session, int index, int *flag);
ZX_API int zx_guess_defn_automatic_uppercasing_set(zx_session_info_ *session, int index, int flag);
ZX_API int zx_guess_defn_add(zx_session_info_ *session, const char *name, int *index);
ZX_API int zx_guess_defn_write(zx_session_info_ *session, zx_xml_file *xml, int index);
ZX_API int zx_guess_defn_version_get(zx_session_info_ *session, int index, unsigned *value);
ZX_API int zx_guess_defn_touch(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_word_analysis_enabled_get(zx_session_info_ *session, int index, int *enabled);
ZX_API int zx_guess_defn_word_analysis_enabled_set(zx_session_info_ *session, int index, int flag);
ZX_API int zx_guess_defn_force_guess_choice_get(zx_session_info_ *session, int index, int *force);
ZX_API int zx_guess_defn_force_guess_choice_set(zx_session_info_ *session, int index, int flag);
ZX_API int zx_guess_defn_lang_defn_index_get(zx_session_info_ *session, int index, int *lang_idx);
ZX_API int zx_guess_defn_lang_defn_index_set(zx_session_info_ *session, int index, int lang_idx);
ZX_API int zx_guess_defn_known_ptrn_rgx_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_known_ptrn_rgx_info_get(zx_session_info_ *session, int index, int i, char *rlib_name, int *likelihood);
ZX_API int zx_guess_defn_known_ptrn_rgx_info_set(zx_session_info_ *session, int index, int i, const char *rlib_name, int likelihood);
ZX_API int zx_guess_defn_known_ptrn_rgx_add(zx_session_info_ *session, int index, int likelihood, const char *rlib_name);
ZX_API int zx_guess_defn_known_ptrn_rgx_delete(zx_session_info_ *session, int index, int i);
ZX_API int zx_guess_defn_known_ptrn_rgx_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_known_word_vocab_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_known_word_vocab_name_get(zx_session_info_ *session, int index, int i, char *name);
ZX_API int zx_guess_defn_known_word_vocab_name_set(zx_session_info_ *session, int index, int i, const char *name);
ZX_API int zx_guess_defn_known_word_vocab_delete(zx_session_info_ *session, int index, int i);
ZX_API int zx_guess_defn_known_word_vocab_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_known_word_vocab_add(zx_session_info_ *session, int index, const char *name);
ZX_API int zx_guess_defn_fuzzy_vocab_lookup_params_get(zx_session_info_ *session, int index, unsigned *flag, int *thresh);
ZX_API int zx_guess_defn_fuzzy_vocab_lookup_params_set(zx_session_info_ *session, int index, unsigned enabled, int threshold);
ZX_API int zx_guess_defn_cat_regexlib_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_cat_regexlib_info_get(zx_session_info_ *session, int index, int i, char *abbrev, int *likelihood, char *rlib_name);
ZX_API int zx_guess_defn_cat_regexlib_info_set(zx_session_info_ *session, int index, int i, const char *cat_abbr, int likelihood, const char *rlib_name);
ZX_API int zx_guess_defn_cat_regexlib_add(zx_session_info_ *session, int index, const char *cat_abbr, int likelihood, const char *rlib_name);
ZX_API int zx_guess_defn_cat_regexlib_delete(zx_session_info_ *session, int index, int i);
ZX_API int zx_guess_defn_cat_regexlib_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_pattern_count_get(zx_session_info_ *session, int index, int *count);
ZX_API int zx_guess_defn_pattern_info_get(zx_session_info_ *session, int index, int i, char *root_cat, char *sought_cat, int *mode, int *likelihood, int *stop);
ZX_API int zx_guess_defn_grammar_name_get(zx_session_info_ *session, int index, int i, char *name);
ZX_API int zx_guess_defn_pattern_add(zx_session_info_ *session, int index, const char *grammar, const char *root_cat, const char *sought_cat, int mode, int likelihood, int stop);
ZX_API int zx_guess_defn_pattern_info_set(zx_session_info_ *session, int index, int i, const char *grammar, const char *root_cat, const char *sought_cat, int mode, int likelihood, int stop);
ZX_API int zx_guess_defn_grammar_name_set(zx_session_info_ *session, int index, int i, const char *name);
ZX_API int zx_guess_defn_patterns_delete_all(zx_session_info_ *session, int index);
ZX_API int zx_guess_defn_opt_params_override_get(zx_session_info_ *session, int index, int i, int *override);
ZX_API int zx_guess_defn_opt_params_resource_limit_get(zx_session_info_ *session, int index, int i, int *limit);
ZX_API int zx_guess_defn_opt_params_scoring_levels_get(zx_session_info_ *session, int index, int i, int *levels);
ZX_API int zx_guess_defn_opt_params_input_length_get(zx_session_info_ *session, int index, int i, int *length);
ZX_API int zx_guess_defn_opt_params_override_set(zx_session_info_ *session, int index, int i, int flag);
ZX_API int zx_guess_defn_opt_params_resource_limit_set(zx_session_info_ *session, int index, int i, int limit);
ZX_API int zx_guess_defn_opt_params_scoring_levels_set(zx_session_info_ *session, int index, int i, int levels);
ZX_API int zx_guess_defn_opt_params_input_length_set(zx_session_info_ *session, int index, int i, int length);
/* ------------------------------------------------------------------ */
/* Identification runs and their result records                        */
/* ------------------------------------------------------------------ */

/* A run trims the input; a known identity whose scheme holds the whole
 * input answers at once.  Otherwise the input is preprocessed, chopped and
 * word-analysed, and each entity pattern adds its weight to its value
 * wherever it finds its category; the single value with the highest score
 * above 0 answers, else the default value, else "".  The answer goes to a
 * buffer of ZX_IDENT_TEXT_SIZE bytes.  -410: the definition is not valid.
 * Grammar patterns of one parser share its parses; once the call's parse
 * steps run out, the patterns still to search find nothing (warning 4102
 * listed, status 0).
 * Runs of one definition must not overlap (its scores live in it).
 *
 * A result record (zx_aaaati, freed by zx_aaaatj) keeps the trace of the
 * run it is given to; a second run empties it first.  It owns copies of
 * everything it shows, so it stays readable after its definition changes
 * or is unloaded.  Identity positions count only the values with a
 * non-zero score, in value order; hits are in the order they were found;
 * snapshot s is the state after the pattern of index s (the snapshots stop
 * with the pattern whose stop flag ended the scoring).  Rule handles
 * (zx_solution_rule) belong to the caller and live as long as the record.
 * Texts: values and category names through ZX_IDENT_VALUE_SIZE bytes,
 * words and matched texts through ZX_IDENT_TEXT_SIZE. */
typedef struct zx_ident_info zx_ident_info;
#define ZX_IDENT_TEXT_SIZE 1028
struct zx_morph_analyzer_info;

ZX_API int zx_identify(zx_session_info_ *session, const char *name, const char *input, char *value);
ZX_API int zx_identify_by_index(zx_session_info_ *session, int index, const char *input, char *value);
/* zx_identify with a result record (null: none); name, input and value are
 * checked before the session. */
ZX_API int zx_aaaatp(zx_session_info_ *session, const char *name, const char *input, char *value,
                     zx_ident_info *info);
/* A new, empty result record. */
ZX_API int zx_aaaati(zx_ident_info **info);
/* Frees a result record (null is ignored). */
ZX_API int zx_aaaatj(zx_ident_info *info);
/* The value a known identity gave ("" when none). */
ZX_API int zx_aaaatk(zx_session_info_ *session, zx_ident_info *info, char *value);
ZX_API int zx_ident_info_known_identity_index_get(zx_session_info_ *session, zx_ident_info *info, int *index);
ZX_API int zx_ident_info_any_preprocessing_regexlib_matched_get(zx_session_info_ *session, zx_ident_info *info,
                                                                int *matched);
ZX_API int zx_ident_info_preprocessed_info_get(zx_session_info_ *session, zx_ident_info *info, int k, char *text,
                                               int *matched);
/* The number of chopped words. */
ZX_API int zx_aaaayu(zx_ident_info *info, int *count);
/* Chopped word i (a null record or word gives -2001). */
ZX_API int zx_aaaayt(zx_session_info_ *session, zx_ident_info *info, int i, char *word);
/* The word-analysis record of the run (owned by the result record). */
ZX_API int zx_ident_info_morph_analyzer_info_get(zx_session_info_ *session, zx_ident_info *info,
                                                 struct zx_morph_analyzer_info **ma_info);
/* The text of the analysed words a solution rule covers. */
ZX_API int zx_aaaaze(zx_session_info_ *session, zx_ident_info *ident_info, zx_solution_rule *rule,
                     char *rule_string);
/* The number of identities with a non-zero score after the run. */
ZX_API int zx_aaaayv(zx_ident_info *info, int *count);
ZX_API int zx_ident_info_snapshot_count_get(zx_ident_info *info, int *count);
ZX_API int zx_ident_info_snapshot_id_count_get(zx_session_info_ *session, zx_ident_info *info, int s, int *count);

/* Identity i after the run: value, score, stop flag, number of hits. */
ZX_API int zx_aaaazl(zx_session_info_ *session, zx_ident_info *info, int i, char *value);
ZX_API int zx_aaaazj(zx_ident_info *info, int i, int *score);
ZX_API int zx_aaaazk(zx_ident_info *info, int i, int *stop);
ZX_API int zx_aaaayw(zx_ident_info *info, int i, int *count);
/* Hit p of identity i: root and sought category, stop flag, weight, matched
 * text, number of solutions, score of solution k, rule handle of solution k. */
ZX_API int zx_aaaazf(zx_session_info_ *session, zx_ident_info *info, int i, int p, char *root);
ZX_API int zx_aaabzz(zx_session_info_ *session, zx_ident_info *info, int i, int p, char *sought);
ZX_API int zx_aaaazg(zx_ident_info *info, int i, int p, int *stop);
ZX_API int zx_aaaazi(zx_ident_info *info, int i, int p, int *weight);
ZX_API int zx_aaaazh(zx_session_info_ *session, zx_ident_info *info, int i, int p, char *text);
ZX_API int zx_aaaayx(zx_ident_info *info, int i, int p, int *count);
ZX_API int zx_aaabab(zx_ident_info *info, int i, int p, int k, int *score);
ZX_API int zx_aaaazc(zx_session_info_ *session, zx_ident_info *ident_info, int i, int p, int k,
                     zx_solution_rule **rule);

/* The same in snapshot s. */
ZX_API int zx_ident_info_snapshot_id_value_get(zx_session_info_ *session, zx_ident_info *info, int s, int i,
                                               char *value);
ZX_API int zx_ident_info_snapshot_id_score_get(zx_session_info_ *session, zx_ident_info *info, int s, int i,
                                               int *score);
ZX_API int zx_ident_info_snapshot_id_stop_flag_get(zx_ident_info *info, int s, int i, int *stop);
ZX_API int zx_ident_info_snapshot_id_pattern_count_get(zx_ident_info *info, int s, int i, int *count);
ZX_API int zx_ident_info_snapshot_id_pattern_root_cat_get(zx_session_info_ *session, zx_ident_info *info, int s,
                                                          int i, int p, char *root);
ZX_API int zx_ident_info_snapshot_id_pattern_pat_index_in_defn_get(zx_session_info_ *session, zx_ident_info *info,
                                                                   int s, int i, int p, int *index);
ZX_API int zx_ident_info_snapshot_id_pattern_sought_cat_get(zx_session_info_ *session, zx_ident_info *info, int s,
                                                            int i, int p, char *sought);
ZX_API int zx_ident_info_snapshot_id_pattern_stop_flag_get(zx_session_info_ *session, zx_ident_info *info, int s,
                                                           int i, int p, int *stop);
ZX_API int zx_ident_info_snapshot_id_pattern_weight_get(zx_session_info_ *session, zx_ident_info *info, int s,
                                                        int i, int p, int *weight);
ZX_API int zx_ident_info_snapshot_id_pattern_string_get(zx_session_info_ *session, zx_ident_info *info, int s,
                                                        int i, int p, char *text);
ZX_API int zx_ident_info_snapshot_id_pattern_solution_count_get(zx_ident_info *info, int s, int i, int p,
                                                                int *count);
ZX_API int zx_ident_info_snapshot_id_pattern_solution_score_get(zx_ident_info *info, int s, int i, int p, int k,
                                                                int *score);
ZX_API int zx_ident_info_snapshot_id_pattern_solution_rule_get(zx_session_info_ *session, zx_ident_info *ident_info,
                                                               int s, int i, int p, int k, zx_solution_rule **rule);

#endif /* TARVEX82_H */
