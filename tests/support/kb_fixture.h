// A session on a small knowledge base in a temporary folder: the plain
// fixture files named are enciphered into it as the loader reads them, and
// one locale is loaded, for editing under a lock when asked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "support/test_support.h"
#include "tarvex82.h"

namespace zxtest {

class LocaleKb {
 public:
  // from: a path below the fixture knowledge base (tests/kb);
  // to: the enciphered file's name below the temporary folder.
  struct Enciphered {
    const char* from;
    const char* to;
  };

  // The search path is the temporary folder's "locale" folder, the folder
  // itself and then extra_path (";"-separated, may be empty); UTF-8 at the
  // interface.
  LocaleKb(int32_t locale, std::initializer_list<Enciphered> files, const std::string& extra_path, bool edit);
  ~LocaleKb();
  LocaleKb(const LocaleKb&) = delete;
  LocaleKb& operator=(const LocaleKb&) = delete;

  zx_session_info_* s() const { return s_.get(); }
  const Session& session() const { return s_; }
  int load_rc() const { return load_rc_; }
  const std::string& folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  Session s_;
  int32_t locale_;
  zx_lock* lock_ = nullptr;
  int load_rc_ = 0;
};

// The plain container file from (a full path) written enciphered as to (a
// full path, its folders made), as the loader reads it.
void encipher_fixture(zx_session_info_* writer, const std::string& from, const std::string& to);

// Whether the session's error list holds an entry of this code and text.
bool error_listed(zx_session_info_* s, int code, const std::string& text);

}  // namespace zxtest
