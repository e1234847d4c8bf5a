// The loaded knowledge base, shared by a session and its clones.
#pragma once

struct zem_resources;

namespace zx {

int zem_resources_create(zem_resources** out);
void zem_resources_hold(zem_resources* z);
// Drops one reference; the last holder unloads every locale and library.
int zem_resources_free(zem_resources* z);

}  // namespace zx
