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

// What a file was when it was last read or written, to tell whether another
// program changed it since: device and inode (a file replaced by a rename
// has a new one), size and modification time.
struct FileStamp {
  bool exists = false;
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime_s = 0, mtime_ns = 0;
};

// The stamp of the file at `path` (through symbolic links); exists false
// when there is none.
FileStamp textfile_stamp(const std::string& path);
bool textfile_same(const FileStamp& a, const FileStamp& b);

// The file a save of `path` writes: symbolic links followed to their end,
// also when that end does not exist yet (a dangling link's target is then
// created), relative targets taken from the link's folder.
std::string textfile_target(const std::string& path);

// What a save of `path` meets, for the editor to ask about first.
struct SaveCheck {
  bool read_only = false;      // the file exists and its mode or access denies writing
  bool folder_locked = false;  // no file can be made in its folder: only writing in place works
  bool exists = false;
};
SaveCheck textfile_check_save(const std::string& path);

// How textfile_write went beyond success: what could not be kept.
struct SaveReport {
  bool in_place = false;    // written into the file itself (hard links kept)
  bool owner_lost = false;  // the owner or group could not be kept (not allowed)
  std::string note;         // a sentence for the user, empty when nothing to say
};

// Writes `bytes` to `path`, keeping the file's identity as far as the
// process may: its mode, its owner and group (only root may give a file to
// another user: otherwise the new file is the writer's, and the report says
// so), and its hard links.  A file with more than one link is written in
// place after a backup copy beside it, which is removed once the new text is
// on disk (kept, and named in the message, when the write fails), so every
// name sees the new text; any other file is replaced atomically (a temporary
// file beside it, written, flushed and renamed over it), so a failed save
// leaves the old file whole.  Through a symbolic link the target is written,
// created when the link dangles.  `in_place` writes into the file itself
// without a temporary file or backup, for a folder where no file can be made
// (the caller warns first: a failure midway leaves the file cut short).
// False with a message on failure.
bool textfile_write(const std::string& path, const std::string& bytes, std::string* error,
                    bool in_place = false, SaveReport* report = nullptr);

#endif  // X11_EDITOR_TEXTFILE_H
