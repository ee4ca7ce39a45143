// DOS file services on real files in a temporary directory: how names are
// found, which kinds of file open, the read-only attribute, and how the host's
// failures come back.
#include "platform/dos/dosfile.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/caller_lines.h"
#include "testing/file_seams.h"
#include "testing/tmpdir.h"

namespace {

class DosFileTest : public ::testing::Test {
 protected:
  TempDir dir;

  // What the named file holds, read through the services; empty when it does
  // not open.
  std::string contents(std::string_view name, std::string_view written = {}) {
    int handle = -1;
    if (!dos::open(name, dos::kReadAccess, &handle, written).ok()) return "";
    char buffer[64];
    uint32_t got = 0;
    EXPECT_TRUE(dos::read(handle, buffer, sizeof buffer, &got).ok());
    EXPECT_TRUE(dos::close(handle).ok());
    return std::string(buffer, got);
  }
};

class NameTest : public DosFileTest {
 protected:
  void SetUp() override {
    dir.put("games/one/user.sr", "one");
    dir.put("multi/aBC.txt", "second");
    dir.put("multi/Abc.txt", "first");  // 'A' comes before 'a' in byte order
    dir.put("exact/CASE.TXT", "upper");
    dir.put("exact/case.txt", "lower");
    dir.put("plain.txt", "plain");
    symlink("LOOP", "LOOP");
  }
};

struct NameCase {
  std::string name;
  uint16_t code;
  std::string contents;  // when it opens
};

TEST_F(NameTest, NamesResolveAsDosWouldFindThem) {
  std::string absolute = dir.path.string() + "/GAMES\\ONE/USER.SR";
  std::string backslashed = absolute;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  const NameCase cases[] = {
      {"games/one/user.sr", dos::kOk, "one"},
      {"GAMES\\ONE\\USER.SR", dos::kOk, "one"},
      {"GAMES/ONE/\\USER.SR", dos::kOk, "one"},
      {"games\\\\//one///user.sr", dos::kOk, "one"},
      {"PLAIN.TXT", dos::kOk, "plain"},
      {"multi/ABC.TXT", dos::kOk, "first"},
      {"exact/case.txt", dos::kOk, "lower"},
      {"exact/Case.Txt", dos::kOk, "upper"},
      {absolute, dos::kOk, "one"},
      {backslashed, dos::kOk, "one"},
      {"//" + std::string(dir.path.relative_path()) + "\\PLAIN.TXT", dos::kOk, "plain"},
      {"GAMES/ONE/NOPE.SR", dos::kFileNotFound, ""},
      {"GAMES/TWO/USER.SR", dos::kPathNotFound, ""},
      {"GAMES/ONE/", dos::kFileNotFound, ""},
      {"GAMES\\ONE\\USER.SR\\", dos::kPathNotFound, ""},
      {"NOPE\\", dos::kPathNotFound, ""},
      {"\\", dos::kFileNotFound, ""},
      {"", dos::kFileNotFound, ""},
      {"PLAIN.TXT/USER.SR", dos::kPathNotFound, ""},
      {"LOOP", dos::kPathNotFound, ""},
      {"LOOP/USER.SR", dos::kPathNotFound, ""},
      {"C:PLAIN.TXT", dos::kInvalidDrive, ""},
      {"c:\\games\\one\\user.sr", dos::kInvalidDrive, ""},
      {"1:PLAIN.TXT", dos::kFileNotFound, ""},
      {std::string("PLAIN.TXT\0X", 11), dos::kOk, "plain"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = -1;
    dos::Status status = dos::open(c.name, dos::kReadAccess, &handle);
    EXPECT_EQ(status.code, c.code);
    EXPECT_FALSE(status.device);
    if (status.ok()) {
      EXPECT_EQ(contents(c.name), c.contents);
      EXPECT_TRUE(dos::close(handle).ok());
    }
    // The directory search finds names the same way.
    uint64_t size = 0;
    EXPECT_EQ(dos::size_by_name(c.name, &size).code, c.code);
    if (c.code == dos::kOk) {
      EXPECT_EQ(size, c.contents.size());
    }
  }
}

TEST_F(NameTest, CreateKeepsTheNameAsWrittenInsideFoundDirectories) {
  int handle = -1;
  ASSERT_TRUE(dos::create("GAMES\\ONE\\DoorFile.SR", &handle).ok());
  uint32_t put = 0;
  EXPECT_TRUE(dos::write(handle, "new", 3, &put).ok());
  EXPECT_EQ(put, 3u);
  EXPECT_TRUE(dos::close(handle).ok());
  EXPECT_EQ(dir.get("games/one/DoorFile.SR"), "new");

  // An existing file of another case is the one cut, not a second file.
  ASSERT_TRUE(dos::create("GAMES/ONE/USER.SR", &handle).ok());
  EXPECT_TRUE(dos::close(handle).ok());
  EXPECT_EQ(dir.get("games/one/user.sr"), "");
  EXPECT_FALSE(dir.has("games/one/USER.SR"));

  const NameCase refused[] = {
      {"GAMES/TWO/NEW.SR", dos::kPathNotFound, ""},
      {"GAMES/ONE/", dos::kFileNotFound, ""},
      {"D:NEW.SR", dos::kInvalidDrive, ""},
      {"GAMES", dos::kAccessDenied, ""},
  };
  for (const NameCase& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos::create(c.name, &handle).code, c.code);
  }
}

TEST_F(DosFileTest, CreatedFileTakesItsModeFromTheUmask) {
  const mode_t masks[] = {022, 027, 0};
  for (mode_t mask : masks) {
    SCOPED_TRACE(mask);
    mode_t before = umask(mask);
    int handle = -1;
    dos::Status status = dos::create("NEW.TXT", &handle);
    umask(before);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(dos::close(handle).ok());
    struct stat st;
    ASSERT_EQ(stat("NEW.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    unlink("NEW.TXT");
  }
}

TEST_F(DosFileTest, OnlyFilesAndDevicesOpen) {
  dir.put("SUB/FILE.TXT", "x");
  ASSERT_EQ(mkfifo("PIPE", 0666), 0);
  int sock = unix_socket_at((dir.path / "SOCKET").string(), false);
  ASSERT_GE(sock, 0);

  struct KindCase {
    const char* name;
    uint16_t open_code;  // for each access
    uint16_t size_code;  // the directory search sees regular files only
  };
  const KindCase cases[] = {
      {"SUB", dos::kAccessDenied, dos::kFileNotFound},
      {"PIPE", dos::kAccessDenied, dos::kFileNotFound},  // and never waits for a writer
      {"SOCKET", dos::kAccessDenied, dos::kFileNotFound},
      {"/dev/null", dos::kOk, dos::kFileNotFound},
      {"\\DEV\\NULL", dos::kOk, dos::kFileNotFound},
      {"SUB/FILE.TXT", dos::kOk, dos::kOk},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (dos::Access access : {dos::kReadAccess, dos::kWriteAccess, dos::kReadWriteAccess}) {
      int handle = -1;
      EXPECT_EQ(dos::open(c.name, access, &handle).code, c.open_code);
      if (c.open_code == dos::kOk) {
        EXPECT_TRUE(dos::close(handle).ok());
      }
    }
    uint64_t size = 0;
    EXPECT_EQ(dos::size_by_name(c.name, &size).code, c.size_code);
    uint8_t attributes = 0;
    EXPECT_EQ(dos::attributes(c.name, &attributes).code, c.size_code);
  }
  int handle = -1;
  EXPECT_EQ(dos::create("PIPE", &handle).code, dos::kAccessDenied);
  EXPECT_EQ(dos::create("SOCKET", &handle).code, dos::kAccessDenied);
  close(sock);
}

// A look-up tells what a name leads to by the same name rules as an open,
// without opening it: a FIFO that nobody writes would otherwise keep it
// waiting, and a device would be opened.
TEST_F(DosFileTest, ALookUpTellsWhatANameLeadsToWithoutOpeningIt) {
  dir.put("games/one/user.sr", std::string(700, 'x'));
  dir.put("RO.TXT", "r", 0444);
  ASSERT_EQ(mkfifo("PIPE", 0666), 0);
  ASSERT_EQ(symlink("/dev/null", "NULL.LNK"), 0);
  ASSERT_EQ(symlink("nowhere", "BROKEN.LNK"), 0);
  struct LookUpCase {
    const char* name;
    uint16_t code;
    std::string path;
    dos::Kind kind;
    bool link;
    uint64_t size;
  };
  const LookUpCase cases[] = {
      {"GAMES\\ONE/USER.SR", dos::kOk, "games/one/user.sr", dos::Kind::kFile, false, 700},
      {"GAMES/ONE", dos::kOk, "games/one", dos::Kind::kDirectory, false, 0},
      {"games/one/MISSING.SR", dos::kOk, "games/one/MISSING.SR", dos::Kind::kMissing, false, 0},
      {"games/two/USER.SR", dos::kPathNotFound, "", dos::Kind::kMissing, false, 0},
      {"games/one/user.sr/x", dos::kPathNotFound, "", dos::Kind::kMissing, false, 0},
      {"C:\\USER.SR", dos::kInvalidDrive, "", dos::Kind::kMissing, false, 0},
      {"pipe", dos::kOk, "PIPE", dos::Kind::kFifo, false, 0},
      {"null.lnk", dos::kOk, "NULL.LNK", dos::Kind::kCharacterDevice, true, 0},
      {"BROKEN.LNK", dos::kOk, "BROKEN.LNK", dos::Kind::kMissing, true, 0},
  };
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    dos::Entry entry;
    EXPECT_EQ(dos::look_up(c.name, &entry).code, c.code);
    EXPECT_EQ(entry.path, c.path);
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.link, c.link);
    EXPECT_EQ(entry.size, c.size);
    if (c.code == dos::kOk) {
      EXPECT_TRUE(entry.directory_writable);
    }
  }
  dos::Entry entry;
  ASSERT_TRUE(dos::look_up("NULL.LNK", &entry).ok());
  EXPECT_EQ(entry.target, "/dev/null");
  ASSERT_TRUE(dos::look_up("ro.txt", &entry).ok());
  EXPECT_TRUE(entry.read_only);
  EXPECT_EQ(entry.read_write_allowed, geteuid() == 0) << "the host lets root write it; DOS does not";
  ASSERT_TRUE(dos::look_up("PIPE", &entry).ok());
  EXPECT_FALSE(entry.read_only);
}

// Two names of one file or directory, by spelling or by a link, have one
// identity; another file has another, and a missing one none.
TEST_F(DosFileTest, ALookUpTellsWhichFileANameIs) {
  dir.put("games/two/user.sr", "x");
  dir.put("games/three/user.sr", "x");
  ASSERT_EQ(symlink("two", "games/other"), 0);
  auto identity = [](const char* name) {
    dos::Entry entry;
    EXPECT_TRUE(dos::look_up(name, &entry).ok()) << name;
    return std::make_pair(entry.device, entry.inode);
  };
  EXPECT_NE(identity("games/two").second, 0u);
  EXPECT_EQ(identity("GAMES/TWO"), identity("games/Two"));
  EXPECT_EQ(identity("games/two"), identity("games/other"));
  EXPECT_EQ(identity("GAMES/TWO\\USER.SR"), identity("games/other/user.sr"));
  EXPECT_NE(identity("games/two/user.sr"), identity("games/three/user.sr"));
  EXPECT_EQ(identity("games/two/MISSING.SR"), std::make_pair(uint64_t{0}, uint64_t{0}));
}

TEST_F(DosFileTest, ReadOnlyComesFromTheModeBitsAndHoldsForRoot) {
  struct ModeCase {
    mode_t mode;
    bool read_only;
  };
  const ModeCase cases[] = {{0444, true}, {0400, true}, {0555, true}, {0644, false}, {0600, false}, {0200, false}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    dir.put("FILE.TXT", "data", c.mode);
    uint8_t attributes = 0;
    ASSERT_TRUE(dos::attributes("file.txt", &attributes).ok());
    EXPECT_EQ(attributes, c.read_only ? dos::kArchive | dos::kReadOnly : dos::kArchive);
    if (!c.read_only) continue;
    int handle = -1;
    EXPECT_EQ(dos::open("FILE.TXT", dos::kWriteAccess, &handle).code, dos::kAccessDenied);
    EXPECT_EQ(dos::open("FILE.TXT", dos::kReadWriteAccess, &handle).code, dos::kAccessDenied);
    EXPECT_EQ(dos::create("FILE.TXT", &handle).code, dos::kAccessDenied);
    EXPECT_EQ(dir.get("FILE.TXT"), "data");
    if (c.mode & 0400) {
      EXPECT_EQ(contents("FILE.TXT"), "data");
    }
  }
}

// The same name looked up again from another directory finds that
// directory's file, not the one found before.
TEST_F(DosFileTest, ALookupFollowsTheCurrentDirectory) {
  dir.put("a/user.sr", "in a");
  dir.put("b/USER.SR", "in b");
  uint64_t size = 0;
  std::filesystem::current_path(dir.path / "a");
  ASSERT_TRUE(dos::size_by_name("USER.SR", &size).ok());
  EXPECT_EQ(size, 4u);
  std::filesystem::current_path(dir.path / "b");
  dir.put("b/user.sr", "lower in b");  // b has both; the exact name wins
  ASSERT_TRUE(dos::size_by_name("USER.SR", &size).ok());
  EXPECT_EQ(size, 4u);
  ASSERT_TRUE(dos::size_by_name("user.sr", &size).ok());
  EXPECT_EQ(size, 10u);
  std::filesystem::current_path(dir.path);
}

// The lookup keeps the last name's host path for the open that follows its
// size. Once a file of the exact name appears where the kept path was found
// only by folding the case, or the sysop's own spelling appears where the kept
// path was found in upper case, that one is found, as a fresh lookup finds it.
TEST_F(DosFileTest, AnExactNameThatAppearsWinsOverTheKeptPath) {
  struct Appearing {
    const char* what;
    std::string folded;   // on the disk first
    std::string exact;    // appears after the first lookup
    std::string name;     // as looked up
    std::string written;  // the spelling of the file that named it, if any
    std::string made;     // what making the exact one added: removed again at the end
  };
  const Appearing cases[] = {
      {"last part", "user.sr", "USER.SR", "USER.SR", "", "USER.SR"},
      {"directory part", "games/one/USER.SR", "GAMES/one/USER.SR", "GAMES\\ONE\\USER.SR", "", "GAMES"},
      {"absolute name", "abs/games/user.sr", "abs/GAMES/user.sr", dir.path.string() + "/ABS//GAMES/USER.SR", "",
       "abs/GAMES"},
      {"as written, over the upper case", "G2/USER.SR", "g2/USER.SR", "G2\\USER.SR", "g2\\USER.SR", "g2"},
  };
  for (const Appearing& c : cases) {
    SCOPED_TRACE(c.what);
    dir.put(c.folded, "folded");
    uint64_t size = 0;
    ASSERT_TRUE(dos::size_by_name(c.name, &size, c.written).ok());
    EXPECT_EQ(size, 6u);
    dir.put(c.exact, "the exact one");
    ASSERT_TRUE(dos::size_by_name(c.name, &size, c.written).ok());
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(contents(c.name, c.written), "the exact one");
    // Gone again: the folded match is found once more.
    std::filesystem::remove_all(dir.path / c.made);
    EXPECT_EQ(contents(c.name, c.written), "folded");
  }
}

// The kept path serves the one lookup after a search; the one after that
// searches again, and a folded spelling that appeared meanwhile and comes
// first in byte order wins, as it would at any search.
TEST_F(DosFileTest, TheKeptPathServesOneLookupOnly) {
  dir.put("user.sr", "lower");
  uint64_t size = 0;
  ASSERT_TRUE(dos::size_by_name("USER.SR", &size).ok());
  EXPECT_EQ(size, 5u);
  dir.put("User.sr", "mixed case");
  ASSERT_TRUE(dos::size_by_name("USER.SR", &size).ok());
  EXPECT_EQ(size, 5u) << "the lookup right after the search takes the kept path";
  ASSERT_TRUE(dos::size_by_name("USER.SR", &size).ok());
  EXPECT_EQ(size, 10u) << "a later lookup searches afresh";
}

// The spelling of the file that named a name is tried before the name as
// handed over, each whole, and before any entry that only folds to it.
TEST_F(DosFileTest, TheNameAsWrittenComesFirst) {
  dir.put("g2/USER.SR", "as written");
  dir.put("G2/USER.SR", "upper case");
  dir.put("G3/USER.SR", "upper case");
  dir.put("g3/user.sr", "folded");
  dir.put("g4/user.sr", "folded");
  struct {
    std::string name, written, contents;
  } cases[] = {
      {"G2\\USER.SR", "g2\\USER.SR", "as written"}, {"G2\\USER.SR", "", "upper case"},
      {"G2\\USER.SR", "g3\\USER.SR", "upper case"},  // the spelling of another name counts for nothing
      {"G3\\USER.SR", "g3\\USER.SR", "upper case"},  // found whole as handed over before a folded part
      {"G4\\USER.SR", "g4\\USER.SR", "folded"},     {"G4\\USER.SR", std::string("g4\\USER.SR\0x", 12), "folded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " written " + c.written);
    uint64_t size = 0;
    ASSERT_TRUE(dos::size_by_name(c.name, &size, c.written).ok());
    EXPECT_EQ(size, c.contents.size());
    int handle = -1;
    ASSERT_TRUE(dos::open(c.name, dos::kReadAccess, &handle, c.written).ok());
    char buffer[32];
    uint32_t got = 0;
    ASSERT_TRUE(dos::read(handle, buffer, sizeof buffer, &got).ok());
    EXPECT_EQ(std::string(buffer, got), c.contents);
    EXPECT_TRUE(dos::close(handle).ok());
  }
}

// A file written whole in place: opened as it is (or created), locked, cut
// under the lock. What it is stays: the inode, its links, its mode.
TEST_F(DosFileTest, AFileOpenedInPlaceKeepsWhatItIs) {
  dir.put("per-node.sr", "old contents", 0640);
  ASSERT_EQ(symlink("per-node.sr", "LINKED.SR"), 0);
  ASSERT_EQ(link("per-node.sr", "HARD.SR"), 0);
  struct stat before;
  ASSERT_EQ(stat("per-node.sr", &before), 0);
  for (const char* name : {"linked.sr", "HARD.SR"}) {
    SCOPED_TRACE(name);
    int handle = -1;
    ASSERT_TRUE(dos::open_or_create(name, &handle).ok());
    bool held = false;
    ASSERT_TRUE(dos::lock(handle, &held).ok());
    EXPECT_TRUE(held);
    ASSERT_TRUE(dos::truncate(handle).ok());
    uint32_t put = 0;
    ASSERT_TRUE(dos::write(handle, "new", 3, &put).ok());
    EXPECT_TRUE(dos::close(handle).ok());
    EXPECT_EQ(dir.get("per-node.sr"), "new");
    struct stat after;
    ASSERT_EQ(stat("per-node.sr", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    struct stat link_st;
    ASSERT_EQ(lstat("LINKED.SR", &link_st), 0);
    EXPECT_TRUE(S_ISLNK(link_st.st_mode));
  }
  // Opened as it is: nothing cut before the lock.
  int handle = -1;
  ASSERT_TRUE(dos::open_or_create("PER-NODE.SR", &handle).ok());
  EXPECT_TRUE(dos::close(handle).ok());
  EXPECT_EQ(dir.get("per-node.sr"), "new");
  // A device is not cut.
  ASSERT_TRUE(dos::open_or_create("/dev/null", &handle).ok());
  EXPECT_TRUE(dos::truncate(handle).ok());
  EXPECT_TRUE(dos::close(handle).ok());
  struct stat null_st;
  ASSERT_EQ(stat("/dev/null", &null_st), 0);
  EXPECT_TRUE(S_ISCHR(null_st.st_mode));
  // Refused as a create is refused.
  dir.put("RO.SR", "read-only", 0444);
  EXPECT_EQ(dos::open_or_create("RO.SR", &handle).code, dos::kAccessDenied);
  EXPECT_EQ(dir.get("RO.SR"), "read-only");
  ASSERT_TRUE(dos::open_or_create("New.Sr", &handle).ok());
  EXPECT_TRUE(dos::close(handle).ok());
  EXPECT_TRUE(dir.has("New.Sr"));
}

// A lock that another open file description holds past the wait is a lock
// violation; the file is left as it was.
TEST_F(DosFileTest, ALockHeldElsewherePastTheWaitIsALockViolation) {
  dir.put("DOORFILE.SR", "old");
  int holder = ::open("DOORFILE.SR", O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock reach {};
  reach.l_type = F_WRLCK;
  reach.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &reach), 0);
  bool takes = false;
  ASSERT_TRUE(dos::takes_locks("DOORFILE.SR", &takes).ok());
  EXPECT_TRUE(takes) << "asking takes no lock, and a held one does not stand in the way";
  int handle = -1;
  ASSERT_TRUE(dos::open_or_create("DOORFILE.SR", &handle).ok());
  bool held = true;
  EXPECT_EQ(dos::lock(handle, &held).code, dos::kLockViolation);
  EXPECT_FALSE(held);
  EXPECT_TRUE(dos::close(handle).ok());
  ::close(holder);
  EXPECT_EQ(dir.get("DOORFILE.SR"), "old");
}

// Where the file system takes no such locks, the file is written without one.
TEST_F(DosFileTest, AFileSystemWithoutLocksWritesWithoutOne) {
  struct {
    const char* name;
    int err;
    uint16_t code;  // of the lock
    bool takes;
  } cases[] = {
      {"ENOLCK", ENOLCK, dos::kOk, false},
      {"EOPNOTSUPP", EOPNOTSUPP, dos::kOk, false},
      {"EINVAL", EINVAL, dos::kOk, false},
      {"EBADF", EBADF, dos::kInvalidHandle, false},  // a fault of its own, not a file system without locks
  };
  static int refusal = 0;
  HostFileSeamsGuard seams;
  dos::file_seams.lock = [](int, int, struct flock*) {
    errno = refusal;
    return -1;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    refusal = c.err;
    dir.put("DOORFILE.SR", "old");
    bool takes = true;
    EXPECT_EQ(dos::takes_locks("DOORFILE.SR", &takes).code, c.code);
    EXPECT_EQ(takes, c.takes);
    int handle = -1;
    ASSERT_TRUE(dos::open_or_create("DOORFILE.SR", &handle).ok());
    bool held = true;
    EXPECT_EQ(dos::lock(handle, &held).code, c.code);
    EXPECT_FALSE(held);
    EXPECT_TRUE(dos::close(handle).ok());
  }
}

TEST_F(DosFileTest, ReadsAndWritesByPosition) {
  dir.put("DATA.BIN", "0123456789");
  int handle = -1;
  ASSERT_TRUE(dos::open("DATA.BIN", dos::kReadWriteAccess, &handle).ok());
  char buffer[16];
  uint32_t got = 0;
  ASSERT_TRUE(dos::read_at(handle, 3, buffer, 4, &got).ok());
  EXPECT_EQ(std::string(buffer, got), "3456");
  ASSERT_TRUE(dos::read(handle, buffer, 2, &got).ok());  // a positioned read leaves the position alone
  EXPECT_EQ(std::string(buffer, got), "01");
  ASSERT_TRUE(dos::seek(handle, 7).ok());
  ASSERT_TRUE(dos::read(handle, buffer, 16, &got).ok());  // end of file: fewer, no error
  EXPECT_EQ(std::string(buffer, got), "789");
  ASSERT_TRUE(dos::read_at(handle, 20, buffer, 4, &got).ok());
  EXPECT_EQ(got, 0u);

  ASSERT_TRUE(dos::seek(handle, 12).ok());
  uint32_t put = 0;
  ASSERT_TRUE(dos::write(handle, "AB", 2, &put).ok());
  EXPECT_EQ(put, 2u);
  ASSERT_TRUE(dos::seek(handle, 1).ok());
  uint64_t size = 0;
  ASSERT_TRUE(dos::length(handle, &size).ok());
  EXPECT_EQ(size, 14u);
  ASSERT_TRUE(dos::read(handle, buffer, 1, &got).ok());  // length left the position alone
  EXPECT_EQ(std::string(buffer, got), "1");
  EXPECT_TRUE(dos::close(handle).ok());
  EXPECT_EQ(dir.get("DATA.BIN"), std::string("0123456789\0\0AB", 14));
}

TEST_F(DosFileTest, NextDataSkipsHolesAndAHoleToTheEnd) {
  constexpr uint64_t kData = 512 * 1024;  // one byte of data between two holes
  constexpr uint64_t kSize = 2 * kData;
  int fd = ::open("SPARSE.SR", O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  ASSERT_EQ(pwrite(fd, "x", 1, kData), 1);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  ::close(fd);
  if (static_cast<uint64_t>(st.st_blocks) * 512 >= kSize) GTEST_SKIP() << "this file system keeps no holes";

  int handle = -1;
  ASSERT_TRUE(dos::open("SPARSE.SR", dos::kReadAccess, &handle).ok());
  uint64_t start = 1, end = 1;
  ASSERT_TRUE(dos::next_data(handle, 0, &start, &end).ok());
  EXPECT_GT(start, 0u);
  EXPECT_LE(start, kData);
  EXPECT_GT(end, kData);
  ASSERT_TRUE(dos::next_data(handle, kData, &start, &end).ok());
  EXPECT_EQ(start, kData) << "offset in the data";
  EXPECT_GT(end, kData);
  // A hole to the end ends at the end; at or past the end nothing is told.
  ASSERT_TRUE(dos::next_data(handle, kSize - 512, &start, &end).ok());
  EXPECT_EQ(start, kSize);
  EXPECT_EQ(end, kSize);
  ASSERT_TRUE(dos::next_data(handle, kSize, &start, &end).ok());
  EXPECT_EQ(start, kSize);
  EXPECT_EQ(end, kSize);
  ASSERT_TRUE(dos::next_data(handle, kSize + 512, &start, &end).ok());
  EXPECT_EQ(start, kSize + 512);
  EXPECT_EQ(end, kSize + 512);
  EXPECT_TRUE(dos::close(handle).ok());

  // A file with all its blocks, asked right after its open: data to its end.
  dir.put("DENSE.SR", std::string(4096, 'x'));
  ASSERT_TRUE(dos::open("DENSE.SR", dos::kReadAccess, &handle).ok());
  ASSERT_TRUE(dos::next_data(handle, 0, &start, &end).ok());
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 4096u);
  EXPECT_TRUE(dos::close(handle).ok());

  // The size of the file that opened; a device that opened has none.
  ASSERT_TRUE(dos::open("DENSE.SR", dos::kReadAccess, &handle).ok());
  uint64_t size = 0;
  ASSERT_TRUE(dos::size_of_open(handle, &size).ok());
  EXPECT_EQ(size, 4096u);
  EXPECT_TRUE(dos::close(handle).ok());
  ASSERT_TRUE(dos::open("/dev/zero", dos::kReadAccess, &handle).ok());
  EXPECT_EQ(dos::size_of_open(handle, &size).code, dos::kFileNotFound);
  EXPECT_TRUE(dos::close(handle).ok());

  // A device answers with its own position, which tells nothing.
  ASSERT_TRUE(dos::open("/dev/zero", dos::kReadAccess, &handle).ok());
  ASSERT_TRUE(dos::next_data(handle, 4096, &start, &end).ok());
  EXPECT_EQ(start, 4096u);
  EXPECT_EQ(end, 4096u);
  EXPECT_TRUE(dos::close(handle).ok());
}

TEST_F(DosFileTest, AFullDiskTakesFewerBytesWithoutAnError) {
  int handle = -1;
  ASSERT_TRUE(dos::open("/dev/full", dos::kWriteAccess, &handle).ok());
  uint32_t put = 99;
  dos::Status status = dos::write(handle, "abcdef", 6, &put);
  EXPECT_TRUE(status.ok());
  EXPECT_LT(put, 6u);
  EXPECT_TRUE(dos::close(handle).ok());
}

TEST_F(DosFileTest, ABadHandleIsAnInvalidHandle) {
  int handle = -1;
  dir.put("X.TXT", "x");
  ASSERT_TRUE(dos::open("X.TXT", dos::kReadAccess, &handle).ok());
  ASSERT_TRUE(dos::close(handle).ok());
  char byte;
  uint32_t n = 0;
  uint64_t size = 0;
  EXPECT_EQ(dos::close(handle).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::read(handle, &byte, 1, &n).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::read_at(handle, 0, &byte, 1, &n).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::write(handle, "x", 1, &n).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::seek(handle, 0).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::length(handle, &size).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::next_data(handle, 0, &size, &size).code, dos::kInvalidHandle);
}

TEST_F(DosFileTest, NoFreeDescriptorIsTooManyOpenFiles) {
  dir.put("X.TXT", "x");
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  int fd;
  while ((fd = dup(0)) >= 0) taken.push_back(fd);
  int err = errno;
  int handle = -1;
  dos::Status opened = dos::open("X.TXT", dos::kReadAccess, &handle);
  dos::Status created = dos::create("Y.TXT", &handle);
  for (int t : taken) close(t);
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(err, EMFILE);
  EXPECT_EQ(opened.code, dos::kTooManyOpenFiles);
  EXPECT_EQ(created.code, dos::kTooManyOpenFiles);
  EXPECT_FALSE(opened.device);
}

// The one table from the host's errno to DOS's answer, every row of it.
struct ErrnoCase {
  const char* name;  // the errno's own name, also the case's
  int err;
  uint16_t code;
  bool device;
  bool short_transfer;
};

const ErrnoCase kErrnoCases[] = {
    {"ENOENT", ENOENT, dos::kFileNotFound, false, false},
    {"ENOTDIR", ENOTDIR, dos::kPathNotFound, false, false},
    {"ELOOP", ELOOP, dos::kPathNotFound, false, false},
    {"EACCES", EACCES, dos::kAccessDenied, false, false},
    {"EPERM", EPERM, dos::kAccessDenied, false, false},
    {"EISDIR", EISDIR, dos::kAccessDenied, false, false},
    {"EMFILE", EMFILE, dos::kTooManyOpenFiles, false, false},
    {"ENFILE", ENFILE, dos::kTooManyOpenFiles, false, false},
    {"EBADF", EBADF, dos::kInvalidHandle, false, false},
    {"EXDEV", EXDEV, dos::kNotSameDevice, false, false},
    {"EBUSY", EBUSY, dos::kSharingViolation, false, false},
    {"ETXTBSY", ETXTBSY, dos::kSharingViolation, false, false},
    // An open that meets another program's lease says EAGAIN: the file is in
    // use elsewhere, as a sharing violation says. A read or a write on a device
    // opened non-blocking says it when nothing can move just now: the transfer
    // ends short and reports what it moved.
    {"EAGAIN", EAGAIN, dos::kSharingViolation, false, true},
    {"EROFS", EROFS, dos::kWriteProtected, true, false},
    {"EIO", EIO, dos::kGeneralFailure, true, false},
    {"ENXIO", ENXIO, dos::kDriveNotReady, true, false},
    {"ENODEV", ENODEV, dos::kDriveNotReady, true, false},
    {"ENOMEDIUM", ENOMEDIUM, dos::kDriveNotReady, true, false},
    // A write to a full disk is a short write (the file operations' disk full); a create
    // that finds no room for a new entry is DOS's full directory, which DOS
    // answers with access denied, and the file operations tell apart from a read-only
    // file by the attributes it then cannot read.
    {"ENOSPC", ENOSPC, dos::kAccessDenied, false, true},
    {"EDQUOT", EDQUOT, dos::kAccessDenied, false, true},
    // Anything else is the other failure, never a short transfer.
    {"EINVAL", EINVAL, dos::kOther, false, false},
    {"EFBIG", EFBIG, dos::kOther, false, false},
};

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesDosAnswer) {
  const ErrnoCase& c = GetParam();
  dos::Status status = dos::status_for_errno(c.err);
  EXPECT_EQ(status.code, c.code);
  EXPECT_EQ(status.device, c.device);
  EXPECT_EQ(dos::is_short_transfer(c.err), c.short_transfer);
}

INSTANTIATE_TEST_SUITE_P(Errnos, ErrnoMapping, ::testing::ValuesIn(kErrnoCases),
                         [](const ::testing::TestParamInfo<ErrnoCase>& info) { return std::string(info.param.name); });

}  // namespace
