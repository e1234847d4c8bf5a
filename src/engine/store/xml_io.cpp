// The container unit's file access, on the engine's file layer.
#include "engine/store/xml_io.h"

#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"

namespace zx {

namespace {

// A name taken unchanged: checked as it is, or looked up along the search
// path when it is bare.
int find_as_is(zx_session_info_* s, const char* name, std::string& out) {
  int kind = path_kind_get(name);
  if (kind < 0) return E_BAD_NAME;
  std::string buf(FILE_NAME_MAX, '\0');
  if (kind > 0 || !s) {
    if (int rc = file_stat_path(name, &buf[0], buf.size())) return rc;
    out = buf.c_str();
    return 0;
  }
  if (!s->path || s->path->folders.empty()) return E_BAD_NAME;
  for (const std::string& folder : s->path->folders) {
    std::string full = path_join(folder, name);
    if (file_stat_path(full.c_str(), &buf[0], buf.size()) == 0) {
      out = buf.c_str();
      return 0;
    }
  }
  return E_FILE_STATUS;
}

struct file_source : xml_source {
  file_handle* h;
  explicit file_source(file_handle* fh) : h(fh) {}
  ~file_source() override { file_close(h); }
  long read(char* buf, size_t n) override { return file_read_bytes(h, buf, n); }
  // At the start (the reader asks before its first read).
  long long size_hint() const override { return file_size_of(h); }
  void skip_line() override {
    char line[1024];
    for (;;) {
      int n = file_gets(h, line, sizeof line);
      if (n <= 0 || line[n - 1] == '\n') return;
    }
  }
};

// The file name as given (as_is) or with the type's extension added; a
// missing or empty name is E_BAD_NAME.
int built_name(const char* name, int type, bool as_is, std::string& built) {
  if (!name || !*name) return E_BAD_NAME;
  if (as_is) {
    built = name;
    return 0;
  }
  return file_name_with_ext(std::string(name), file_type_ext(type), built);
}

}  // namespace

int xml_io_bare_name_check(zx_session_info_* s, const char* name) { return kb_name_check(s, name); }

int xml_io_find(zx_session_info_* s, const char* name, int type, bool as_is, std::string& out) {
  out.clear();
  if (!name || !*name) return E_BAD_NAME;
  return as_is ? find_as_is(s, name, out) : file_find(s, name, type, out);
}

int xml_form_find(zx_session_info_* s, const char* name, int* type) {
  *type = FT_ZEM;
  std::string full;
  for (int t : {FT_ZEM, FT_TVD, FT_XML})
    if (xml_io_find(s, name, t, false, full) == 0) {
      *type = t;
      return 0;
    }
  return E_FILE_NOT_FOUND;
}

int xml_form_flags(int type) { return (type == FT_ZEM || type == FT_TVD) ? ZX_XML_ENCIPHERED : 0; }

int xml_io_target(zx_session_info_* s, const char* name, int type, bool as_is, std::string& out) {
  out.clear();
  std::string built;
  if (int rc = built_name(name, type, as_is, built)) return rc;
  int kind = path_kind_get(built.c_str());
  if (kind < 0) return E_BAD_NAME;
  if (kind > 0 || !s) {
    out = built;
    return 0;
  }
  // A bare name replaces the file the search path finds, or is created in
  // the first folder.
  if (xml_io_find(s, name, type, as_is, out) == 0) return 0;
  if (!s->path || s->path->folders.empty()) return E_FILE_NOT_FOUND;
  out = path_join(s->path->folders.front(), built);
  return 0;
}

int xml_io_new_path(zx_session_info_* s, const char* folder, const char* name, int type, bool as_is,
                    std::string& out) {
  out.clear();
  std::string built;
  if (int rc = built_name(name, type, as_is, built)) return rc;
  if (folder) {
    out = path_join(folder, built);
    return 0;
  }
  if (!s || !s->path || s->path->folders.empty()) return E_FILE_NOT_FOUND;
  out = path_join(s->path->folders.front(), built);
  return 0;
}

int xml_io_create_empty(const std::string& path, bool* created) {
  *created = false;
  std::string held(FILE_NAME_MAX, '\0');
  if (file_stat_path(path.c_str(), &held[0], held.size()) == 0) return 0;
  file_handle* h = nullptr;
  // Exclusive: never cuts a file that appeared in the meantime.
  int rc = file_open_path(path.c_str(), OF_WRITE | OF_CREATE | OF_EXCLUSIVE, &h);
  if (rc == E_FILE_LOCKED) return 0;
  if (rc) return rc;
  *created = true;
  return file_close(h);
}

void xml_io_delete(const std::string& path) { file_delete(path.c_str()); }

int xml_io_open(const std::string& path, std::unique_ptr<xml_source>& out) {
  file_handle* h = nullptr;
  if (int rc = file_open_path(path.c_str(), OF_READ, &h)) return rc;
  try {
    out.reset(new file_source(h));
  } catch (const std::bad_alloc&) {
    file_close(h);
    return E_NO_MEMORY;
  }
  return 0;
}

int xml_io_write(zx_session_info_* s, const std::string& path, const std::string& bytes) {
  // Recorded under the code the caller sees, so that its text goes with it.
  return file_write_all(s, path.c_str(), bytes.data(), bytes.size(), E_XML_WRITE);
}

}  // namespace zx
