// What the object model borrows from the engine for one operation, given back
// on every path (throws included), and the sizes of the buffers it hands the
// engine, as the engine's header states them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "objectmodel/support/ImplementException.h"
#include "tarvex82.h"

namespace TVPP {

// The engine's number of UTF-8, the text encoding of every session the object model opens.
inline constexpr int ENCODING_UTF8 = 13;

// Switches a session just opened to UTF-8; when it cannot, closes the session
// and throws the engine's status.
inline void SessionToUtf8OrClose(zx_session_info_* session) {
  const int encoding = zx_session_encoding_set(session, ENCODING_UTF8);
  if (encoding < 0) {
    ExceptionSingleImp failure(encoding, session);
    zx_close(session);
    throw failure;
  }
}

inline constexpr std::size_t ISO_BUFFER_SIZE = ZX_LOCALE_ISO_SIZE;
inline constexpr std::size_t DESCRIPTION_BUFFER_SIZE = ZX_LOCALE_DESCRIPTION_SIZE;
inline constexpr std::size_t PROPERTY_BUFFER_SIZE = ZX_XML_VALUE_SIZE;
inline constexpr std::size_t FILE_NAME_BUFFER_SIZE = 4097;  // a locale's file name: 4096 bytes and a terminator
inline constexpr std::size_t PATH_BUFFER_SIZE = ZX_PATH_SIZE;
inline constexpr std::size_t GRAMMAR_TEXT_BUFFER_SIZE = ZX_GRAMMAR_TEXT_SIZE;  // a grammar category's name and description
inline constexpr std::size_t CHOPPER_TEXT_BUFFER_SIZE = ZX_CHOPPER_TEXT_SIZE;  // a chop rule's vocabulary name
inline constexpr std::size_t VOCAB_CATEGORY_BUFFER_SIZE = ZX_VOCAB_CATEGORY_SIZE;
inline constexpr std::size_t VOCAB_CATEGORY_DESC_BUFFER_SIZE = ZX_VOCAB_CATEGORY_DESC_SIZE;
inline constexpr std::size_t DEFINITION_NAME_BUFFER_SIZE = ZX_DEFN_NAME_SIZE;
inline constexpr std::size_t DATATYPE_NAME_BUFFER_SIZE = ZX_DATATYPE_NAME_SIZE;
inline constexpr std::size_t PATTERN_REGEXLIB_BUFFER_SIZE = ZX_PATRN_REGEXLIB_NAME_SIZE;
inline constexpr std::size_t PATTERN_BUFFER_SIZE = ZX_PATTERN_SIZE;
inline constexpr std::size_t CASE_LIBRARY_BUFFER_SIZE = ZX_CASE_LIBRARY_NAME_SIZE;
inline constexpr std::size_t LANGUAGE_LIBRARY_BUFFER_SIZE = ZX_LANG_LIBRARY_NAME_SIZE;

// The text an engine getter writes into a caller buffer of SIZE bytes, its
// last parameter: ReadEngineText<DEFINITION_NAME_BUFFER_SIZE>(session,
// zx_patrn_defn_name_get_by_index, index).  A negative status throws.
template <std::size_t SIZE, class... Params, class... Args>
std::string ReadEngineText(zx_session_info_* session, int (*getter)(zx_session_info_*, Params...), Args... args) {
  std::vector<char> buffer(SIZE, '\0');
  ZxCall(session, getter, args..., buffer.data());
  buffer.back() = '\0';
  return std::string(buffer.data());
}

// The session's search path, its folders joined by ";"; false when the
// engine gives none or it may have been cut.  Asked on every run, so the
// buffer is no larger than the paths met so far need: the engine prepares
// as many bytes as it is given.  No heap once warm.
inline bool SearchPathOf(zx_session_info_* session, std::string& out) {
  thread_local std::vector<char> buffer(1024, '\0');
  for (;;) {
    buffer[0] = '\0';
    if (!session || zx_path_get(session, buffer.data(), static_cast<int>(buffer.size())) < 0) return false;
    out.assign(buffer.data());
    // Shorter than the buffer: whole.  Else asked again with more room.
    if (out.size() + 1 < buffer.size()) return true;
    if (buffer.size() >= PATH_BUFFER_SIZE) return false;
    buffer.assign(std::min(buffer.size() * 4, PATH_BUFFER_SIZE), '\0');
  }
}

// A container document, freed with the session it was made in.
class XmlDocument {
 public:
  explicit XmlDocument(zx_session_info_* session) : session_(session) {}
  ~XmlDocument() { zx_aaaaxj(session_, document_); }
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  zx_xml_file* get() const { return document_; }
  // For the engine call that makes the document.
  zx_xml_file** Out() { return &document_; }
  // Hands the document over (to an including container or a new owner).
  zx_xml_file* Release() {
    zx_xml_file* document = document_;
    document_ = nullptr;
    return document;
  }

 private:
  zx_session_info_* session_;
  zx_xml_file* document_ = nullptr;
};

// A lock object of the session: whatever it takes is released, and the
// object freed, when it goes.
class EngineLock {
 public:
  explicit EngineLock(zx_session_info_* session) : session_(session) { ZxCall(session_, zx_lock_init, &lock_); }
  ~EngineLock() { zx_lock_free(session_, lock_); }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

  zx_lock* get() const { return lock_; }

 private:
  zx_session_info_* session_;
  zx_lock* lock_ = nullptr;
};

}  // namespace TVPP
