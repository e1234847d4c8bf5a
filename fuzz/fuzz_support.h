// What every fuzz target shares: one session for the whole run, begun
// afresh for each input, and a container parsed from the input and freed at
// scope end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/sess.h"
#include "engine/store/xml.h"
#include "tarvex82.h"

namespace fuzz {

inline zx_session_info_* session() {
  static zx_session_info_* s = [] {
    zx_session_info_* p = nullptr;
    zx_init(&p, nullptr);
    return p;
  }();
  return s;
}

// The session at the start of one input, as an export would take it: its
// errors cleared and a call begun (so the engine's per-call bounds hold for
// each input as a whole).
inline zx_session_info_* input_begin() {
  zx_session_info_* s = session();
  zx_errors_clear(s);
  zx::call_begin(*s);
  return s;
}

using container = std::unique_ptr<zx_xml_file, zx::xml_file_deleter>;

// The input read as a plain container, or null when it does not read.
inline container parse(zx_session_info_* s, const uint8_t* data, size_t size) {
  zx_xml_file* raw = nullptr;
  if (zx::xml_document_parse(s, reinterpret_cast<const char*>(data), size, "fuzz", 0, &raw) != 0) return nullptr;
  return container(raw);
}

}  // namespace fuzz
