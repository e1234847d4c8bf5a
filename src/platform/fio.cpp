// POSIX implementation of the file library.
#include "platform/fio.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace zx {

struct fio_file {
  int fd = -1;
  // One buffer serves either reading or writing at a time.
  enum { IDLE, READING, WRITING } state = IDLE;
  size_t pos = 0;  // reading: next byte; writing: bytes pending
  size_t len = 0;  // reading: bytes held
  bool failed = false;
  int cause = FIO_CAUSE_NONE;  // of the first write, flush or close that failed
  static constexpr size_t BUF = 65536;
  static constexpr size_t READ_BUF = 16384;
  // Taken on the first buffered read or write: reads of a buffer or more
  // (a whole file at once) and large writes go straight to the descriptor.
  // Reading takes READ_BUF, or only the file's size when that is smaller
  // (a load reads dozens of files, a few lines at a time); writing always
  // has BUF.
  char* buf = nullptr;
  size_t cap = 0;
  // Locks taken through it (byte locks, flock), given back before it is
  // closed: a child that shares the open, started without the fork
  // handlers, would hold them on.
  bool byte_locked = false;
  bool flocked = false;
  // Carries locks: listed, so that a forked child closes its copy.
  bool listed = false;
  fio_file* prev_listed = nullptr;
  fio_file* next_listed = nullptr;
  fio_file() = default;
  fio_file(const fio_file&) = delete;
  fio_file& operator=(const fio_file&) = delete;
  ~fio_file() { std::free(buf); }
};

namespace {

// The errno of this thread's last failed call, for fio_last_error_text.
thread_local int last_error = 0;
// How often a call of this thread found no descriptor free.
thread_local unsigned long descriptor_shortages = 0;

void note_errno(int e) {
  last_error = e;
  if (e == EMFILE || e == ENFILE) ++descriptor_shortages;
}

int status_from_errno(int e, int fallback) {
  note_errno(e);
  switch (e) {
    case ENOMEM: return FIO_NO_MEMORY;
    case ENOENT: return FIO_NOT_FOUND;
    case ENOTDIR: return FIO_BAD_FOLDER;
    case EACCES: case EPERM: return FIO_DENIED;
    case EISDIR: return FIO_IS_FOLDER;
    case EEXIST: return FIO_EXISTS;
    case ENAMETOOLONG: return FIO_NAME_TOO_LONG;
    case EINVAL: return FIO_BAD_ARGUMENT;
    case EMFILE: case ENFILE: return FIO_TOO_MANY_OPEN;
    case ENOSPC: case EDQUOT: case EROFS: case EFBIG: return FIO_WRITE_FAILED;
    case EIO: return fallback == FIO_READ_FAILED ? FIO_READ_FAILED : FIO_WRITE_FAILED;
    default: return fallback;
  }
}

int cause_from_errno(int e) {
  switch (e) {
    case ENOSPC: case EDQUOT: return FIO_CAUSE_NO_SPACE;
    case EIO: return FIO_CAUSE_IO;
    case EROFS: return FIO_CAUSE_READ_ONLY;
    case EFBIG: return FIO_CAUSE_TOO_LARGE;
    default: return FIO_CAUSE_OTHER;
  }
}

// The advisory lock of fd (LOCK_EX or LOCK_SH) without waiting: FIO_OK,
// FIO_EXISTS when another holder has one that conflicts, FIO_OPEN_FAILED
// when the file system offers none.
int flock_try(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return FIO_OK;
  return errno == EWOULDBLOCK ? FIO_EXISTS : FIO_OPEN_FAILED;
}

// Keeps the first reason a write, flush or close of f failed.
void note_failure(fio_file* f, int e) {
  note_errno(e);
  if (f->cause == FIO_CAUSE_NONE) f->cause = cause_from_errno(e);
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes out pending bytes (writing) or gives back unread ones (reading), so
// that the descriptor's position is the logical position.
bool settle(fio_file* f) {
  if (f->state == fio_file::WRITING) {
    bool ok = write_all(f->fd, f->buf, f->pos);
    f->pos = 0;
    f->state = fio_file::IDLE;
    if (!ok) {
      note_failure(f, errno);
      f->failed = true;
    }
    return ok;
  }
  if (f->state == fio_file::READING) {
    off_t back = static_cast<off_t>(f->len - f->pos);
    f->pos = f->len = 0;
    f->state = fio_file::IDLE;
    if (back > 0 && ::lseek(f->fd, -back, SEEK_CUR) < 0) return false;
  }
  return true;
}

// Fills the read buffer when it is empty; false at end of file or on error.
bool fill(fio_file* f, bool& error) {
  error = false;
  if (f->state != fio_file::READING) {
    if (!settle(f)) {
      error = true;
      return false;
    }
    f->state = fio_file::READING;
    f->pos = f->len = 0;
  }
  if (f->pos < f->len) return true;
  if (!f->buf) {
    size_t want = fio_file::READ_BUF;
    struct stat sb;
    constexpr size_t LEAST = 256;
    if (::fstat(f->fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size >= 0 &&
        static_cast<unsigned long long>(sb.st_size) < fio_file::READ_BUF - LEAST)
      want = static_cast<size_t>(sb.st_size) + LEAST;  // room for a little growth
    if (!(f->buf = static_cast<char*>(std::malloc(want)))) {
      error = true;
      return false;
    }
    f->cap = want;
  }
  for (;;) {
    ssize_t r = ::read(f->fd, f->buf, f->cap);
    if (r < 0) {
      if (errno == EINTR) continue;
      error = true;
      return false;
    }
    f->pos = 0;
    f->len = static_cast<size_t>(r);
    return r > 0;
  }
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Every descriptor of the library is opened here (dir: AT_FDCWD or an open
// folder): retried when a signal cuts it short, and never left at 0, 1 or 2.
int open_at(int dir, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  fd = fio_fd_above_std(fd);
  if (fd < 0) note_errno(errno);
  return fd;
}

// The open files that carry locks.  A fork waits while the list changes, so
// that a file is opened and listed, or unlisted and closed, wholly before
// or wholly after it: a child never has a descriptor of one that it does
// not close.
pthread_mutex_t listed_mutex = PTHREAD_MUTEX_INITIALIZER;
fio_file* listed_first = nullptr;

void fork_prepare() { pthread_mutex_lock(&listed_mutex); }
void fork_parent() { pthread_mutex_unlock(&listed_mutex); }
// Closing gives a lock back only with the open's last descriptor, which the
// parent keeps; the child's handles fail every use from now on.
void fork_child() {
  for (fio_file* f = listed_first; f; f = f->next_listed) {
    ::close(f->fd);
    f->fd = -1;
  }
  pthread_mutex_unlock(&listed_mutex);
}

void listed_lock() {
  static const bool hooked = ::pthread_atfork(fork_prepare, fork_parent, fork_child) == 0;
  (void)hooked;
  pthread_mutex_lock(&listed_mutex);
}

// Opens a descriptor for f through open (a function returning it, or -1
// with errno) and lists f.
template <class Open>
int open_listed(fio_file* f, const Open& open) {
  listed_lock();
  const int fd = open();
  const int e = errno;
  if (fd >= 0) {
    f->fd = fd;
    f->listed = true;
    f->prev_listed = nullptr;
    f->next_listed = listed_first;
    if (listed_first) listed_first->prev_listed = f;
    listed_first = f;
  }
  pthread_mutex_unlock(&listed_mutex);
  errno = e;
  return fd;
}

// Closes f's descriptor, unlisting it first when it is listed: 0, or -1
// with errno.
int close_fd(fio_file* f) {
  if (!f->listed) return ::close(f->fd);
  pthread_mutex_lock(&listed_mutex);
  (f->prev_listed ? f->prev_listed->next_listed : listed_first) = f->next_listed;
  if (f->next_listed) f->next_listed->prev_listed = f->prev_listed;
  f->listed = false;
  const int rc = f->fd >= 0 ? ::close(f->fd) : 0;
  const int e = errno;
  pthread_mutex_unlock(&listed_mutex);
  errno = e;
  return rc;
}

// Gives back every lock taken through f, so that none outlives its close
// in a process that shares the open (a child started by a bare clone).
void unlock_all(fio_file* f);

}  // namespace

int fio_ptype(const char* path) {
  if (!path || !path[0]) return FIO_PATH_UNUSABLE;
  if (is_sep(path[0])) return FIO_PATH_ROOTED;
  if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
    return FIO_PATH_ROOTED;
  for (const char* p = path; *p; ++p)
    if (is_sep(*p)) return FIO_PATH_RELATIVE;
  if (std::strcmp(path, ".") == 0 || std::strcmp(path, "..") == 0) return FIO_PATH_RELATIVE;
  return FIO_PATH_BARE;
}

int fio_open_read_fd(const char* path) {
  return open_at(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int fio_open(const char* path, int mode, fio_file** out) {
  if (out) *out = nullptr;
  last_error = 0;
  if (!out || !path || !path[0]) return FIO_BAD_ARGUMENT;
  bool rd = mode & FIO_MODE_READ, wr = mode & FIO_MODE_WRITE, cr = mode & FIO_MODE_CREATE;
  if (!rd && !wr && !cr) return FIO_BAD_ARGUMENT;
  // Non-blocking until the file is known to be a regular one: a FIFO or a
  // device named in a knowledge base must not hang the open.
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (wr || cr)
    flags |= rd ? O_RDWR : O_WRONLY;
  else
    flags |= O_RDONLY;
  if (cr) {
    flags |= O_CREAT;
    if (!(mode & FIO_MODE_SHARED_CREATE)) flags |= O_EXCL;
  }
  fio_file* f = new (std::nothrow) fio_file();
  if (!f) return FIO_NO_MEMORY;
  const auto open_it = [&] { return open_at(AT_FDCWD, path, flags, 0666); };
  const int fd = mode & FIO_MODE_LOCKS ? open_listed(f, open_it) : open_it();
  if (fd < 0) {
    int st = status_from_errno(errno, FIO_OPEN_FAILED);
    delete f;
    return st;
  }
  f->fd = fd;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    bool folder = S_ISDIR(sb.st_mode);
    close_fd(f);
    delete f;
    return folder ? FIO_IS_FOLDER : FIO_OPEN_FAILED;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  *out = f;
  return FIO_OK;
}

int fio_close(fio_file* f) {
  if (!f) return 0;
  bool ok = settle(f) && !f->failed;
  unlock_all(f);
  if (close_fd(f) != 0 && errno != EINTR) {
    note_failure(f, errno);
    ok = false;
  }
  delete f;
  return ok ? 0 : FIO_WRITE_FAILED;
}

int fio_gets(fio_file* f, char* buf, size_t size) {
  if (!f || !buf || size < 2) return -1;
  size_t n = 0;
  bool error = false;
  while (n + 1 < size) {
    if (!fill(f, error)) break;
    char c = f->buf[f->pos++];
    buf[n++] = c;
    if (c == '\n') break;
  }
  buf[n] = 0;
  if (error) return -1;
  return static_cast<int>(n);
}

long fio_getb(fio_file* f, void* buf, size_t size) {
  if (!f || (!buf && size)) return -1;
  char* out = static_cast<char*>(buf);
  size_t n = 0;
  bool error = false;
  // A request of a buffer or more, once the buffer is drained, is read
  // straight into the caller's memory up to its end.
  bool direct = false;
  while (n < size) {
    if (direct || (size - n >= fio_file::BUF && (f->state != fio_file::READING || f->pos == f->len))) {
      direct = true;
      if (f->state != fio_file::READING) {
        if (!settle(f)) {
          error = true;
          break;
        }
        f->state = fio_file::READING;
        f->pos = f->len = 0;
      }
      ssize_t r = ::read(f->fd, out + n, size - n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) error = true;
      if (r <= 0) break;
      n += static_cast<size_t>(r);
      continue;
    }
    if (!fill(f, error)) break;
    size_t take = std::min(size - n, f->len - f->pos);
    std::memcpy(out + n, f->buf + f->pos, take);
    f->pos += take;
    n += take;
  }
  if (error) return -1;
  return static_cast<long>(n);
}

long fio_putb(fio_file* f, const void* buf, size_t count) {
  if (!f || (!buf && count) || f->failed) return -1;
  if (f->state != fio_file::WRITING) {
    if (!settle(f)) return -1;
    f->state = fio_file::WRITING;
    f->pos = 0;
  }
  const char* p = static_cast<const char*>(buf);
  if (count >= fio_file::BUF) {
    if (!settle(f)) {
      f->failed = true;
      return -1;
    }
    if (!write_all(f->fd, p, count)) {
      note_failure(f, errno);
      f->failed = true;
      return -1;
    }
    return static_cast<long>(count);
  }
  if (f->pos + count > fio_file::BUF) {
    if (!settle(f)) return -1;
    f->state = fio_file::WRITING;
  }
  if (f->cap < fio_file::BUF) {
    char* grown = static_cast<char*>(std::realloc(f->buf, fio_file::BUF));
    if (!grown) {
      f->failed = true;
      return -1;
    }
    f->buf = grown;
    f->cap = fio_file::BUF;
  }
  std::memcpy(f->buf + f->pos, p, count);
  f->pos += count;
  return static_cast<long>(count);
}

long fio_puts(fio_file* f, const char* text) {
  if (!text) return -1;
  return fio_putb(f, text, std::strlen(text));
}

int fio_flush(fio_file* f) {
  if (!f) return -1;
  if (!settle(f) || f->failed) return -1;
  if (::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
    note_failure(f, errno);
    return -1;
  }
  return 0;
}

int fio_failure_cause(const fio_file* f) { return f ? f->cause : FIO_CAUSE_NONE; }

long long fio_tell(fio_file* f) {
  if (!f) return -1;
  off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0) return -1;
  if (f->state == fio_file::WRITING) return cur + static_cast<off_t>(f->pos);
  if (f->state == fio_file::READING) return cur - static_cast<off_t>(f->len - f->pos);
  return cur;
}

int fio_trunc(fio_file* f) {
  if (!f || !settle(f)) return -1;
  off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0) return -1;
  return ::ftruncate(f->fd, cur) == 0 ? 0 : -1;
}

int fio_stat(const char* path, int) {
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  struct stat sb;
  if (::stat(path, &sb) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  if (S_ISDIR(sb.st_mode)) return FIO_IS_FOLDER;
  return S_ISREG(sb.st_mode) ? FIO_OK : FIO_OPEN_FAILED;
}

int fio_stat_folder(const char* path) {
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  struct stat sb;
  if (::stat(path, &sb) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  return S_ISDIR(sb.st_mode) ? FIO_OK : FIO_BAD_FOLDER;
}

int fio_unlink(const char* path) {
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  return ::unlink(path) == 0 ? FIO_OK : status_from_errno(errno, FIO_OPEN_FAILED);
}

int fio_link(const char* from, const char* to) {
  if (!from || !to || !from[0] || !to[0]) return FIO_BAD_ARGUMENT;
  return ::link(from, to) == 0 ? FIO_OK : status_from_errno(errno, FIO_WRITE_FAILED);
}

int fio_resolve_link(const std::string& path, std::string& out) {
  out = path;
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return FIO_OK;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return FIO_NOT_FOUND;
  out = real;
  std::free(real);
  return FIO_OK;
}

int fio_rename(const char* from, const char* to) {
  if (!from || !to || !from[0] || !to[0]) return FIO_BAD_ARGUMENT;
  return ::rename(from, to) == 0 ? FIO_OK : status_from_errno(errno, FIO_WRITE_FAILED);
}

int fio_rename_new(const char* from, const char* to) {
  if (!from || !to || !from[0] || !to[0]) return FIO_BAD_ARGUMENT;
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return FIO_OK;
  if (errno != EINVAL && errno != ENOSYS) return status_from_errno(errno, FIO_WRITE_FAILED);
#endif
  // A file system without that: a second name, which never replaces one;
  // without those either, a look first.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return FIO_OK;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return status_from_errno(errno, FIO_WRITE_FAILED);
  struct stat sb;
  if (::lstat(to, &sb) == 0) return FIO_EXISTS;
  return ::rename(from, to) == 0 ? FIO_OK : status_from_errno(errno, FIO_WRITE_FAILED);
}

long fio_read_at(fio_file* f, void* buf, size_t size, long long offset) {
  if (!f || (!buf && size) || offset < 0) return -1;
  size_t n = 0;
  while (n < size) {
    ssize_t r = ::pread(f->fd, static_cast<char*>(buf) + n, size - n, static_cast<off_t>(offset + n));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    n += static_cast<size_t>(r);
  }
  return static_cast<long>(n);
}

long long fio_fsize(fio_file* f) {
  struct stat sb;
  if (!f || ::fstat(f->fd, &sb) != 0) return -1;
  return static_cast<long long>(sb.st_size);
}

long long fio_size(const char* path) {
  struct stat sb;
  if (!path || ::stat(path, &sb) != 0 || S_ISDIR(sb.st_mode)) return -1;
  return static_cast<long long>(sb.st_size);
}

int fio_chmod(fio_file* f, int mode_bits) {
  if (!f) return -1;
  return ::fchmod(f->fd, static_cast<mode_t>(mode_bits)) == 0 ? 0 : -1;
}

int fio_owner_of(const char* path, fio_owner& out) {
  out = fio_owner{};
  struct stat sb;
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  if (::stat(path, &sb) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  out.uid = static_cast<unsigned long>(sb.st_uid);
  out.gid = static_cast<unsigned long>(sb.st_gid);
  out.mode = static_cast<int>(sb.st_mode & 07777);
  return FIO_OK;
}

int fio_chgrp(fio_file* f, unsigned long gid) {
  if (!f) return -1;
  return ::fchown(f->fd, static_cast<uid_t>(-1), static_cast<gid_t>(gid)) == 0 ? 0 : -1;
}

int fio_chown(fio_file* f, unsigned long uid, unsigned long gid) {
  if (!f) return -1;
  return ::fchown(f->fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0 ? 0 : -1;
}

namespace {

constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";

// The value of the attribute name of the file at path (links followed):
// true and its bytes, or false when it has none or it cannot be read.
bool xattr_of(const char* path, const char* name, std::vector<char>& out) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::getxattr(path, name, nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    const ssize_t got = ::getxattr(path, name, out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // grown meanwhile: asked again
  }
  return false;
}

}  // namespace

int fio_xattrs_copy(const char* path, fio_file* f) {
  if (!path || !f || f->fd < 0) return -1;
  try {
    std::vector<char> names, value;
    ssize_t listed = -1;
    for (int attempt = 0; attempt < 4 && listed < 0; ++attempt) {
      const ssize_t size = ::listxattr(path, nullptr, 0);
      if (size <= 0) break;
      names.resize(static_cast<size_t>(size));
      listed = ::listxattr(path, names.data(), names.size());
      if (listed < 0 && errno != ERANGE) break;
    }
    // Those this process may not set (another's security label, say) are
    // left as the new file has them.
    for (ssize_t at = 0; at < listed;) {
      const char* name = names.data() + at;
      at += static_cast<ssize_t>(std::strlen(name)) + 1;
      if (std::strcmp(name, ACCESS_ACL) == 0 || std::strcmp(name, DEFAULT_ACL) == 0) continue;
      if (xattr_of(path, name, value)) (void)!::fsetxattr(f->fd, name, value.data(), value.size(), 0);
    }
    // The access ACL last: it sets the permission bits as the old file has
    // them.  One that cannot be given would leave the new file open to
    // those the old one kept out.
    if (!xattr_of(path, ACCESS_ACL, value)) return 0;
    return ::fsetxattr(f->fd, ACCESS_ACL, value.data(), value.size(), 0) == 0 ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

namespace {
[[maybe_unused]] std::string text_of(const char* answer, const char*) { return answer ? answer : ""; }
[[maybe_unused]] std::string text_of(int answer, const char* buf) { return answer == 0 ? buf : ""; }
}  // namespace

std::string fio_last_error_text(bool* denied) {
  if (denied) *denied = last_error == EACCES || last_error == EPERM;
  return fio_error_text(last_error);
}

std::string fio_error_text(int e) {
  if (e == 0) return "";
  char buf[256] = {0};
  // Either form of strerror_r: the GNU one may answer with its own text.
  const auto answer = ::strerror_r(e, buf, sizeof buf);
  std::string text = text_of(answer, buf);
  // The limits behind the bare texts, which a user can act on.
  struct rlimit files;
  if (e == EMFILE && ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    text += ": this process has no descriptor free (its limit, RLIMIT_NOFILE, is " +
            std::to_string(static_cast<unsigned long long>(files.rlim_cur)) + ")";
  else if (e == ENFILE)
    text += ": the system has no descriptor free";
  else if (e == ENAMETOOLONG)
    text += ": the system opens paths of at most " + std::to_string(PATH_MAX - 1) + " bytes (PATH_MAX, " +
            std::to_string(PATH_MAX) + " with its terminator) and names of at most " + std::to_string(NAME_MAX);
  return text;
}

int fio_last_errno() { return last_error; }

void fio_last_error_clear() { last_error = 0; }

unsigned long fio_descriptor_shortages() { return descriptor_shortages; }

int fio_folder_searchable(const char* path) {
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  return ::faccessat(AT_FDCWD, path, X_OK, AT_EACCESS) == 0 ? FIO_OK : status_from_errno(errno, FIO_DENIED);
}

int fio_folder_attributes(const char* folder) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  const int fd = open_at(AT_FDCWD, folder && folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  if (!got) return 0;
  return (flags & FS_APPEND_FL ? FIO_ATTR_APPEND_ONLY : 0) | (flags & FS_IMMUTABLE_FL ? FIO_ATTR_IMMUTABLE : 0);
#else
  (void)folder;
  return 0;
#endif
}

int fio_sync_folder(const char* folder) {
  int fd = open_at(AT_FDCWD, folder && folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = ::fsync(fd);
  if (rc != 0 && errno != EINVAL) note_errno(errno);
  ::close(fd);
  return rc == 0 || errno == EINVAL ? 0 : -1;
}

int fio_lstat(const char* path) {
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  struct stat sb;
  if (::lstat(path, &sb) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  if (S_ISDIR(sb.st_mode)) return FIO_IS_FOLDER;
  return S_ISREG(sb.st_mode) ? FIO_OK : FIO_OPEN_FAILED;
}

int fio_real_path(const std::string& path, std::string& out) {
  out.clear();
  if (path.empty()) return FIO_BAD_ARGUMENT;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return status_from_errno(errno, FIO_NOT_FOUND);
  try {
    out = real;
  } catch (const std::bad_alloc&) {
    std::free(real);
    return FIO_NO_MEMORY;
  }
  std::free(real);
  return FIO_OK;
}

struct fio_folder {
  int fd = -1;
  fio_folder_id id;
};

int fio_folder_open(const char* path, fio_folder** out) {
  *out = nullptr;
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  const int fd = open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno, FIO_NOT_FOUND);
  struct stat sb;
  fio_folder* f = ::fstat(fd, &sb) == 0 ? new (std::nothrow) fio_folder() : nullptr;
  if (!f) {
    ::close(fd);
    return FIO_NO_MEMORY;
  }
  f->fd = fd;
  f->id.device = static_cast<unsigned long long>(sb.st_dev);
  f->id.inode = static_cast<unsigned long long>(sb.st_ino);
  *out = f;
  return FIO_OK;
}

void fio_folder_close(fio_folder* f) {
  if (!f) return;
  ::close(f->fd);
  delete f;
}

fio_folder_id fio_folder_identity(const fio_folder* f) { return f ? f->id : fio_folder_id{}; }

int fio_folder_identity_of(const char* path, fio_folder_id& out) {
  out = fio_folder_id{};
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  struct stat sb;
  if (::stat(path, &sb) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  if (!S_ISDIR(sb.st_mode)) return FIO_BAD_FOLDER;
  out.device = static_cast<unsigned long long>(sb.st_dev);
  out.inode = static_cast<unsigned long long>(sb.st_ino);
  return FIO_OK;
}

bool fio_folder_has(const fio_folder* f, const char* name) {
  struct stat sb;
  return f && name && ::fstatat(f->fd, name, &sb, AT_SYMLINK_NOFOLLOW) == 0;
}

int fio_folder_entry_id(const fio_folder* f, const char* name, fio_entry_id& out) {
  out = fio_entry_id{};
  if (!f || !name || !name[0]) return FIO_BAD_ARGUMENT;
  struct stat sb;
  if (::fstatat(f->fd, name, &sb, 0) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  out.inode = static_cast<unsigned long long>(sb.st_ino);
  out.size = static_cast<long long>(sb.st_size);
  out.modified_ns = static_cast<long long>(sb.st_mtim.tv_sec) * 1000000000LL + sb.st_mtim.tv_nsec;
  return FIO_OK;
}

namespace {

// Whether a folder (open as fd, else at path) has a default ACL.
bool has_default_acl(int fd, const char* path) {
  return (fd >= 0 ? ::fgetxattr(fd, DEFAULT_ACL, nullptr, 0) : ::getxattr(path, DEFAULT_ACL, nullptr, 0)) > 0;
}

// The permission bits of a folder's lock file: read and write for the
// classes of users that may write the folder, none for anyone else.
mode_t lock_file_bits(const struct stat& folder) {
  mode_t bits = 0600;
  if (folder.st_mode & S_IWGRP) bits |= 0060;
  if (folder.st_mode & S_IWOTH) bits |= 0006;
  return bits;
}

// A second name (a snapshot of the folder by hard links, say) shares the
// file, and its locks, with another folder: not as it should be either.  In
// a folder with a default ACL (folder_fd, else folder_path), the group
// entries the ACL gave the file say who may open it, not its group.
bool lock_file_as_it_should_be(const struct stat& file, const struct stat& folder, int folder_fd,
                               const char* folder_path) {
  return (file.st_mode & 07777) == lock_file_bits(folder) && file.st_nlink == 1 &&
         (!(folder.st_mode & S_IWGRP) || file.st_gid == folder.st_gid || has_default_acl(folder_fd, folder_path));
}

// A lock file this process just made: the folder's owner and group (made by
// the superuser) or group, and its bits; where it could not take the
// folder's group, its group class gets nothing (that group is not the one
// that may write the folder), unless the folder has a default ACL: the
// group bits are then the mask of the group entries that ACL gave the
// file, which a chmod without them would take away from every member.
void lock_file_set(int fd, const struct stat& folder, bool acl) {
  struct stat sb;
  if (::fstat(fd, &sb) != 0) return;
  if (::geteuid() == 0)
    (void)!::fchown(fd, folder.st_uid, folder.st_gid);
  else if (sb.st_gid != folder.st_gid)
    (void)!::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
  mode_t bits = lock_file_bits(folder);
  if (!acl && (::fstat(fd, &sb) != 0 || sb.st_gid != folder.st_gid)) bits &= ~static_cast<mode_t>(0070);
  (void)!::fchmod(fd, bits);
}

int lock_file_open_status(int e) {
  if (e == ELOOP || e == ENXIO || e == EISDIR) return FIO_OPEN_FAILED;
  if (e == EROFS || e == EACCES || e == EPERM) return FIO_DENIED;
  return status_from_errno(e, FIO_OPEN_FAILED);
}

// A lock file open as fd for f: a plain file, made blocking.  FIO_OK, or
// FIO_OPEN_FAILED (f then closed).
int lock_file_check(fio_file* f, struct stat& sb) {
  if (::fstat(f->fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    close_fd(f);
    return FIO_OPEN_FAILED;
  }
  const int fl = ::fcntl(f->fd, F_GETFL);
  if (fl >= 0) ::fcntl(f->fd, F_SETFL, fl & ~O_NONBLOCK);
  return FIO_OK;
}

// Non-blocking, so that a FIFO planted under the name cannot hang the open.
constexpr int LOCK_FILE_FLAGS = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

std::atomic<unsigned> lock_file_counter{0};

}  // namespace

int fio_folder_lock_file(fio_folder* f, const char* name, bool make, fio_file** out, bool* as_it_should_be) {
  *out = nullptr;
  if (as_it_should_be) *as_it_should_be = true;
  if (!f || !name || !name[0]) return FIO_BAD_ARGUMENT;
  struct stat folder_sb;
  if (::fstat(f->fd, &folder_sb) != 0) return FIO_OPEN_FAILED;
  fio_file* file = new (std::nothrow) fio_file();
  if (!file) return FIO_NO_MEMORY;
  bool made = false;
  int fd;
  for (;;) {
    fd = open_listed(file, [&] { return open_at(f->fd, name, LOCK_FILE_FLAGS); });
    if (fd >= 0 || errno != ENOENT || !make) break;
    // An exclusive create never follows a link either.
    fd = open_listed(file, [&] { return open_at(f->fd, name, LOCK_FILE_FLAGS | O_CREAT | O_EXCL, 0600); });
    if (fd >= 0) {
      made = true;
      break;
    }
    if (errno != EEXIST) break;  // made by another process meanwhile: open that one
  }
  if (fd < 0) {
    const int e = errno;
    delete file;
    return lock_file_open_status(e);
  }
  struct stat sb;
  if (lock_file_check(file, sb) != FIO_OK) {
    delete file;
    return FIO_OPEN_FAILED;
  }
  if (made)
    lock_file_set(fd, folder_sb, has_default_acl(f->fd, nullptr));
  else if (as_it_should_be)
    *as_it_should_be = lock_file_as_it_should_be(sb, folder_sb, f->fd, nullptr);
  *out = file;
  return FIO_OK;
}

int fio_lock_file_look(const char* path, fio_file** out, bool* as_it_should_be) {
  *out = nullptr;
  if (as_it_should_be) *as_it_should_be = true;
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  struct stat entry;
  if (::lstat(path, &entry) != 0) return status_from_errno(errno, FIO_NOT_FOUND);
  if (S_ISDIR(entry.st_mode)) return FIO_IS_FOLDER;
  if (!S_ISREG(entry.st_mode)) return FIO_OPEN_FAILED;
  fio_file* file = new (std::nothrow) fio_file();
  if (!file) return FIO_NO_MEMORY;
  const int fd = open_listed(file, [&] {
    return open_at(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  });
  if (fd < 0) {
    const int e = errno;
    delete file;
    return e == ELOOP ? FIO_OPEN_FAILED : e == EACCES || e == EPERM ? FIO_DENIED : status_from_errno(e, FIO_OPEN_FAILED);
  }
  struct stat sb;
  if (lock_file_check(file, sb) != FIO_OK) {
    delete file;
    return FIO_OPEN_FAILED;
  }
  std::string folder, name;
  fio_split(path, folder, name);
  struct stat folder_sb;
  const char* in = folder.empty() ? "." : folder.c_str();
  if (as_it_should_be && ::stat(in, &folder_sb) == 0)
    *as_it_should_be = lock_file_as_it_should_be(sb, folder_sb, -1, in);
  *out = file;
  return FIO_OK;
}

namespace {

// A lock file in the making: a new file under a temporary name beside name
// in the folder, held (flock) from its making on, so that a sweep of ended
// writers takes it only once its maker is gone.  Its descriptor, kept in
// file; or -1 with errno set (ENOMEM where the name could not be made).
int lock_file_temp_make(fio_folder* f, const char* name, fio_file* file, std::string& temp) {
  int fd = -1;
  try {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = "." + std::string(name) + "." + std::to_string(::getpid()) + "." +
             std::to_string(lock_file_counter++) + ".tmp";
      fd = open_listed(file, [&] {
        return open_at(f->fd, temp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, 0600);
      });
      if (fd < 0 && errno != EEXIST) break;
      // Held while it has that name (a sweep that took it first: another).
      if (fd >= 0 && (flock_try(fd, LOCK_EX) == FIO_EXISTS || !fio_folder_entry_is(f, temp.c_str(), file))) {
        close_fd(file);
        fd = -1;
        errno = EEXIST;
      }
    }
  } catch (const std::bad_alloc&) {
    if (fd >= 0) {
      close_fd(file);
      ::unlinkat(f->fd, temp.c_str(), 0);
    }
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

}  // namespace

int fio_folder_lock_file_replace(fio_folder* f, const char* name, fio_file** out) {
  *out = nullptr;
  if (!f || !name || !name[0]) return FIO_BAD_ARGUMENT;
  struct stat folder_sb;
  if (::fstat(f->fd, &folder_sb) != 0) return FIO_OPEN_FAILED;
  if (::faccessat(f->fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return FIO_DENIED;
  fio_file* file = new (std::nothrow) fio_file();
  if (!file) return FIO_NO_MEMORY;
  // Under a temporary name that the sweep of ended writers removes.
  std::string temp;
  const int fd = lock_file_temp_make(f, name, file, temp);
  if (fd < 0) {
    const int e = errno;
    delete file;
    return e == ENOMEM ? FIO_NO_MEMORY : lock_file_open_status(e);
  }
  lock_file_set(fd, folder_sb, has_default_acl(f->fd, nullptr));
  struct stat sb;
  int st = ::fstat(fd, &sb) == 0 && lock_file_as_it_should_be(sb, folder_sb, f->fd, nullptr) ? FIO_OK : FIO_DENIED;
  if (st == FIO_OK && ::renameat(f->fd, temp.c_str(), f->fd, name) != 0) st = lock_file_open_status(errno);
  if (st != FIO_OK) {
    ::unlinkat(f->fd, temp.c_str(), 0);
    close_fd(file);
    delete file;
    return st;
  }
  // Its holders take its locks from here.
  ::flock(fd, LOCK_UN);
  *out = file;
  return FIO_OK;
}

int fio_lock_file_create(const char* path, fio_file** out) {
  *out = nullptr;
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  std::string folder, name;
  try {
    fio_split(path, folder, name);
  } catch (const std::bad_alloc&) {
    return FIO_NO_MEMORY;
  }
  fio_folder* in = nullptr;
  if (int st = fio_folder_open(folder.empty() ? "." : folder.c_str(), &in)) return st;
  struct stat folder_sb;
  fio_file* file = ::fstat(in->fd, &folder_sb) == 0 ? new (std::nothrow) fio_file() : nullptr;
  if (!file) {
    fio_folder_close(in);
    return FIO_NO_MEMORY;
  }
  // Under a temporary name that the sweep of ended writers removes, held
  // from its making on.
  std::string temp;
  const int fd = lock_file_temp_make(in, name.c_str(), file, temp);
  int st = FIO_OK;
  if (fd < 0) {
    st = errno == ENOMEM ? FIO_NO_MEMORY : status_from_errno(errno, FIO_OPEN_FAILED);
    delete file;
    fio_folder_close(in);
    return st;
  }
  file->flocked = true;
  lock_file_set(fd, folder_sb, has_default_acl(in->fd, nullptr));
  struct flock mark;
  std::memset(&mark, 0, sizeof mark);
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  mark.l_len = 1;
#if defined(F_OFD_SETLK)
  file->byte_locked = ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
#endif
  // Given its name only where none is: whoever finds it there finds it
  // as it should be, held and marked.
  const std::string to = fio_join(folder, name);
  const std::string from = fio_join(folder, temp);
  st = fio_rename_new(from.c_str(), to.c_str());
  fio_folder_close(in);
  if (st != FIO_OK) {
    ::unlink(from.c_str());
    unlock_all(file);
    close_fd(file);
    delete file;
    return st;
  }
  *out = file;
  return FIO_OK;
}

int fio_lock_file_open(const char* path, fio_file** out) {
  *out = nullptr;
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  fio_file* file = new (std::nothrow) fio_file();
  if (!file) return FIO_NO_MEMORY;
  const int fd = open_listed(file, [&] { return open_at(AT_FDCWD, path, LOCK_FILE_FLAGS); });
  if (fd < 0) {
    const int e = errno;
    delete file;
    return lock_file_open_status(e);
  }
  struct stat sb, folder_sb;
  if (lock_file_check(file, sb) != FIO_OK) {
    delete file;
    return FIO_OPEN_FAILED;
  }
  std::string folder, name;
  fio_split(path, folder, name);
  const char* in = folder.empty() ? "." : folder.c_str();
  if (::stat(in, &folder_sb) != 0 || !lock_file_as_it_should_be(sb, folder_sb, -1, in)) {
    close_fd(file);
    delete file;
    return FIO_OPEN_FAILED;
  }
  *out = file;
  return FIO_OK;
}

bool fio_folder_entry_is(const fio_folder* f, const char* name, const fio_file* file) {
  struct stat entry, opened;
  return f && name && file && ::fstatat(f->fd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(file->fd, &opened) == 0 && entry.st_dev == opened.st_dev && entry.st_ino == opened.st_ino;
}

void fio_folder_lock_file_facts(const fio_folder* f, const char* name, fio_lock_file_facts& out) {
  out = fio_lock_file_facts{};
  out.user = static_cast<long>(::geteuid());
  struct stat folder_sb, sb;
  if (!f || !name || ::fstat(f->fd, &folder_sb) != 0) return;
  out.folder_group = static_cast<long>(folder_sb.st_gid);
  out.folder_mode = static_cast<int>(folder_sb.st_mode & 07777);
  out.may_write_folder = ::faccessat(f->fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
  out.read_only = !out.may_write_folder && errno == EROFS;
  if (::fstatat(f->fd, name, &sb, AT_SYMLINK_NOFOLLOW) == 0) {
    out.exists = true;
    out.owner = static_cast<long>(sb.st_uid);
    out.group = static_cast<long>(sb.st_gid);
    out.mode = static_cast<int>(sb.st_mode & 07777);
    out.kind = S_ISREG(sb.st_mode) ? FIO_ENTRY_FILE : S_ISDIR(sb.st_mode) ? FIO_ENTRY_FOLDER
               : S_ISLNK(sb.st_mode) ? FIO_ENTRY_LINK : FIO_ENTRY_OTHER;
  }
  out.in_folder_group = ::getegid() == folder_sb.st_gid || ::geteuid() == 0;
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  for (int i = 0; i < n && !out.in_folder_group; ++i) out.in_folder_group = groups[i] == folder_sb.st_gid;
}

namespace {

#if defined(F_OFD_SETLK)
constexpr int SET_LOCK = F_OFD_SETLK, GET_LOCK = F_OFD_GETLK;
#else
// Without locks held by the open, those of the process: two opens of one
// process then share them.
constexpr int SET_LOCK = F_SETLK, GET_LOCK = F_GETLK;
#endif

short lock_type(int kind) {
  return kind == FIO_LOCK_EXCLUSIVE ? F_WRLCK : kind == FIO_LOCK_SHARED ? F_RDLCK : F_UNLCK;
}

struct flock one_byte(long long at, int kind) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = lock_type(kind);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(at);
  fl.l_len = 1;
  return fl;
}

}  // namespace

void fio_lock_file_holder_set(fio_file* f, bool held) {
  if (!f || f->fd < 0) return;
  if (!held) {
    (void)!::ftruncate(f->fd, 0);
    return;
  }
  const std::string id = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::pwrite(f->fd, id.data(), id.size(), 0) == static_cast<ssize_t>(id.size()))
    (void)!::ftruncate(f->fd, static_cast<off_t>(id.size()));
}

long fio_lock_file_holder(fio_file* f) {
  char buf[24] = {0};
  if (!f || f->fd < 0) return 0;
  const ssize_t n = ::pread(f->fd, buf, sizeof buf - 1, 0);
  if (n <= 1 || buf[n - 1] != '\n') return 0;
  long pid = 0;
  for (ssize_t i = 0; i + 1 < n; ++i) {
    if (buf[i] < '0' || buf[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (buf[i] - '0');
  }
  return pid;
}

bool fio_process_stopped(long pid) {
  if (pid <= 0) return false;
  const int fd = open_at(AT_FDCWD, ("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512] = {0};
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  // "<pid> (<name>) <state> ...": the name may hold ") ".
  const char* end = n > 0 ? std::strrchr(buf, ')') : nullptr;
  return end && end[1] == ' ' && (end[2] == 'T' || end[2] == 't');
}

int fio_byte_lock_try(fio_file* f, long long at, int kind) {
  if (!f || at < 0) return FIO_BAD_ARGUMENT;
  struct flock fl = one_byte(at, kind);
  int rc;
  do {
    rc = ::fcntl(f->fd, SET_LOCK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    f->byte_locked = f->byte_locked || kind != FIO_LOCK_NONE;
    return FIO_OK;
  }
  return errno == EAGAIN || errno == EACCES ? FIO_EXISTS : FIO_OPEN_FAILED;
}

int fio_byte_lock_holder(fio_file* f, long long at, int kind) {
  if (!f || at < 0 || kind == FIO_LOCK_NONE) return FIO_LOCK_NONE;
  struct flock fl = one_byte(at, kind);
  if (::fcntl(f->fd, GET_LOCK, &fl) != 0) return FIO_LOCK_NONE;
  return fl.l_type == F_WRLCK ? FIO_LOCK_EXCLUSIVE : fl.l_type == F_RDLCK ? FIO_LOCK_SHARED : FIO_LOCK_NONE;
}

int fio_lock_try(fio_file* f) {
  if (!f) return FIO_BAD_ARGUMENT;
  const int rc = flock_try(f->fd, LOCK_EX);
  f->flocked = f->flocked || rc == FIO_OK;
  return rc;
}

namespace {

void unlock_all(fio_file* f) {
  if (f->fd < 0) return;  // closed at a fork: the locks are the parent's
  if (f->byte_locked) {
    struct flock whole;
    std::memset(&whole, 0, sizeof whole);
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;  // from 0 to the end, however far
    while (::fcntl(f->fd, SET_LOCK, &whole) != 0 && errno == EINTR) {
    }
  }
  if (f->flocked)
    while (::flock(f->fd, LOCK_UN) != 0 && errno == EINTR) {
    }
  f->byte_locked = f->flocked = false;
}

}  // namespace

bool fio_is_at(fio_file* f, const char* path) {
  struct stat open_sb, path_sb;
  if (!f || !path || ::fstat(f->fd, &open_sb) != 0 || ::stat(path, &path_sb) != 0) return false;
  return open_sb.st_dev == path_sb.st_dev && open_sb.st_ino == path_sb.st_ino;
}

int fio_unlink_open(fio_file* f) {
  if (!f || f->fd < 0) return FIO_BAD_ARGUMENT;
#if defined(__linux__)
  // The kernel's name of the open file: where it lies now, however the
  // path it was opened at leads today.
  try {
    const std::string link = "/proc/self/fd/" + std::to_string(f->fd);
    std::vector<char> buf(1 << 15);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size() || buf[0] != '/') return FIO_NOT_FOUND;
    const std::string path(buf.data(), static_cast<size_t>(n));
    struct stat entry, opened;
    if (::lstat(path.c_str(), &entry) != 0 || ::fstat(f->fd, &opened) != 0 || entry.st_dev != opened.st_dev ||
        entry.st_ino != opened.st_ino)
      return FIO_NOT_FOUND;
    return ::unlink(path.c_str()) == 0 ? FIO_OK : status_from_errno(errno, FIO_OPEN_FAILED);
  } catch (const std::bad_alloc&) {
    return FIO_NO_MEMORY;
  }
#else
  return FIO_OPEN_FAILED;
#endif
}

bool fio_process_gone(long pid) {
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace {

// Whether the entry at path (a link not followed) is the open file fd.
bool entry_is(int fd, const char* path) {
  struct stat entry, opened;
  return ::lstat(path, &entry) == 0 && ::fstat(fd, &opened) == 0 && entry.st_dev == opened.st_dev &&
         entry.st_ino == opened.st_ino;
}

}  // namespace

int fio_temp_claim(fio_file* f, const char* path) {
  if (!f || !path || !path[0]) return FIO_BAD_ARGUMENT;
  const int held = flock_try(f->fd, LOCK_EX);
  if (held == FIO_EXISTS) return FIO_EXISTS;
  f->flocked = f->flocked || held == FIO_OK;
  return entry_is(f->fd, path) ? FIO_OK : FIO_EXISTS;
}

void fio_temp_release(fio_file* f) {
  if (f && f->fd >= 0) ::flock(f->fd, LOCK_UN);
  if (f) f->flocked = false;
}

int fio_temp_take(const char* path, fio_file** out) {
  *out = nullptr;
  if (!path || !path[0]) return FIO_BAD_ARGUMENT;
  fio_file* f = new (std::nothrow) fio_file();
  if (!f) return FIO_NO_MEMORY;
  f->fd = open_at(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f->fd < 0) {
    const int e = errno;
    delete f;
    return e == ELOOP ? FIO_OPEN_FAILED : status_from_errno(e, FIO_OPEN_FAILED);
  }
  struct stat sb;
  int st = ::fstat(f->fd, &sb) == 0 && S_ISREG(sb.st_mode) ? FIO_OK : FIO_OPEN_FAILED;
  // Without such locks on its file system, what the caller knew decides.
  if (st == FIO_OK) {
    const int held = flock_try(f->fd, LOCK_EX);
    f->flocked = held == FIO_OK;
    if (held == FIO_EXISTS) st = FIO_EXISTS;
  }
  if (st == FIO_OK && !entry_is(f->fd, path)) st = FIO_NOT_FOUND;
  if (st != FIO_OK) {
    if (f->flocked) ::flock(f->fd, LOCK_UN);
    ::close(f->fd);
    delete f;
    return st;
  }
  *out = f;
  return FIO_OK;
}

int fio_temp_remove(fio_file* f, const char* path) {
  if (!f || !path || !path[0]) return FIO_BAD_ARGUMENT;
  if (!entry_is(f->fd, path)) return FIO_NOT_FOUND;
  return ::unlink(path) == 0 ? FIO_OK : status_from_errno(errno, FIO_OPEN_FAILED);
}

int fio_dup(fio_file* f, fio_file** out) {
  *out = nullptr;
  if (!f || f->fd < 0) return FIO_BAD_ARGUMENT;
  fio_file* d = new (std::nothrow) fio_file();
  if (!d) return FIO_NO_MEMORY;
  // Above the standard streams, as every descriptor of a file.
  const auto dup_it = [&] { return ::fcntl(f->fd, F_DUPFD_CLOEXEC, 3); };
  const int fd = f->listed ? open_listed(d, dup_it) : dup_it();
  if (fd < 0) {
    // Not through open_at: its shortage is noted here.
    const int st = status_from_errno(errno, FIO_OPEN_FAILED);
    delete d;
    return st;
  }
  d->fd = fd;
  // The locks are the second descriptor's to give back from now on: f is
  // closed first and must leave them to it.
  d->byte_locked = f->byte_locked;
  d->flocked = f->flocked;
  f->byte_locked = f->flocked = false;
  *out = d;
  return FIO_OK;
}

bool fio_sticky_keeps(const char* path, unsigned long* owner) {
  if (owner) *owner = 0;
  if (!path || !path[0]) return false;
  std::string folder, name;
  fio_split(path, folder, name);
  struct stat in, entry;
  if (::stat(folder.empty() ? "." : folder.c_str(), &in) != 0 || !(in.st_mode & S_ISVTX) ||
      ::lstat(path, &entry) != 0)
    return false;
  if (owner) *owner = static_cast<unsigned long>(entry.st_uid);
  const uid_t me = ::geteuid();
  return me != 0 && entry.st_uid != me && in.st_uid != me;
}

bool fio_default_acl(const char* folder) { return has_default_acl(-1, folder && folder[0] ? folder : "."); }

bool fio_folder_writable(const char* folder) {
  return ::faccessat(AT_FDCWD, folder && folder[0] ? folder : ".", W_OK | X_OK, AT_EACCESS) == 0;
}

long fio_process_id() { return static_cast<long>(::getpid()); }

int fio_on_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
  return ::pthread_atfork(prepare, parent, child) == 0 ? 0 : -1;
}

void fio_sleep_ms(int ms) {
  struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void fio_split(const std::string& path, std::string& folder, std::string& name) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    folder.clear();
    name = path;
    return;
  }
  folder = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
  name = path.substr(cut + 1);
}

std::string fio_join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string out = folder;
  if (!is_sep(out.back())) out += '/';
  out += name;
  return out;
}

int fio_list_folder(const char* folder, std::vector<std::string>& names) {
  names.clear();
#if defined(__linux__)
  // The entries are read through a buffer on the stack: every look-up that
  // misses a folder lists it, and opendir would take 32 KB from the heap
  // each time.
  int fd = open_at(AT_FDCWD, folder && folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno, FIO_NOT_FOUND);
  alignas(8) char buf[4096];
  try {
    for (;;) {
      long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int status = status_from_errno(errno, FIO_NOT_FOUND);
        ::close(fd);
        names.clear();
        return status;
      }
      if (n == 0) break;
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2),
        // type (1), then the zero-ended name.
        unsigned short reclen = 0;
        std::memcpy(&reclen, buf + at + 16, sizeof reclen);
        const char* name = buf + at + 19;
        if (reclen == 0) break;
        at += reclen;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        names.emplace_back(name);
      }
    }
    std::sort(names.begin(), names.end());
  } catch (const std::bad_alloc&) {
    ::close(fd);
    names.clear();
    return FIO_NO_MEMORY;
  }
  ::close(fd);
  return FIO_OK;
#else
  const int fd = open_at(AT_FDCWD, folder && folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    return status_from_errno(e, FIO_NOT_FOUND);
  }
  try {
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
  } catch (const std::bad_alloc&) {
    ::closedir(d);
    names.clear();
    return FIO_NO_MEMORY;
  }
  ::closedir(d);
  return FIO_OK;
#endif
}

}  // namespace zx
