// Lock files beside the files a session edits, and the session's registry of them.
#pragma once

struct zx_session_info_;

namespace zx {

int lock_registry_create(zx_session_info_& s);
// Releases every lock the session still holds (deleting its lock files).
void lock_registry_free(zx_session_info_& s);

}  // namespace zx
