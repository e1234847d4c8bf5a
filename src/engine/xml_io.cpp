// The container unit's file access.
//
// PROVISIONAL: a minimal private stand-in for the engine's file layer (search
// path lookup, bare-name rule, atomic write).  Every function here maps one to
// one onto that layer (file_find, kb_name_check, file_open_path /
// file_read_bytes / file_gets, atomic_writer) and is switched to it when it
// lands; nothing else in the unit touches files.
#include "engine/xml_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/errs.h"
#include "engine/fault.h"
#include "engine/path.h"
#include "engine/sess.h"

namespace zx {

namespace {

// The type code indexes the table directly, so the order of the entries is fixed: 3 gives "xml", 7
// gives "zem". Codes outside 0..8 give null, which both callers turn into -1.
const char* type_ext(int type) {
  static const char* const ext[] = {"dat", "sch", "mct", "xml", "tvd", "lck", "tvv", "zem", "zmv"};
  return type >= 0 && type <= 8 ? ext[type] : nullptr;
}

// A dot counts as the start of an extension only after the last separator, so "v1.2/base" becomes
// "v1.2/base.xml". A different extension is kept and the wanted one appended: "base.dat" becomes
// "base.dat.xml".
std::string with_ext(const std::string& name, const char* ext) {
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + "." + ext;
  std::string have = name.substr(dot + 1);
  if (have == ext) return name;
  // The two older extensions are replaced instead of extended: "base.tvd" asked for as "zem" gives
  // "base.zem", not "base.tvd.zem".
  if ((have == "tvd" && !std::strcmp(ext, "zem")) || (have == "tvv" && !std::strcmp(ext, "zmv")))
    return name.substr(0, dot + 1) + ext;
  return name + "." + ext;
}

// The name must not be null. Both separators disqualify it, and so do "." and "..", which hold no
// separator but name folders.
bool is_bare(const char* name) {
  if (!*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  return !std::strpbrk(name, "/\\");
}

// Only regular files count, so a folder that happens to carry the name is passed over. A failed
// stat of any cause reads as no file.
bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

// Owns the stream from construction on and closes it when destroyed, so the pointer handed in must
// not be null.
struct file_source : xml_source {
  std::FILE* f;
  explicit file_source(std::FILE* fp) : f(fp) {}
  ~file_source() override { std::fclose(f); }
  long read(char* buf, size_t n) override {
    size_t got = std::fread(buf, 1, n, f);
    // Bytes that arrived before an error are still delivered; -1 is returned only by a call that
    // got nothing. A return of 0 therefore means the end of the file.
    if (got == 0 && std::ferror(f)) return -1;
    return static_cast<long>(got);
  }
  // Consumes the newline too, so the next read starts on the following line. The end of the file
  // ends the skipping as well.
  void skip_line() override {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
  }
};

}  // namespace

int xml_io_bare_name_check(zx_session_info_* s, const char* name) {
  if (name && is_bare(name)) return 0;
  ZX_REPORT(s, E_ARG, 57, (std::string("'") + (name ? name : "") + "' is not a bare file name.").c_str());
  return E_ARG;
}

// Two kinds of failure are kept apart: -1 when no search is possible (unknown type, empty name, no
// search path), E_FILE_STATUS when the search found nothing. In both cases out stays empty.
int xml_io_find(zx_session_info_* s, const char* name, int type, bool as_is, std::string& out) {
  out.clear();
  const char* ext = type_ext(type);
  if (!ext || !name || !*name) return -1;
  std::string full = as_is ? std::string(name) : with_ext(name, ext);
  // Without a session, or with a folder in the name, the path is tested as it stands and the
  // search path plays no part.
  if (!s || !is_bare(name)) {
    if (!is_file(full)) return E_FILE_STATUS;
    out = full;
    return 0;
  }
  if (!s->path || s->path->folders.empty()) return -1;
  // Folders are tried in order and the first hit wins, so a file in an earlier folder hides one of
  // the same name further back.
  for (const std::string& folder : s->path->folders) {
    std::string p = join(folder, full);
    if (is_file(p)) {
      out = p;
      return 0;
    }
  }
  return E_FILE_STATUS;
}

int xml_io_target(zx_session_info_* s, const char* name, int type, bool as_is, std::string& out) {
  out.clear();
  const char* ext = type_ext(type);
  if (!ext || !name || !*name) return -1;
  std::string full = as_is ? std::string(name) : with_ext(name, ext);
  // The file need not exist here, as the caller may be about to create it.
  if (!s || !is_bare(name)) {
    out = full;
    return 0;
  }
  // An existing file is preferred over the first folder. Otherwise a save could leave a second
  // copy in front of the one that reads had been finding.
  if (xml_io_find(s, name, type, as_is, out) == 0) return 0;
  if (!s->path || s->path->folders.empty()) return E_FILE_NOT_FOUND;
  out = join(s->path->folders.front(), full);
  return 0;
}

int xml_io_open(const std::string& path, std::unique_ptr<xml_source>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return E_FILE_NOT_FOUND;
  out.reset(new file_source(f));
  return 0;
}

// Writes a temporary file beside the target and renames it into place. Being in the same folder
// keeps the rename within one file system, where it replaces the target in one step; until then
// the old content stays whole.
int xml_io_write(zx_session_info_*, const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of('/');
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tvx-XXXXXX";
  // mkstemp overwrites the X characters in place, so temp holds the real file name from here on,
  // for the rename and the unlink.
  int fd = ::mkstemp(&temp[0]);
  if (fd < 0) return E_XML_WRITE;
  // Asked only once the temporary file exists, so a hit runs through the same close and unlink as
  // a real write failure.
  bool ok = !fault_hit();
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure; retrying it could loop without end.
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  struct stat st;
  // The data is forced to disk and its size checked before the rename, so the target's name is not
  // moved onto incomplete content. The short circuit means st is read only after fstat has filled
  // it.
  ok = ok && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0 && size_t(st.st_size) == bytes.size();
  // The descriptor is closed even after an earlier failure, and an error from close also prevents
  // the rename.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return 0;
  ::unlink(temp.c_str());
  return E_XML_WRITE;
}

}  // namespace zx
