#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {29, "Out of memory. {1}"},
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
    {93, "Match definition '{1}' of scheme '{2}' is not in the current locale."},
    {94, "Scheme '{1}' names match definition '{2}' but no valid \"Sensitivity\"."},
    {95, "Scheme '{1}' cannot keep duplicate keys and be keyed by match codes."},
    {109, "Knowledge-base version information could not be read: {1}"},
    {142, "The file names no locale code."},
    {143, "The file names no locale ISO code."},
    {144, "Locale {1} is not loaded."},
    {145, "The file names no locale description."},
    {157, "Unable to load grammar file '{1}'."},
    {158, "Bad locale header in grammar file '{1}'."},
    {159, "Column '{1}' missing from grammar file '{2}'."},
    {163, "Datatype '{1}' has no token {2}."},
    {164, "A datatype holds at most {1} tokens; datatype '{2}' is full."},
    {165, "The datatype name is empty."},
    {166, "The parent locale is not loaded."},
    {167, "Datatype index {1} is out of range."},
    {168, "Token name '{1}' is already used in datatype '{2}'."},
    {169, "Token name '{1}' contains a comma."},
    {170, "Datatype '{1}' not found."},
    {171, "Unknown definition type {1}."},
    {172, "Definition index {1} is out of range in locale {2} for definition type {3}."},
    {173, "Definition {1} is not surfaced."},
    {174, "The definition name is empty."},
    {175, "Definition '{1}' is not surfaced."},
    {176, "Definition '{1}' not found."},
    {180, "The source or destination definition name is empty."},
    {181, "A {1} definition of that name already exists."},
    {182, "A {1} definition name must not contain a comma."},
    {800, "File name '{1}' is not a bare name: a file named in a knowledge base may not hold a folder part, a drive or '..'."},
    {801, "Could not write file '{1}': {2}. The file was left as it was."},
    {1360, "Datatype '{1}' already exists."},
    {1361, "Datatype name '{1}' contains a comma."},
    {1461, "\"{1}\" is not a known locale ISO code."},
    {1464, "No locale is current."},
    {1700, "Scheme '{1}' is not editable."},
    {1701, "Scheme '{2}' already holds an entry '{1}'."},
    {1702, "Scheme '{1}' is keyed by match codes, and the match code of '{2}' cannot be computed."},
    {1703, "Scheme index {1} names no loaded scheme."},
    {1704, "Locale code {1} is not in the locale table."},
    {1705, "Scheme '{1}' cannot be written to '{2}': the lock holds another file."},
    {1706, "Scheme '{1}': \"Trim Whitespace\" is '{2}', neither Yes nor No."},
};

const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
