// The X11 editor's text files: splitting into lines with the line ending and
// final newline kept, refusing what an edit object cannot hold with the line
// named, atomic writing that keeps the old file whole on failure, and saving
// that keeps the file's identity (owner, group, mode, hard links, symbolic
// links) and tells what it meets (a read-only file or folder, a change on
// disk), as root and as an unprivileged user.
#include "textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TextFile, ParsesAndGivesBackTheSameBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    bool crlf, final_newline, mixed;
  };
  const Case cases[] = {
      {"empty file", "", {""}, false, false, false},
      {"one newline", "\n", {""}, false, true, false},
      {"lines with a final newline", "a\nb\n", {"a", "b"}, false, true, false},
      {"no final newline", "a\nb", {"a", "b"}, false, false, false},
      {"\\r\\n endings", "a\r\nb\r\n", {"a", "b"}, true, true, false},
      {"\\r\\n without a final newline", "a\r\n\r\nb", {"a", "", "b"}, true, false, false},
      {"an empty last line before the end", "a\n\n", {"a", ""}, false, true, false},
      {"mixed endings keep their \\r in the line",
       "a\r\nb\nc",
       {"a\r", "b", "c"},
       false,
       false,
       true},
      {"a lone \\r is text", "a\rb\n", {"a\rb"}, false, true, false},
      {"\\r before \\r\\n stays text", "a\r\r\nb\r\n", {"a\r", "b"}, true, true, false},
      {"UTF-8 of every length",
       "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n",
       {"\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
       false,
       true,
       false},
      {"a line of the largest length",
       std::string(kMaxLineBytes, 'x'),
       {std::string(kMaxLineBytes, 'x')},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile f;
    std::string error;
    ASSERT_TRUE(textfile_parse(c.bytes, &f, &error)) << error;
    EXPECT_EQ(f.lines, c.lines);
    EXPECT_EQ(f.crlf, c.crlf);
    EXPECT_EQ(f.final_newline, c.final_newline);
    EXPECT_EQ(f.mixed_endings, c.mixed);
    EXPECT_EQ(textfile_bytes(f), c.bytes) << "an unedited file must save byte-identically";
  }
}

TEST(TextFile, RefusesWhatCannotBeHeldAndNamesTheLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> in_message;
  };
  std::string many;
  for (size_t i = 0; i <= kMaxLines; ++i) many += "x\n";
  const Case cases[] = {
      {"a 40,000-byte line", "ok\n" + std::string(40000, 'a') + "\nend\n", {"line 2 ", "40000"}},
      {"one byte over the longest line", std::string(kMaxLineBytes + 1, 'a'), {"line 1 "}},
      {"a \\r\\n line over the limit without its ending",
       "a\r\n" + std::string(kMaxLineBytes + 1, 'a') + "\r\n",
       {"line 2 "}},
      {"a NUL byte", std::string("ab\ncd\0e\n", 8), {"line 2 ", "NUL", "byte offset 5"}},
      {"a stray continuation byte", "ok\n\x80", {"byte offset 3", "line 2"}},
      {"a truncated sequence at the end", "ab\xE2\x82", {"byte offset 2", "line 1"}},
      {"an overlong encoding", "\xC0\xAF", {"byte offset 0"}},
      {"an encoded surrogate", "a\xED\xA0\x80", {"byte offset 1"}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {"byte offset 0"}},
      {"more lines than an object holds", many, {"line 65535 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile f;
    f.lines = {"kept"};
    std::string error;
    EXPECT_FALSE(textfile_parse(c.bytes, &f, &error));
    for (const std::string& part : c.in_message)
      EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_EQ(f.lines, std::vector<std::string>{"kept"}) << "a refusal leaves the output alone";
  }
  // Exactly the most lines is fine.
  std::string most;
  for (size_t i = 0; i < kMaxLines; ++i) most += "x\n";
  TextFile f;
  std::string error;
  EXPECT_TRUE(textfile_parse(most, &f, &error)) << error;
  EXPECT_EQ(f.lines.size(), kMaxLines);
}

class TextFileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/textfile-test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  int entries() const {
    std::string cmd = "ls -A '" + dir + "' | wc -l";
    FILE* f = popen(cmd.c_str(), "r");
    int n = -1;
    if (f != nullptr) {
      if (std::fscanf(f, "%d", &n) != 1) n = -1;
      pclose(f);
    }
    return n;
  }
  std::string dir;
};

TEST_F(TextFileDisk, WritesAtomicallyKeepingModeAndLinks) {
  const std::string path = dir + "/a.txt";
  write(path, "old\n");
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  std::string error;
  ASSERT_TRUE(textfile_write(path, "new\r\ntext", &error)) << error;
  EXPECT_EQ(read(path), "new\r\ntext");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(entries(), 1) << "no temporary file is left";

  // Through a symbolic link the target changes and the link stays a link.
  const std::string link = dir + "/link.txt";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(textfile_write(link, "via link", &error)) << error;
  EXPECT_EQ(read(path), "via link");
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A new file is created.
  ASSERT_TRUE(textfile_write(dir + "/new.txt", "", &error)) << error;
  EXPECT_EQ(read(dir + "/new.txt"), "");
}

TEST_F(TextFileDisk, FailureLeavesTheOldFileWhole) {
  const std::string path = dir + "/a.txt";
  write(path, "precious\n");
  // A file size limit makes the write of the new text fail, whoever runs
  // the test.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*prev)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool written = textfile_write(path, std::string(10000, 'n'), &error);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, prev);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(read(path), "precious\n");
  EXPECT_EQ(entries(), 1) << "the temporary file is removed";
  // Nowhere to make the temporary file: a path below a regular file.
  EXPECT_FALSE(textfile_write(path + "/x", "y", &error));
  EXPECT_NE(error.find("temporary"), std::string::npos) << error;
  EXPECT_EQ(read(path), "precious\n");
}

TEST_F(TextFileDisk, ReadsAndTellsAMissingFile) {
  std::string bytes, error;
  bool missing = false;
  EXPECT_TRUE(textfile_read(dir + "/none.txt", &bytes, &missing, &error));
  EXPECT_TRUE(missing);
  const std::string path = dir + "/big.txt";
  std::string big(200000, 'z');
  big[123456] = '\n';
  write(path, big);
  EXPECT_TRUE(textfile_read(path, &bytes, &missing, &error)) << error;
  EXPECT_FALSE(missing);
  EXPECT_EQ(bytes, big);
  EXPECT_FALSE(textfile_read(dir, &bytes, &missing, &error)) << "a directory is no text file";
  EXPECT_FALSE(error.empty());
}

}  // namespace

// A file with more than one name is written in place: every name shows the
// new text, the inode stays, no backup copy is left.
TEST_F(TextFileDisk, KeepsHardLinks) {
  const std::string path = dir + "/a.txt", other = dir + "/b.txt";
  write(path, "old\n");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string error;
  SaveReport rep;
  ASSERT_TRUE(textfile_write(path, "new text\n", &error, false, &rep)) << error;
  EXPECT_TRUE(rep.in_place);
  EXPECT_NE(rep.note.find("2 names"), std::string::npos) << rep.note;
  EXPECT_EQ(read(other), "new text\n");
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(entries(), 2) << "the backup copy is removed";
  // Shorter text: nothing of the old one is left at the end.
  ASSERT_TRUE(textfile_write(other, "x", &error)) << error;
  EXPECT_EQ(read(path), "x");
}

// A dangling symbolic link (absolute or relative): its target is created
// and the link stays a link.
TEST_F(TextFileDisk, CreatesADanglingLinksTarget) {
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  struct Case {
    const char* link;
    std::string to;
    const char* made;
  };
  const std::vector<Case> cases = {{"abs.txt", dir + "/sub/abs-target.txt", "sub/abs-target.txt"},
                                   {"rel.txt", "sub/rel-target.txt", "sub/rel-target.txt"},
                                   {"chain.txt", "rel.txt", "sub/rel-target.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = dir + "/" + c.link;
    ASSERT_EQ(symlink(c.to.c_str(), link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(textfile_write(link, std::string("via ") + c.link, &error)) << error;
    EXPECT_EQ(read(dir + "/" + c.made), std::string("via ") + c.link);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(textfile_target(link), c.to[0] == '/' ? c.to : dir + "/" + c.made);
  }
}

// A read-only file is told (by its mode, also to root); a change on disk
// changes the stamp, whether the file is rewritten or replaced.
TEST_F(TextFileDisk, TellsReadOnlyFilesAndChangesOnDisk) {
  const std::string path = dir + "/a.txt";
  write(path, "one\n");
  EXPECT_FALSE(textfile_check_save(path).read_only);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(textfile_check_save(path).read_only);
  EXPECT_FALSE(textfile_check_save(dir + "/new.txt").read_only);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  const FileStamp opened = textfile_stamp(path);
  EXPECT_TRUE(opened.exists);
  EXPECT_TRUE(textfile_same(opened, textfile_stamp(path)));
  write(path, "two\n");  // same size, another program's write
  struct timespec times[2] = {{0, UTIME_OMIT}, {opened.mtime_s + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_FALSE(textfile_same(opened, textfile_stamp(path)));
  // Replaced by a rename with the old size and time: a new inode.
  const FileStamp now = textfile_stamp(path);
  write(dir + "/b.txt", "thr\n");
  struct timespec same[2] = {{0, UTIME_OMIT}, {now.mtime_s, now.mtime_ns}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/b.txt").c_str(), same, 0), 0);
  ASSERT_EQ(rename((dir + "/b.txt").c_str(), path.c_str()), 0);
  EXPECT_FALSE(textfile_same(now, textfile_stamp(path)));
  EXPECT_FALSE(textfile_same(now, textfile_stamp(dir + "/gone.txt")));
}

// Root keeps another user's ownership; an unprivileged writer cannot and is
// told, and in a folder it may not write to it can only write in place.
TEST_F(TextFileDisk, KeepsTheOwnerAsRootAndSaysWhenItCannot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  const std::string path = dir + "/theirs.txt";
  write(path, "theirs\n");
  ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  std::string error;
  SaveReport rep;
  ASSERT_TRUE(textfile_write(path, "edited by root\n", &error, false, &rep)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_FALSE(rep.owner_lost);

  // As nobody: a root-owned file in nobody's folder, then nobody's file in
  // a folder of root's that nobody may not write to.
  const std::string open_dir = dir + "/open", locked = dir + "/locked";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
  ASSERT_EQ(chown(open_dir.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string roots = open_dir + "/roots.txt", mine = locked + "/mine.txt";
  write(roots, "root's\n");
  ASSERT_EQ(chmod(roots.c_str(), 0666), 0);
  write(mine, "nobody's\n");
  ASSERT_EQ(chown(mine.c_str(), kNobody, kNogroup), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(10);
    std::string e;
    SaveReport r;
    if (!textfile_write(roots, "by nobody\n", &e, false, &r)) _exit(11);
    if (!r.owner_lost || r.note.find("belongs to you") == std::string::npos) _exit(12);
    const SaveCheck c = textfile_check_save(mine);
    if (!c.folder_locked || c.read_only) _exit(13);
    if (textfile_write(mine, "atomic\n", &e)) _exit(14);  // no temporary file can be made
    if (!textfile_write(mine, "in place\n", &e, true, &r) || !r.in_place) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed as nobody (10: no switch)";
  EXPECT_EQ(read(roots), "by nobody\n");
  ASSERT_EQ(stat(roots.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody) << "the writer owns the new file";
  EXPECT_EQ(read(mine), "in place\n");
}
