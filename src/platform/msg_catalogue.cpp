#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {29, "{1}"},
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
    {83, "Vocabulary file {1}: word '{2}' has more than 255 categories."},
    {84, "Vocabulary file {1}: word '{2}' names the unknown category '{3}'."},
    {85, "Vocabulary file {1}: record '{2}' has no '{3}' field."},
    {97, "Unable to open vocabulary vault file {1}."},
    {109, "Knowledge-base version information could not be read: {1}"},
    {142, "The file names no locale code."},
    {143, "The file names no locale ISO code."},
    {144, "Locale {1} is not loaded."},
    {145, "The file names no locale description."},
    {192, "Unable to load vocabulary '{1}' for {2} {3}."},
    {800, "File name '{1}' is not a bare name: a file named in a knowledge base may not hold a folder part, a drive or '..'."},
    {801, "Could not write file '{1}': {2}. The file was left as it was."},
    {1404, "Unable to load vocabulary '{1}'."},
    {1461, "\"{1}\" is not a known locale ISO code."},
    {1464, "No locale is current."},
};

const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
