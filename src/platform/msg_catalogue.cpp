#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {51, "Cannot compile the regular expression '{1}' at offset {2}: {3}"},
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
    {1480, "The regular expression '{1}' reached a match limit; it was taken as not matching."},
    {1481, "A substitution result was cut at {1} bytes."},
    {1482, "A regular expression of {1} bytes is longer than the limit of {2} bytes."},
};

const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
