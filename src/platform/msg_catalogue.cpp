/*
 * Holds the message templates as a constant table, with its length beside it. find_template() in
 * msg.cpp searches it by number, and msg_format() replaces the placeholders. Those are a single
 * digit from {1} to {9}; {10} would be copied as it stands. Of two rows with the same number, only
 * the first would be found.
 */
#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
    {109, "Knowledge-base version information could not be read: {1}"},
    {142, "The file names no locale code."},
    {143, "The file names no locale ISO code."},
    {144, "Locale {1} is not loaded."},
    {145, "The file names no locale description."},
    {204, "Chopper '{1}' could not be locked for editing."},
    {205, "Chopper '{1}' could not be read."},
    {206, "No record could be set up for chopper '{1}'."},
    {207, "Chopper '{1}' has no valid locale header."},
    {208, "Chopper index {1} names no loaded chopper."},
    {209, "The chopper file lacks the column '{1}'."},
    {210, "Chopper '{1}': the character value {2} is not a character of the file's encoding."},
    {211, "'{1}' is not a character classification (chopper '{2}', record {3})."},
    {212, "'{1}' is not a character operation (chopper '{2}', record {3})."},
    {754, "')' without a matching '(' in the prerequisite at position {1}."},
    {755, "'(' not closed in the prerequisite at position {1}."},
    {756, "',' is not allowed in a prerequisite (position {1})."},
    {757, "Token out of place in the prerequisite at position {1}."},
    {800, "File name '{1}' is not a bare name: a file named in a knowledge base may not hold a folder part, a drive or '..'."},
    {801, "Could not write file '{1}': {2}. The file was left as it was."},
    {1461, "\"{1}\" is not a known locale ISO code."},
    {1464, "No locale is current."},
};

// Computed from the initializer, so a new row needs no other edit. It has to stand beside the
// array's definition, since the header declares the array without a bound and sizeof cannot be
// applied there.
const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
