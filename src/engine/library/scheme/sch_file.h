// The scheme file read straight into entries, without a container model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/library/scheme/sch.h"
#include "engine/store/xml.h"

namespace zx {

using zx_xml_file_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Not an engine status: the file is left to the container reading.
constexpr int SCHEME_DECLINED = 1;

// Reads the enciphered scheme file (name with its ".sch") found along the
// search path: its properties into props (a container of properties only)
// and its records into entries as the container reading would build them
// for a load with flags (empty keys skipped, keys trimmed unless the file or
// the flags say not to).  0; SCHEME_DECLINED with nothing kept or reported
// for a file not found, damaged or not in the engine's own shape;
// E_NO_MEMORY.
int scheme_file_read_straight(zx_session_info_* s, const std::string& file, uint32_t flags, zx_xml_file_ptr& props,
                              scheme_entries& entries);

}  // namespace zx
