// x11-editor: reading and writing the text files the editor opens.
//
// A file is UTF-8 text, one paragraph per line.  Reading splits it into
// lines and remembers how it was written (the line ending and whether the
// last line ended with one), so that writing the unedited lines back gives
// the same bytes.  Files that an edit object cannot hold are refused with a
// message that names the line; nothing is ever cut to fit.  Writing is
// atomic: a temporary file beside the target is written, flushed and
// renamed over it, so the old file stays whole until the new one is.
#ifndef X11_EDITOR_TEXTFILE_H
#define X11_EDITOR_TEXTFILE_H

#include <cstddef>
#include <string>
#include <vector>

// Longest line, in bytes, that a file may hold: the most one paragraph holds
// (NUQV_TX_MAX_PAR_BYTES of jolte458.h; the editor checks that they agree).
// A line at the limit can be read and shortened; edits that would make it
// longer are refused without losing anything.
constexpr size_t kMaxLineBytes = 32700;
// Most lines a file may hold: the paragraphs one edit object takes.
constexpr size_t kMaxLines = 65534;

struct TextFile {
  std::vector<std::string> lines;  // without their line endings
  bool crlf = false;               // lines end with "\r\n" rather than "\n"
  bool final_newline = false;      // the last line ended with a line ending
  bool mixed_endings = false;      // both endings seen: "\n" lines, some ending in "\r"
};

// Splits `bytes` into lines.  False with a message naming the line (and the
// byte offset for malformed UTF-8) when the text cannot be held: a NUL byte,
// malformed UTF-8, a line longer than kMaxLineBytes, or more than kMaxLines
// lines.  An empty input is one empty line without a final newline.
bool textfile_parse(const std::string& bytes, TextFile* out, std::string* error);

// The bytes of `file`: its lines joined by its ending, with a final ending
// when it had one.
std::string textfile_bytes(const TextFile& file);

// Reads `path` whole.  False with a message when it cannot be read; a
// missing file gives `*missing` = true (a new file to be created on save).
bool textfile_read(const std::string& path, std::string* bytes, bool* missing, std::string* error);

// Writes `bytes` to `path` atomically, keeping the permissions of an
// existing file and writing through a symbolic link to its target.  False
// with a message on failure, in which case the old file is untouched.
bool textfile_write(const std::string& path, const std::string& bytes, std::string* error);

#endif  // X11_EDITOR_TEXTFILE_H
