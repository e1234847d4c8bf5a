#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {29, "Out of memory. {1}"},
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
    {109, "Knowledge-base version information could not be read: {1}"},
    {142, "The file names no locale code."},
    {143, "The file names no locale ISO code."},
    {144, "Locale {1} is not loaded."},
    {145, "The file names no locale description."},
    {157, "Unable to load grammar file '{1}'."},
    {158, "Bad locale header in grammar file '{1}'."},
    {159, "Column '{1}' missing from grammar file '{2}'."},
    {800, "File name '{1}' is not a bare name: a file named in a knowledge base may not hold a folder part, a drive or '..'."},
    {801, "Could not write file '{1}': {2}. The file was left as it was."},
    {1461, "\"{1}\" is not a known locale ISO code."},
    {1464, "No locale is current."},
};

const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
