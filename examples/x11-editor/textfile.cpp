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

bool textfile_write(const std::string& path, const std::string& bytes, std::string* error) {
  // Through a symbolic link the link's target is replaced, not the link.
  std::string target = path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    *error = errno_text("cannot create a temporary file in", dir);
    return false;
  }
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  bool ok = write_all(fd, bytes);
  if (!ok) *error = errno_text("cannot write", tmp);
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
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
