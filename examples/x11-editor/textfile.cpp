// x11-editor: reading, checking and atomically writing text files.
#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 for a byte that
// does not start one (invalid, overlong, surrogate, beyond U+10FFFF or cut
// short by the end of the text).
size_t utf8_length(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t v, min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1Fu, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, v = c & 0x0Fu, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3Fu);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return len;
}

std::string errno_text(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Writes all of `bytes` to fd; false on a short write that cannot go on.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool textfile_parse(const std::string& bytes, TextFile* out, std::string* error) {
  TextFile f;
  // The file is "\r\n" only when every line ending is; otherwise a '\r'
  // before some "\n" stays part of its line, so the lines still give back
  // the same bytes.
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      if (i > 0 && bytes[i - 1] == '\r') ++crlf;
    }
  f.crlf = lf > 0 && crlf == lf;
  f.mixed_endings = crlf > 0 && crlf < lf;
  size_t line_start = 0;
  for (size_t i = 0; i <= bytes.size();) {
    const bool end = i == bytes.size();
    if (!end && bytes[i] == '\0') {
      *error = "line " + std::to_string(f.lines.size() + 1) + " contains a NUL byte (byte offset " +
               std::to_string(i) + "), which a text line cannot hold";
      return false;
    }
    if (end || bytes[i] == '\n') {
      if (end && i == line_start && lf > 0) {
        f.final_newline = true;  // nothing after the last ending
        break;
      }
      const size_t stop = !end && f.crlf ? i - 1 : i;
      if (stop - line_start > kMaxLineBytes) {
        *error = "line " + std::to_string(f.lines.size() + 1) + " is " +
                 std::to_string(stop - line_start) + " bytes long; lines of at most " +
                 std::to_string(kMaxLineBytes) + " bytes can be held";
        return false;
      }
      if (f.lines.size() == kMaxLines) {
        *error = "line " + std::to_string(kMaxLines + 1) + " is one too many: a file of at most " +
                 std::to_string(kMaxLines) + " lines can be edited";
        return false;
      }
      f.lines.emplace_back(bytes, line_start, stop - line_start);
      if (end) break;
      line_start = ++i;
      continue;
    }
    const size_t len = utf8_length(bytes, i);
    if (len == 0) {
      *error = "malformed UTF-8 at byte offset " + std::to_string(i) + " (line " +
               std::to_string(f.lines.size() + 1) + "); only UTF-8 text can be edited";
      return false;
    }
    i += len;
  }
  *out = std::move(f);
  return true;
}

std::string textfile_bytes(const TextFile& file) {
  const char* eol = file.crlf ? "\r\n" : "\n";
  std::string out;
  size_t size = 0;
  for (const std::string& l : file.lines) size += l.size() + 2;
  out.reserve(size);
  for (size_t i = 0; i < file.lines.size(); ++i) {
    if (i != 0) out += eol;
    out += file.lines[i];
  }
  if (file.final_newline && !file.lines.empty()) out += eol;
  return out;
}

bool textfile_read(const std::string& path, std::string* bytes, bool* missing, std::string* error) {
  *missing = false;
  bytes->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      *missing = true;
      return true;
    }
    *error = errno_text("cannot open", path);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + " is not a regular file";
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno_text("cannot read", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

FileStamp textfile_stamp(const std::string& path) {
  FileStamp f;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime_s = st.st_mtim.tv_sec;
  f.mtime_ns = st.st_mtim.tv_nsec;
  return f;
}

bool textfile_same(const FileStamp& a, const FileStamp& b) {
  return a.exists == b.exists &&
         (!a.exists || (a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
                        a.mtime_s == b.mtime_s && a.mtime_ns == b.mtime_ns));
}

std::string textfile_target(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {  // as the kernel, a bound on link chains
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;  // not a link (or gone): this is the file
    std::string next(buf, static_cast<size_t>(n));
    if (next.empty()) break;
    if (next[0] != '/') {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) next = target.substr(0, slash + 1) + next;
    }
    target = next;
  }
  return target;
}

namespace {

std::string folder_of(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : target.substr(0, slash + 1);
}

// Writes all of `bytes` into the open file at the start, cut to that
// length, and flushes it.
bool rewrite_fd(int fd, const std::string& bytes) {
  return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes) &&
         ::fsync(fd) == 0;
}

void sync_folder(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Writes into the file itself, after a backup copy beside it when
// `backup`; the copy goes once the new text is on disk.
bool write_in_place(const std::string& target, const std::string& bytes, bool backup,
                    std::string* error) {
  std::string old, copy;
  if (backup) {
    bool missing = false;
    if (!textfile_read(target, &old, &missing, error)) return false;
    const size_t slash = target.rfind('/');
    copy = folder_of(target) + "." +
           (slash == std::string::npos ? target : target.substr(slash + 1)) + ".XXXXXX~";
    int bfd = ::mkstemps(copy.data(), 1);
    if (bfd < 0) {
      *error = errno_text("cannot make a backup copy in", folder_of(target));
      return false;
    }
    const bool ok = write_all(bfd, old) && ::fsync(bfd) == 0;
    if (::close(bfd) != 0 || !ok) {
      *error = errno_text("cannot write the backup copy", copy);
      ::unlink(copy.c_str());
      return false;
    }
  }
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno_text("cannot open for writing", target);
    if (backup) ::unlink(copy.c_str());
    return false;
  }
  bool ok = rewrite_fd(fd, bytes);
  if (!ok) *error = errno_text("cannot write", target);
  if (::close(fd) != 0 && ok) {
    ok = false;
    *error = errno_text("cannot close", target);
  }
  if (!ok && backup) *error += "; the old text is in " + copy;
  if (!ok && !backup) *error += "; the file may be cut short";
  if (ok && backup) ::unlink(copy.c_str());
  return ok;
}

}  // namespace

SaveCheck textfile_check_save(const std::string& path) {
  SaveCheck c;
  const std::string target = textfile_target(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    c.exists = true;
    // The mode says read-only even to root, whom access() lets write.
    c.read_only = (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0;
  }
  c.folder_locked = ::access(folder_of(target).c_str(), W_OK | X_OK) != 0 && c.exists;
  return c;
}

bool textfile_write(const std::string& path, const std::string& bytes, std::string* error,
                    bool in_place, SaveReport* report) {
  SaveReport local;
  SaveReport& rep = report != nullptr ? *report : local;
  rep = SaveReport{};
  const std::string target = textfile_target(path);
  const std::string dir = folder_of(target);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    *error = target + " is not a regular file";
    return false;
  }
  // More than one name for the file: only writing into it keeps them all.
  if (in_place || (exists && st.st_nlink > 1)) {
    if (!exists) {
      *error = "cannot write " + target + " in place: it does not exist";
      return false;
    }
    rep.in_place = true;
    if (!write_in_place(target, bytes, !in_place, error)) return false;
    if (st.st_nlink > 1)
      rep.note = "written in place: its " + std::to_string(st.st_nlink) + " names all show it";
    return true;
  }
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "." + base + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    *error = errno_text("cannot create a temporary file in", dir);
    return false;
  }
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  bool ok = write_all(fd, bytes);
  if (!ok) *error = errno_text("cannot write", tmp);
  if (ok && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // The owner first (only root may), else at least the group (an owner
    // may give the file to a group it belongs to).  Before the mode: a
    // change of owner clears the set-id bits.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
      rep.owner_lost = true;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid)) {
      rep.owner_lost = true;
      rep.note = "saved, but the file now belongs to you: only root can keep another owner";
    }
  }
  if (ok && ::fchmod(fd, mode) != 0) {
    ok = false;
    *error = errno_text("cannot set the permissions of", tmp);
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    *error = errno_text("cannot flush", tmp);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    *error = errno_text("cannot close", tmp);
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    *error = errno_text("cannot replace", target);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  sync_folder(dir);
  return true;
}
