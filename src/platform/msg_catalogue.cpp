#include "platform/msg_catalogue.h"

namespace zx {

// Keep sorted by number: lookups binary-search this table.
const msg_template msg_catalogue[] = {
    {52, "Read error at line {1} in file {2}: {3}"},
    {57, "{1}"},
};

const size_t msg_catalogue_size = sizeof(msg_catalogue) / sizeof(msg_catalogue[0]);

}  // namespace zx
