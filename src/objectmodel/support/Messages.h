// The fixed texts of the object model, one table.  A thrown text shows as
// "Error: " + text (+ ": " + argument where the throw names one, see
// WithArgument); a validity reason is handed back through Valid's why.
// Where a text is thrown, the comment names the class it is thrown as.
#pragma once

#include <string>

namespace TVPP {

// Validity reasons.
inline constexpr char MSG_AT_LEAST_ONE_NODE_INVALID[] = "At least one node is invalid";
inline constexpr char MSG_AT_LEAST_ONE_CONTAINED_NODE_INVALID[] = "At least one contained node is invalid";
inline constexpr char MSG_NO_TOKENS_ACTIVE[] = "No tokens are active";
inline constexpr char MSG_CASE_DEFINITION_NOT_SET[] = "Case definition not set";
inline constexpr char MSG_LANGUAGE_DEFINITION_NOT_SET[] = "Language definition not set";
inline constexpr char MSG_SCHEME_OR_KNOWN_PATTERN_NEEDED[] =
    "At least 1 scheme or known pattern regexlib must be selected";
inline constexpr char MSG_INVALID_EMBEDDED_CASE[] = "Invalid embedded case definition";
inline constexpr char MSG_INVALID_EMBEDDED_PARSE[] = "Invalid embedded parse definition";
inline constexpr char MSG_INVALID_EMBEDDED_LANGUAGE[] = "Invalid embedded language definition";
inline constexpr char MSG_OUTPUT_CASE_NOT_SELECTED[] = "Output case not selected";
inline constexpr char MSG_AT_LEAST_ONE_GENDER_VALUE[] = "At least 1 gender value";
inline constexpr char MSG_AT_LEAST_ONE_IDENTITY_VALUE[] = "Need at least 1 identity value";
inline constexpr char MSG_AT_LEAST_ONE_DEFAULT_CATEGORY[] = "At least 1 default category must be entered";
// What a library or scheme box still lacks.
inline constexpr char MSG_NO_CHOP_LIBRARY[] = "No chop library selected.";
inline constexpr char MSG_NO_PHONETICS_LIBRARY[] = "No phonetics library selected.";
inline constexpr char MSG_NO_REGEX_LIBRARY[] = "No regex library selected.";
inline constexpr char MSG_NO_VOCAB_LIBRARY[] = "No vocab library selected.";
inline constexpr char MSG_NO_SCHEME_LIBRARY[] = "No scheme library selected.";
inline constexpr char MSG_NO_CATEGORY[] = "No category selected.";
inline constexpr char MSG_NO_LIKELIHOOD[] = "No likelihood selected.";
inline constexpr char MSG_NO_IDENTITY[] = "No identity selected.";
// What a pattern box or group still lacks.
inline constexpr char MSG_GRAMMAR_NOT_SELECTED[] = "Grammar not selected";
inline constexpr char MSG_ROOT_CATEGORY_NOT_SELECTED[] = "Root category not selected";
inline constexpr char MSG_NO_SOUGHT_CATEGORY[] = "No sought category selected";
inline constexpr char MSG_SOUGHT_CATEGORY_NOT_SELECTED[] = "Sought category not selected";
inline constexpr char MSG_IDENTITY_NOT_SELECTED[] = "Identity not selected";
inline constexpr char MSG_AT_LEAST_ONE_PATTERN[] = "At least 1 pattern must be entered";

// ExceptionConstraintViolated when running, ExceptionSingle in the export.
inline constexpr char MSG_DEFINITION_NOT_VALID[] = "Definition is not valid";
// ExceptionConstraintViolated; also a validity reason.
inline constexpr char MSG_PARSE_DEFINITION_NOT_SET[] = "Parse definition not set";
// ExceptionSingle; also a validity reason.
inline constexpr char MSG_LIBRARY_FILE_MISSING[] = "Library file does not exist";
// A validity reason, and ExceptionConstraintViolated when running: a library
// left out of the definition because it could not be read at activation.
inline constexpr char MSG_LIBRARY_NOT_READ[] = "Library could not be read when the locale was loaded";
// ExceptionConstraintViolated from a save, naming the locale and the library:
// writing it would drop the library's name from the file.
inline constexpr char MSG_LOCALE_LIBRARY_NOT_READ[] =
    "Locale not written, a library it names could not be read when it was loaded";

// ExceptionInvalidInput.
inline constexpr char MSG_NODE_TYPE_NOT_VALID[] = "Node type is not valid for this definition";
inline constexpr char MSG_TOKEN_NOT_IN_USE[] = "Token is not in use";
inline constexpr char MSG_CASE_MISMATCH[] = "Output case of case definition does not match case of token";
inline constexpr char MSG_LOCALE_NOT_SUPPORTED[] = "Locale not supported";  // + ": " + ISO code
inline constexpr char MSG_INVALID_DEFINITION_TYPE[] = "Invalid definition type";
inline constexpr char MSG_INVALID_DEFINITION_TYPE_NONE[] = "Invalid definition type 'NONE'";
inline constexpr char MSG_INVALID_OUTPUT_CASE[] = "Invalid output case type";
inline constexpr char MSG_INVALID_PRIORITY[] = "Invalid priority value";
inline constexpr char MSG_INVALID_LIKELIHOOD[] = "Invalid likelihood";
inline constexpr char MSG_INVALID_SCORING_BIAS[] = "Invalid scoring bias";
inline constexpr char MSG_NULL_ARGUMENT[] = "Null argument";
// A result's filler given an index, or a cluster, it did not give out.
inline constexpr char MSG_INDEX_OUT_OF_RANGE[] = "Index out of range";
inline constexpr char MSG_NO_SUCH_ENTITY[] = "No such entity";
// A sensitivity range outside 0..100 or with its ends inverted: the engine would
// keep it and never use the entry.
inline constexpr char MSG_INVALID_SENSITIVITY_RANGE[] = "Invalid sensitivity range";
inline constexpr char MSG_INVALID_FUZZY_THRESHOLD[] = "Invalid fuzzy threshold value";
inline constexpr char MSG_INVALID_OPTIMIZATION_RESOURCES[] = "Invalid value for optimization resources";
inline constexpr char MSG_INVALID_OPTIMIZATION_LEVELS[] = "Invalid value for optimization levels";
inline constexpr char MSG_INVALID_INPUT_LENGTH[] = "Invalid value for input length";
inline constexpr char MSG_INVALID_ARRAY_SIZE[] = "Invalid array size";
inline constexpr char MSG_INVALID_PATH[] = "Invalid path or path could not be accessed";  // + ": " + path
inline constexpr char MSG_EMPTY_STRING[] = "Cannot set to empty string";
inline constexpr char MSG_NO_SUCH_NODE[] = "No such node 'node'";
inline constexpr char MSG_NO_SUCH_NODE_AFTER[] = "No such node 'after'";
inline constexpr char MSG_NODE_AND_AFTER_IDENTICAL[] = "Inputs 'node' and 'after' are identical";
inline constexpr char MSG_NO_SUCH_DATATYPE[] = "No such datatype";
inline constexpr char MSG_NO_SUCH_DEFINITION[] = "No such definition";
inline constexpr char MSG_NO_SUCH_TOKEN[] = "No such token";
inline constexpr char MSG_NO_SUCH_CATEGORY[] = "No such category";
inline constexpr char MSG_DUPLICATE_NAME[] = "Duplicate name";
inline constexpr char MSG_FROM_PARENT_REQUIRED[] = "Input 'fromParent' must be true";
inline constexpr char MSG_NOT_BARE_FILE_NAME[] = "Not a bare file name";
inline constexpr char MSG_LIBRARY_NAME_AMBIGUOUS[] = "Library name is ambiguous";
// + ": " + the limit: a name longer than the engine keeps (it would cut it).
// + ": " + the token: a definition's token its datatype does not have.
inline constexpr char MSG_TOKEN_NOT_OF_DATATYPE[] = "Token is not a token of the datatype";
inline constexpr char MSG_NAME_TOO_LONG[] = "Name is longer than the engine keeps, in bytes";
// A name the engine would cut at its first bad byte.
inline constexpr char MSG_NAME_NOT_UTF8[] = "Name is not valid UTF-8 or holds a zero byte";
// + the token's name: a parsed-input value that does not fit the engine's token.
inline constexpr char MSG_TOKEN_VALUE_TOO_LONG[] = "Token value is too long: ";

// A gender value or description the engine would cut.
inline constexpr char MSG_GENDER_VALUE_TOO_LONG[] = "Gender value is too long (at most 4 bytes)";
inline constexpr char MSG_DESCRIPTION_TOO_LONG[] = "Description is too long (at most 1024 bytes)";

// ExceptionConstraintViolated.
inline constexpr char MSG_NOT_APPLICABLE[] = "Method is not applicable for this definition";
inline constexpr char MSG_OUTPUT_CASE_NOT_IN_USE[] = "Output case is not in use";
inline constexpr char MSG_ONLY_ONE_PER_DEFINITION[] = "Cannot have more than 1 of these per definition";
inline constexpr char MSG_GRAMMAR_NOT_SET[] = "Grammar not set";
inline constexpr char MSG_CANNOT_ADD_NODE[] = "Cannot add node";
inline constexpr char MSG_CANNOT_REMOVE_NODE[] = "Cannot remove node";
inline constexpr char MSG_CANNOT_MOVE_NODE[] = "Cannot move node";
inline constexpr char MSG_PARSE_INPUT_NOT_ALLOWED[] = "Parse input not allowed";
inline constexpr char MSG_NOT_AVAILABLE[] = "Not available yet";  // + ": " + what

// ExceptionSingle.
inline constexpr char MSG_LOCALE_NOT_VALID[] = "At least one locale is not valid";
inline constexpr char MSG_INVALID_WINDOW_SIZE[] = "Invalid window size";
inline constexpr char MSG_NO_PARSE_SOLUTION[] =
    "No processing was done in this token as no parse solution was found";
inline constexpr char MSG_COPY_FAILED[] = "Failed to copy file";  // + ": " + target path
inline constexpr char MSG_OUT_OF_MEMORY[] = "Out of memory";
inline constexpr char MSG_FILE_EXISTS[] = "File already exists";
inline constexpr char MSG_NO_EXPORTED_FILE[] = "No exported file for this locale";
// + ": " + file name; a save that got no locked path writes nothing.
inline constexpr char MSG_LOCALE_FILE_NOT_LOCKED[] = "Locale file could not be locked";

// Import log text; ExceptionConstraintViolated + ": " + ISO code for an edit of such a locale.
inline constexpr char MSG_LOCALE_READ_ONLY[] = "Locale loaded read-only";

// ExceptionMultiple, one line per locale that cannot be written.
// + ": " + ISO code: texts edited through a reference in a read-only locale.
inline constexpr char MSG_LOCALE_READ_ONLY_EDITED[] = "Locale loaded read-only holds edits it cannot save";
// + ": '" + datatype + "' position " + the token's place, counted from 1.
inline constexpr char MSG_TOKEN_WITHOUT_NAME[] = "Datatype holds a token without a name";
inline constexpr char MSG_SAVE_REFUSED[] = "Locales could not be saved; nothing was written";
inline constexpr char MSG_LOCALE_FOLDER_NOT_WRITABLE[] = "Locale folder cannot be written";  // + ": " + folder
// + ": " + the file, its owner, the folder and who may save it.
inline constexpr char MSG_LOCALE_FILE_STICKY[] = "Locale file cannot be replaced by this user";
// + ": " + the locale's file name: its file went from under the locale.
inline constexpr char MSG_LOCALE_FILE_GONE[] =
    "Locale file is no longer found along the search path (moved, removed or its folder renamed since the locale "
    "was activated)";
// + ": " + path: a save beside a file changed since it was read would leave a mixed set.
inline constexpr char MSG_LOCALE_FILE_CHANGED[] =
    "Locale file was changed since the locale was activated (put back from a backup or written by another "
    "program); activate the locales again to save";
inline constexpr char MSG_LOCALE_NOT_WRITTEN[] = "Locale file could not be written";  // + ": " + path
inline constexpr char MSG_LOCALE_NOT_RESTORED[] = "Locale file could not be kept or put back";  // + ": " + path

// A load-error line, + ": " + "<file> (to <target>)".
inline constexpr char MSG_LOCALE_FILE_LINKED_OUT[] =
    "Locale file is a symbolic link that leads out of the folders of the search path, where no save writes; "
    "the locale is loaded read-only";

// Load-error lines of a locale that an edit load gave read-only.
// + ": " + the engine's refusal and who holds the lock file.
inline constexpr char MSG_LOCALE_LOCK_REFUSED[] = "Locale loaded read-only, its file cannot be locked for editing";
// + ": " + the file, the kept copy it is read from, the save and who can finish it.
inline constexpr char MSG_LOCALE_READ_AROUND[] =
    "Locale loaded read-only, an interrupted save of its file waits for another user to finish it";

// Texts that are not messages.
inline constexpr char MSG_ERRORS_UPON_LOAD[] = "Errors encountered upon load";  // ExceptionMultiple
// A load-error line after "<kind>: <count> ": a kind the object model cannot edit yet.
inline constexpr char MSG_KIND_NOT_EDITABLE[] =
    "definitions left out, their kind cannot be edited yet; the locale is loaded read-only";
inline constexpr char MSG_NO_FURTHER_DETAILS[] = "No further details could be provided";
inline constexpr char PROPERTY_CHOP_TABLE[] = "Chop Table";
inline constexpr char LINE_SEPARATOR[] = "\n\r";  // between the lines of comments and note texts

// A fixed text naming the offending argument: text + ": " + argument.
inline std::string WithArgument(const char* text, const std::string& argument) {
  return std::string(text) + ": " + argument;
}

}  // namespace TVPP
