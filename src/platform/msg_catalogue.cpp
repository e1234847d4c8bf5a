#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {29, "Out of memory: {1}"},
    {51, "Cannot compile the regular expression '{1}' at offset {2}: {3}"},
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
    {96, "Column \"{1}\" is missing in file {2}."},
    {97, "A record of file {1} has no expression or no substitution."},
    {98, "Field \"{1}\" of file {2} is empty in record {3}."},
    {99, "The locale header of file {1} cannot be read."},
    {101, "File {1} has no records."},
    {109, "Knowledge-base version information could not be read: {1}"},
    {142, "The file names no locale code."},
    {143, "The file names no locale ISO code."},
    {144, "Locale {1} is not loaded."},
    {145, "The file names no locale description."},
    {800, "File name '{1}' is not a bare name: a file named in a knowledge base may not hold a folder part, a drive or '..'."},
    {801, "Could not write file '{1}': {2}. The file was left as it was."},
    {1461, "\"{1}\" is not a known locale ISO code."},
    {1464, "No locale is current."},
    {1480, "The regular expression '{1}' reached a match limit; it was taken as not matching."},
    {1481, "A substitution result was cut at {1} bytes."},
    {1482, "A regular expression of {1} bytes is longer than the limit of {2} bytes."},
};

const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
