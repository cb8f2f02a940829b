/*
 * Checks the file object by comparing what its calls return with the bytes that end up on the
 * disk. Most tables of cases run through OpenSubject, which writes a file with known content and
 * opens it either directly or through a buffered view; the test then works through Subject,
 * destroys it and reads the whole file back. Views of one file share its opening, its page cache
 * and its life but keep a position and a buffer each, so several tests play one view against
 * another. Temporary objects also share a private directory and a running name, which is why those
 * tests depend on which objects are alive and in what order they were made.
 */
#include "storage/file_class.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/temporary_names.h"
#include "support/scratch_dir.h"

namespace tessel {
namespace {

using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

namespace fs = std::filesystem;

// Builds the string from a range, not from a C string, so zero bytes inside it are kept.
std::string Bytes(std::initializer_list<uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Bytes that differ from their neighbours, so that a copy off by any offset shows.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  // 131 is odd, so the product alone would repeat after 256 bytes; the term i / 251 breaks that
  // period. Byte 0 is 0 and byte 1 is 131, while byte 256 is 0 + 1 = 1 and so differs from byte 0.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// The first n bytes as text; n must not exceed the size of the vector, which is not checked.
std::string Text(const std::vector<uint8_t>& bytes, size_t n) {
  return std::string(bytes.begin(), bytes.begin() + n);
}

// The last part of the path, the form that TemporaryNamesT::Advance takes and returns.
std::string TemplateOf(const FileClassT& file) { return fs::path(file.Name()).filename().string(); }

// The object under test: a direct file, or a view with a small buffer of a direct file (the
// source, which becomes a view itself). Destroying both puts every byte on the disk.
enum class Kind { kDirect, kView };

// A null view marks the direct case, and both operators then fall back to the source. The view is
// declared last, so it also goes first when a Subject is left to its destructor.
struct Subject {
  std::unique_ptr<FileClassT> source;
  std::unique_ptr<FileClassT> view;

  FileClassT& operator*() const { return view ? *view : *source; }
  FileClassT* operator->() const { return &**this; }
  // Needed before ReadWholeFile wherever bytes may still sit in a buffer. Afterwards both pointers
  // are null, so the operators must not be used again.
  void Destroy() {
    view.reset();
    source.reset();
  }
};

// The file is written anew, so a path can serve case after case. The capacity counts for a view
// alone; its default of 5 is less than a 64-bit integer, which therefore cannot fit in the buffer
// whole. The checks are EXPECTs because an ASSERT needs a function that returns void.
Subject OpenSubject(const std::string& path, const std::string& bytes, Kind kind,
                    uint32_t capacity = 5) {
  WriteWholeFile(path, bytes);
  Subject subject;
  subject.source = std::make_unique<FileClassT>(path.c_str());
  EXPECT_EQ(subject.source->Open(FileClassT::kOpenExisting), 1);
  if (kind == Kind::kView) {
    subject.view = std::make_unique<FileClassT>(subject.source.get(), capacity);
    EXPECT_EQ(subject.view->Status(), 1);
  }
  return subject;
}

// Points $TMPDIR elsewhere while it lives; a private directory made meanwhile lands there.
class TemporaryBase {
 public:
  // The old value is copied at once, since setenv may invalidate the pointer that getenv returned.
  explicit TemporaryBase(const fs::path& base) {
    if (const char* old = getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", base.c_str(), 1);
  }
  ~TemporaryBase() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  // Empty when the variable was not set at all, which differs from being set to an empty string:
  // the destructor then removes the variable instead of setting it.
  std::optional<std::string> saved_;
};

// ---------------------------------------------------------------------------------------------
// Temporary names

TEST(TemporaryNames, TemplateCountsLikeAnOdometer) {
  struct Case {
    const char* from;
    const char* next;
  };
  // The letter after the T turns fastest and carries to its right. From TZBCAAAA the Z falls back
  // to A and the B becomes C, which gives TACCAAAA. After the last name the count goes on at
  // TBAAAAAA, not at TAAAAAAA.
  const Case cases[] = {
      {"TAAAAAAA.TMP", "TBAAAAAA.TMP"}, {"TBAAAAAA.TMP", "TCAAAAAA.TMP"},
      {"TYAAAAAA.TMP", "TZAAAAAA.TMP"}, {"TZAAAAAA.TMP", "TABAAAAA.TMP"},
      {"TZZAAAAA.TMP", "TAABAAAA.TMP"}, {"TZBCAAAA.TMP", "TACCAAAA.TMP"},
      {"TZZZZZZA.TMP", "TAAAAAAB.TMP"}, {"TZZZZZZY.TMP", "TAAAAAAZ.TMP"},
      {"TZZZZZZZ.TMP", "TBAAAAAA.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(TemporaryNamesT::Advance(c.from), c.next);
  }
}

TEST(TemporaryNames, SuccessiveObjectsTakeSuccessiveNamesInThePrivateDirectory) {
  // Names are taken on construction, so the order of these three lines fixes the names compared
  // below. Another temporary object made between them would break the sequence.
  FileClassT first(nullptr);
  FileClassT second(nullptr);
  FileClassT third(nullptr);
  // Asked for while the three objects live, because the directory goes with the last of them.
  const std::string directory = TemporaryDirectory();
  ASSERT_FALSE(directory.empty());

  struct stat info;
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Masking with 0777 drops the bits for the file type and leaves the permissions: all for the
  // owner, none for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_EQ(first.Name(), directory + "/" + TemplateOf(first));
  EXPECT_EQ(TemplateOf(second), TemporaryNamesT::Advance(TemplateOf(first)));
  EXPECT_EQ(TemplateOf(third), TemporaryNamesT::Advance(TemplateOf(second)));
  EXPECT_EQ(second.Name(), directory + "/" + TemplateOf(second));
  // Nothing is created before the file is opened.
  EXPECT_EQ(first.Exists(), 0);
  EXPECT_FALSE(fs::exists(first.Name()));
}

TEST(TemporaryNames, NameOfAnExistingFileIsSkipped) {
  FileClassT first(nullptr);
  // Works out the name the next object would take and occupies it. If first is TBAAAAAA.TMP, the
  // planted file is TCAAAAAA.TMP and second has to become TDAAAAAA.TMP.
  const std::string taken = TemporaryNamesT::Advance(TemplateOf(first));
  const std::string takenPath = TemporaryDirectory() + "/" + taken;
  WriteWholeFile(takenPath, "in the way");

  FileClassT second(nullptr);
  EXPECT_EQ(TemplateOf(second), TemporaryNamesT::Advance(taken));
  EXPECT_EQ(ReadWholeFile(takenPath), "in the way");
  // The planted file belongs to no object, and left in place it would keep the private directory
  // from being removed.
  fs::remove(takenPath);
}

TEST(TemporaryNames, FirstCreateIsExclusiveLaterCreatesTruncate) {
  FileClassT file(nullptr);
  // The file appears after the object chose its name, so the check for existing names made at
  // construction cannot have seen it. The first create has to notice it instead and leave its
  // content alone.
  WriteWholeFile(file.Name(), "planted");
  EXPECT_EQ(file.Open(FileClassT::kCreate), 0);
  EXPECT_EQ(ReadWholeFile(file.Name()), "planted");
  fs::remove(file.Name());

  ASSERT_EQ(file.Open(FileClassT::kCreate), 1);
  EXPECT_EQ(file.Write("first", 5), 1);
  EXPECT_EQ(file.Close(), 1);
  // The object made this file itself, so a second create may empty it. The second text is shorter
  // on purpose: without truncation the file would read "2ndst".
  ASSERT_EQ(file.Open(FileClassT::kCreate), 1);
  EXPECT_EQ(file.Write("2nd", 3), 1);
  EXPECT_EQ(file.Close(), 1);
  EXPECT_EQ(ReadWholeFile(file.Name()), "2nd");
  EXPECT_EQ(file.Delete(), 1);
}

TEST(TemporaryNames, DirectoryGoesWithTheLastTemporaryFileObject) {
  ScratchDir base;
  // The redirection must come before the first temporary object, since the variable matters at the
  // moment the private directory is made.
  TemporaryBase redirect(base.path());
  std::string directory;
  {
    FileClassT unopened(nullptr);
    FileClassT written(nullptr);
    directory = TemporaryDirectory();
    EXPECT_EQ(fs::path(directory).parent_path(), base.path());
    ASSERT_EQ(written.Open(FileClassT::kCreate), 1);
    ASSERT_EQ(written.WriteU32(7), 1);
    FileClassT view(&written, 16);
    EXPECT_EQ(view.WriteU32(8), 1);
    // Deleting through the view removes the shared file, although it was made and opened through
    // the other object.
    EXPECT_EQ(view.Delete(), 1);
    // The file is gone, but three objects still live here, one of which was never opened; the
    // directory waits for all of them.
    EXPECT_TRUE(fs::exists(directory));
  }
  EXPECT_FALSE(fs::exists(directory));
  EXPECT_TRUE(fs::is_empty(base.path()));

  // Destruction never deletes a file, and a directory that is not empty stays.
  std::string leftover;
  {
    FileClassT kept(nullptr);
    ASSERT_EQ(kept.Open(FileClassT::kCreate), 1);
    leftover = kept.Name();
  }
  EXPECT_TRUE(fs::exists(leftover));
  fs::remove(leftover);
  { FileClassT later(nullptr); }
  // The kept file was removed by hand, so one more temporary object that comes and goes is enough
  // to leave nothing behind.
  EXPECT_TRUE(fs::is_empty(base.path()));
}

// A process killed while it indexed leaves its private directory with run files in it. The
// next process of the user that makes a directory removes it, and leaves alone the directory
// of a process that still runs and whatever else lies there.
TEST(TemporaryNames, DirectoriesOfEndedProcessesAreClearedByTheNextOne) {
  ScratchDir base;
  TemporaryBase redirect(base.path());
  // A real process is needed, since the name of the directory holds the process id and the
  // clearing depends on whether that process still runs.
  const pid_t ended = fork();
  if (ended == 0) {
    FileClassT run(nullptr);
    // _exit runs no destructors, so the directory stays behind as after a kill. It flushes no
    // buffers either, hence the explicit Flush. The exit code is 0 only when all three calls
    // succeed.
    _exit(run.Open(FileClassT::kCreate) && run.Write("run", 3) && run.Flush() ? 0 : 1);
  }
  int status = 0;
  // Besides fetching the exit code this reaps the child: until then an ended process still
  // occupies its id.
  waitpid(ended, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(base.path())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  // rfind with position 0 tests whether the name starts with the prefix, here "tessel32-", the
  // child's process id and a dash.
  EXPECT_EQ(left[0].filename().string().rfind("tessel32-" + std::to_string(ended) + "-", 0), 0u);
  EXPECT_FALSE(fs::is_empty(left[0]));

  // The parent of the test stands for another process that still runs, so a directory that carries
  // its id has to survive with its content.
  const fs::path running = base.path() / ("tessel32-" + std::to_string(getppid()) + "-AbCdEf");
  fs::create_directory(running);
  WriteWholeFile((running / "TBAAAAAA.TMP").string(), "still in use");
  // Shares the prefix but has no process id after it, so it must not be taken for the directory of
  // an ended process.
  const fs::path other = base.path() / "tessel32-notes";
  fs::create_directory(other);
  {
    FileClassT next(nullptr);
    EXPECT_FALSE(TemporaryDirectory().empty());
    EXPECT_FALSE(fs::exists(left[0]));
  }
  EXPECT_TRUE(fs::exists(running / "TBAAAAAA.TMP"));
  EXPECT_TRUE(fs::exists(other));
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST(FileClassOpen, ExistingAndMissingFiles) {
  ScratchDir dir;
  const std::string existing = dir.File("existing.bin");
  WriteWholeFile(existing, "abc");
  FileClassT file(existing.c_str());
  EXPECT_EQ(file.Exists(), 1);
  EXPECT_EQ(file.Open(FileClassT::kOpenExisting), 1);
  EXPECT_EQ(file.IsOpen(), 1);
  EXPECT_EQ(file.IsReadOnly(), 0);
  EXPECT_EQ(file.Close(), 1);
  // Closing a file that is already closed succeeds and changes nothing.
  EXPECT_EQ(file.Close(), 1);
  EXPECT_EQ(file.IsOpen(), 0);

  const std::string missing = dir.File("missing.bin");
  FileClassT absent(missing.c_str());
  EXPECT_EQ(absent.Exists(), 0);
  // Opening an existing file does not create a missing one, and the failed open leaves the object
  // usable for the create that follows.
  EXPECT_EQ(absent.Open(FileClassT::kOpenExisting), 0);
  EXPECT_EQ(absent.IsOpen(), 0);
  EXPECT_EQ(absent.Open(FileClassT::kCreate), 1);
  EXPECT_EQ(absent.Exists(), 1);
}

// A read at a place sees what this object has written but not yet flushed, a direct file and
// a view alike, fails when the file ends before the bytes do, and leaves the position as it was.
TEST(FileClassRead, ReadAtSeesUnflushedBytesAndKeepsThePosition) {
  ScratchDir dir;
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view ? "view" : "direct");
    const std::string path = dir.File(view ? "view.bin" : "direct.bin");
    WriteWholeFile(path, "0123456789");
    FileClassT direct(path.c_str());
    ASSERT_EQ(direct.Open(FileClassT::kOpenExisting), 1);
    std::optional<FileClassT> viewOf;
    // Made in the second pass only. Its 64 bytes exceed the file's 10, so the bytes written below
    // fit in the buffer.
    if (view) viewOf.emplace(&direct, 64);
    FileClassT& file = view ? *viewOf : direct;
    ASSERT_EQ(file.Seek(2), 1);
    ASSERT_EQ(file.Write("ab", 2), 1);
    char bytes[6] = {};
    // Writing "ab" at 2 turns the content into 01ab456789, so the five bytes from 1 on are 1ab45.
    // The position stays at 4, just behind the written bytes.
    ASSERT_EQ(file.ReadAt(1, bytes, 5), 1);
    EXPECT_EQ(std::string(bytes, 5), "1ab45");
    EXPECT_EQ(file.Tell(), 4u);
    // Only bytes 8 and 9 exist, one fewer than asked for.
    EXPECT_EQ(file.ReadAt(8, bytes, 3), 0);
    uint8_t next = 0;
    ASSERT_EQ(file.ReadByte(&next), 1);
    EXPECT_EQ(next, '4');
  }
}

// A lock on a range of bytes is taken only when no byte of it is held against it, and each
// byte can be given back on its own: every open of the file is a holder of its own.
TEST(FileClassLock, ARangeIsTakenWholeAndGivenBackByteByByte) {
  ScratchDir dir;
  const std::string path = dir.File("locked.bin");
  WriteWholeFile(path, "abcd");
  struct Case {
    uint32_t heldByte;
    LockKind heldKind;
    bool rangeTaken;  // bytes 1 and 2, shared
  };
  // The taker asks for bytes 1 and 2. An exclusive lock on byte 0 or 3 lies outside and does not
  // matter, one on either byte inside refuses the whole range, and shared locks go together.
  const Case cases[] = {
      {0, LockKind::kExclusive, true},  {1, LockKind::kExclusive, false},
      {2, LockKind::kExclusive, false}, {3, LockKind::kExclusive, true},
      {1, LockKind::kShared, true},     {2, LockKind::kShared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << c.heldByte << " held "
                                    << (c.heldKind == LockKind::kShared ? "shared" : "exclusive"));
    // Both objects are made anew for each case, so the locks of the case before have ended with
    // their holders.
    FileClassT holder(path.c_str());
    FileClassT taker(path.c_str());
    ASSERT_EQ(holder.Open(FileClassT::kOpenExisting), 1);
    ASSERT_EQ(taker.Open(FileClassT::kOpenExisting), 1);
    ASSERT_EQ(holder.Lock(c.heldByte, c.heldKind, false), 1);
    // The last argument is the number of bytes; calls without it lock a single byte.
    EXPECT_EQ(taker.Lock(1, LockKind::kShared, false, 2), c.rangeTaken ? 1 : 0);
  }
  FileClassT reader(path.c_str());
  FileClassT writer(path.c_str());
  ASSERT_EQ(reader.Open(FileClassT::kOpenExisting), 1);
  ASSERT_EQ(writer.Open(FileClassT::kOpenExisting), 1);
  ASSERT_EQ(reader.Lock(1, LockKind::kShared, false, 2), 1);
  EXPECT_EQ(writer.Lock(2, LockKind::kExclusive, false), 0);
  // Gives back byte 2 of a range that was taken in one call. The writer can then have byte 2 but
  // not byte 1, until that is given back too.
  ASSERT_EQ(reader.Lock(2, LockKind::kNone, false), 1);
  EXPECT_EQ(writer.Lock(2, LockKind::kExclusive, false), 1);
  EXPECT_EQ(writer.Lock(1, LockKind::kExclusive, false), 0);
  ASSERT_EQ(reader.Lock(1, LockKind::kNone, false), 1);
  EXPECT_EQ(writer.Lock(1, LockKind::kExclusive, false), 1);
}

// 0 when a read-only file opens as such, else the number of the first broken expectation.
int ReadOnlyOpenFault(const std::string& path) {
  // Answers with a number instead of using test expectations, because it may run in a child
  // process of which the parent sees no more than the exit code.
  FileClassT file(path.c_str());
  if (file.Open(FileClassT::kOpenExisting) != 1) return 1;
  if (file.IsReadOnly() != 1) return 2;
  uint8_t bytes[3];
  if (file.Read(bytes, 3) != 1 || std::memcmp(bytes, "abc", 3) != 0) return 3;
  if (file.Write("x", 1) != 0) return 4;
  return 0;
}

TEST(FileClassOpen, ReadOnlyFileOpensForReadingOnly) {
  ScratchDir dir;
  const std::string path = dir.File("read-only.bin");
  WriteWholeFile(path, "abc");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // Without root's rights the permission bits already apply to this process, so the check can run
  // here directly.
  if (geteuid() != 0) {
    EXPECT_EQ(ReadOnlyOpenFault(path), 0);
    return;
  }
  // Root may write any file: an unprivileged child process makes the check.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // The child gives up root before it opens the file, and mode 0755 on the directory lets it reach
  // the path. Code 99 means the change of user failed and cannot be confused with the faults 1 to
  // 4; only 0 passes.
  EXPECT_EXIT(_exit(setuid(65534) == 0 ? ReadOnlyOpenFault(path) : 99), testing::ExitedWithCode(0),
              "");
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

// Width 8 is the 64-bit field: four zero bytes and a 32-bit value.
int WriteInteger(FileClassT& file, int width, uint32_t value) {
  switch (width) {
    case 1: return file.WriteByte(static_cast<uint8_t>(value));
    case 2: return file.WriteU16(static_cast<uint16_t>(value));
    case 4: return file.WriteU32(value);
    default: return file.WriteU64(value);
  }
}

// The value read, or 99 when the read fails.
uint32_t ReadInteger(FileClassT& file, int width) {
  // Takes widths 2, 4 and 8, and any other width is read as 8. No successful read in the table
  // gives 99, so that value tells a failure apart.
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  switch (width) {
    case 2: return file.ReadU16(&u16) ? u16 : 99u;
    case 4: return file.ReadU32(&u32) ? u32 : 99u;
    default: return file.ReadU64(&u32) ? u32 : 99u;
  }
}

TEST(FileClassIntegers, AreBigEndian) {
  struct WriteCase {
    int width;
    uint32_t value;
    std::string bytes;
  };
  // The highest byte comes first: 258 is 1 * 256 + 2 and is stored as 0, 0, 1, 2.
  const WriteCase writes[] = {
      {8, 5, Bytes({0, 0, 0, 0, 0, 0, 0, 5})},
      {4, 258, Bytes({0, 0, 1, 2})},
      {4, 0xFFFFFFFEu, Bytes({0xFF, 0xFF, 0xFF, 0xFE})},
      {2, 0x1234, Bytes({0x12, 0x34})},
      {1, 0xAB, Bytes({0xAB})},
  };
  struct ReadCase {
    int width;
    std::string bytes;
    uint32_t value;
  };
  // The 64-bit read hands back the lower 32 bits, so the 1 in the upper half is dropped and the
  // value is 2. The last case has three bytes for a four-byte integer and must fail.
  const ReadCase reads[] = {
      {8, Bytes({0, 0, 0, 1, 0, 0, 0, 2}), 2},
      {4, Bytes({0, 0, 1, 2}), 258},
      {2, Bytes({0x12, 0x34}), 0x1234},
      {4, Bytes({0, 0, 1}), 99},
  };
  ScratchDir dir;
  const std::string path = dir.File("integers.bin");
  for (Kind kind : {Kind::kDirect, Kind::kView}) {
    SCOPED_TRACE(kind == Kind::kView ? "view" : "direct");
    for (const WriteCase& c : writes) {
      SCOPED_TRACE(c.value);
      Subject file = OpenSubject(path, "", kind);
      EXPECT_EQ(WriteInteger(*file, c.width, c.value), 1);
      // The position counts bytes that were written but may still be in the buffer.
      EXPECT_EQ(file->Tell(), c.bytes.size());
      file.Destroy();
      EXPECT_EQ(ReadWholeFile(path), c.bytes);
    }
    for (const ReadCase& c : reads) {
      SCOPED_TRACE(c.bytes.size());
      Subject file = OpenSubject(path, c.bytes, kind);
      EXPECT_EQ(ReadInteger(*file, c.width), c.value);
    }
  }
}

TEST(FileClassRead, ShortReadsAtTheEnd) {
  struct Case {
    const char* name;
    Kind kind;
    uint32_t capacity;
    uint32_t tellAfterRead;   // a view copies what there is, a direct file copies nothing
    uint32_t tellAfterItems;  // ReadItems(4, 3) over 6 bytes: one whole item
    int byteAfterItems;       // the next byte is read where the position says
    // What ReadByte returns at the end: -1 for a direct file and 0 for a view. Callers must
    // compare with 1, since -1 counts as true in a condition.
    int byteAtEnd;
  };
  // From position 10 there are 6 bytes left. The failed read of 10 leaves a direct file at 10 and
  // a view at 16. Three items of 4 bytes yield one whole item: the direct file stops behind it at
  // 14, where E is next, while the view has used up the odd two bytes as well and stands at 16.
  const Case cases[] = {
      {"direct", Kind::kDirect, 0, 10, 14, 1, -1},
      {"view of 4 bytes", Kind::kView, 4, 16, 16, 0, 0},
      {"view of 5 bytes", Kind::kView, 5, 16, 16, 0, 0},
      {"view of 4096 bytes", Kind::kView, 4096, 16, 16, 0, 0},
  };
  ScratchDir dir;
  const std::string content = "0123456789ABCDEF";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subject file = OpenSubject(dir.File("short.bin"), content, c.kind, c.capacity);
    // The filler shows which bytes a short read touched: a view copies six, so the seventh is
    // still a dot.
    std::vector<uint8_t> dest(12, '.');

    ASSERT_EQ(file->Seek(10), 1);
    EXPECT_EQ(file->Read(dest.data(), 10), 0);
    EXPECT_EQ(file->Tell(), c.tellAfterRead);
    if (c.kind == Kind::kView) {
      EXPECT_EQ(Text(dest, 7), "ABCDEF.");
    }

    ASSERT_EQ(file->Seek(10), 1);
    EXPECT_EQ(file->ReadItems(dest.data(), 4, 3), 1u);
    EXPECT_EQ(file->Tell(), c.tellAfterItems);
    EXPECT_EQ(Text(dest, 4), "ABCD");
    uint8_t byte = 0;
    EXPECT_EQ(file->ReadByte(&byte), c.byteAfterItems);
    if (c.byteAfterItems == 1) {
      EXPECT_EQ(byte, 'E');
    }

    // The bytes that are there can still be read after a short read.
    ASSERT_EQ(file->Seek(10), 1);
    EXPECT_EQ(file->Read(dest.data(), 6), 1);
    EXPECT_EQ(Text(dest, 6), "ABCDEF");

    EXPECT_EQ(file->ReadByte(&byte), c.byteAtEnd);
    // Having met the end does not stick: after a seek back, the last byte reads normally.
    ASSERT_EQ(file->Seek(15), 1);
    EXPECT_EQ(file->ReadByte(&byte), 1);
    EXPECT_EQ(byte, 'F');
  }
}

TEST(FileClassRead, DirectFileReadsAndWritesOnWithoutSeeking) {
  ScratchDir dir;
  const std::string path = dir.File("direct.bin");
  Subject file = OpenSubject(path, "0123456789", Kind::kDirect);
  std::vector<uint8_t> dest(2);
  // A C stream needs a seek or a flush between writing and reading; callers of the file object
  // need neither. "ab" covers bytes 0 and 1, the read takes 2 and 3, and "cd" lands on 4 and 5,
  // which leaves the position at 6.
  EXPECT_EQ(file->Write("ab", 2), 1);
  EXPECT_EQ(file->Read(dest.data(), 2), 1);
  EXPECT_EQ(Text(dest, 2), "23");
  EXPECT_EQ(file->Write("cd", 2), 1);
  EXPECT_EQ(file->Tell(), 6u);
  file.Destroy();
  EXPECT_EQ(ReadWholeFile(path), "ab23cd6789");
}

// ---------------------------------------------------------------------------------------------
// Views

TEST(FileClassView, ReadAfterWritesReturnsTheBytesThatFollow) {
  ScratchDir dir;
  const std::string path = dir.File("view.bin");
  // The five bytes written below overfill a buffer of 4, fill one of 5 exactly and vanish in one
  // of 4096, which could also hold the whole file.
  for (uint32_t capacity : {4u, 5u, 4096u}) {
    SCOPED_TRACE(capacity);
    Subject file = OpenSubject(path, "0123456789ABCDEF", Kind::kView, capacity);
    // Making a view of a direct file turns that file into a view too, with a buffer and a position
    // of its own.
    EXPECT_TRUE(file.source->IsView());
    std::vector<uint8_t> dest(8);

    ASSERT_EQ(file->Seek(2), 1);
    // Covers bytes 2 to 6, so the read that follows must start at 7 and end at 10, not return
    // bytes buffered before the write.
    ASSERT_EQ(file->Write("vwxyz", 5), 1);
    EXPECT_EQ(file->Read(dest.data(), 3), 1);
    EXPECT_EQ(Text(dest, 3), "789");
    EXPECT_EQ(file->Tell(), 10u);

    // The written bytes are on the shared file: the source sees them through its own buffer.
    ASSERT_EQ(file.source->Seek(0), 1);
    EXPECT_EQ(file.source->Read(dest.data(), 8), 1);
    EXPECT_EQ(Text(dest, 8), "01vwxyz7");
    file.Destroy();
    EXPECT_EQ(ReadWholeFile(path), "01vwxyz789ABCDEF");
  }
}

TEST(FileClassView, CloseWritesBackEveryViewAndKeepsTheStreamOpen) {
  ScratchDir dir;
  Subject file = OpenSubject(dir.File("close.bin"), std::string(16, '-'), Kind::kView, 8);
  // The shared file now has three views: this one, the subject's view and the source, which became
  // one itself.
  FileClassT other(file.source.get(), 8);
  ASSERT_EQ(file->Seek(0), 1);
  ASSERT_EQ(file->Write("aaaa", 4), 1);
  ASSERT_EQ(other.Seek(8), 1);
  ASSERT_EQ(other.Write("bbbb", 4), 1);

  // Closing the source, which wrote nothing, has to bring the pending bytes of the two other views
  // to the file. The new reader below finds both groups there.
  EXPECT_EQ(file.source->Close(), 1);
  EXPECT_EQ(other.IsOpen(), 1);
  // Made on an open file, the view answers Open at once and stays where it is.
  ASSERT_EQ(other.Seek(2), 1);
  EXPECT_EQ(other.Open(FileClassT::kOpenExisting), 1);
  FileClassT reader(file.source.get(), 64);
  std::vector<uint8_t> dest(16);
  ASSERT_EQ(reader.Seek(0), 1);
  EXPECT_EQ(reader.Read(dest.data(), 16), 1);
  EXPECT_EQ(Text(dest, 16), "aaaa----bbbb----");
  EXPECT_EQ(other.Tell(), 2u);
}

TEST(FileClassView, ViewsOfAClosedFileOpenTogetherAndResumeWhereTheyWere) {
  ScratchDir dir;
  const std::string path = dir.File("closed.bin");
  WriteWholeFile(path, "0123456789");
  FileClassT source(path.c_str());
  // A view can be made of a file that is not open. It starts closed, and opening it opens the
  // source as well.
  FileClassT view(&source, 4);
  EXPECT_EQ(view.IsOpen(), 0);
  ASSERT_EQ(view.Open(FileClassT::kOpenExisting), 1);
  EXPECT_EQ(source.IsOpen(), 1);

  std::vector<uint8_t> dest(3);
  ASSERT_EQ(view.Seek(3), 1);
  ASSERT_EQ(view.Read(dest.data(), 2), 1);
  EXPECT_EQ(view.Close(), 1);
  // A seek on a closed view reports success but does not change where it resumes: it read 2 bytes
  // from 3 before closing, so it opens again at 5.
  EXPECT_EQ(view.Seek(8), 1);
  ASSERT_EQ(view.Open(FileClassT::kOpenExisting), 1);
  EXPECT_EQ(view.Tell(), 5u);
  EXPECT_EQ(view.Read(dest.data(), 3), 1);
  EXPECT_EQ(Text(dest, 3), "567");
}

TEST(FileClassView, SharedFileLivesUntilTheLastView) {
  ScratchDir dir;
  const std::string path = dir.File("owner.bin");
  Subject file = OpenSubject(path, "0123456789", Kind::kView, 4);
  // Destroys the object that opened the file; the view keeps the shared file open and can still
  // read and write.
  file.source.reset();
  std::vector<uint8_t> dest(4);
  ASSERT_EQ(file->Seek(6), 1);
  EXPECT_EQ(file->Read(dest.data(), 4), 1);
  EXPECT_EQ(Text(dest, 4), "6789");
  ASSERT_EQ(file->SeekEnd(), 1);
  ASSERT_EQ(file->Write("AB", 2), 1);
  // A direct file does count its buffered writes in the size, so the two kinds differ here. A view
  // needs a Flush before its size includes them.
  EXPECT_EQ(file->FileSize(), 10u);  // unwritten bytes are the view's own until written back
  file.view.reset();
  EXPECT_EQ(ReadWholeFile(path), "0123456789AB");
}

// ---------------------------------------------------------------------------------------------
// Size, deletion, truncation

TEST(FileClassSize, LeavesTheFileAsItFoundIt) {
  ScratchDir dir;
  const std::string path = dir.File("size.bin");
  WriteWholeFile(path, std::string(16, 'x'));
  FileClassT file(path.c_str());
  // Works on a closed file too, and leaves it closed.
  EXPECT_EQ(file.FileSize(), 16u);
  EXPECT_EQ(file.IsOpen(), 0);

  ASSERT_EQ(file.Open(FileClassT::kOpenExisting), 1);
  ASSERT_EQ(file.Seek(3), 1);
  EXPECT_EQ(file.FileSize(), 16u);
  EXPECT_EQ(file.Tell(), 3u);
  uint8_t byte = 0;
  EXPECT_EQ(file.ReadByte(&byte), 1);

  FileClassT view(&file, 8);
  ASSERT_EQ(view.Seek(5), 1);
  EXPECT_EQ(view.FileSize(), 16u);
  EXPECT_EQ(view.Tell(), 5u);

  FileClassT missing(dir.File("missing.bin").c_str());
  // A missing file reports 0, the same as an empty one; Exists tells them apart.
  EXPECT_EQ(missing.FileSize(), 0u);
}

// The size covers the bytes a stream still buffers to write, and bytes another file object
// appended since; asking never moves the reading on.
TEST(FileClassSize, CountsBufferedWritesAndBytesAppendedElsewhere) {
  ScratchDir dir;
  const std::string path = dir.File("grown.bin");
  FileClassT writer(path.c_str());
  ASSERT_EQ(writer.Open(FileClassT::kCreate), 1);
  ASSERT_EQ(writer.Write("0123456789", 10), 1);
  EXPECT_EQ(writer.FileSize(), 10u);
  ASSERT_EQ(writer.Write("AB", 2), 1);
  EXPECT_EQ(writer.FileSize(), 12u);
  EXPECT_EQ(writer.Tell(), 12u);

  FileClassT reader(path.c_str());
  ASSERT_EQ(reader.Open(FileClassT::kOpenExisting), 1);
  std::vector<uint8_t> dest(4);
  // Reads before the file grows, so the size asked for below must not come from what the reader
  // knew at this point.
  ASSERT_EQ(reader.Read(dest.data(), 2), 1);
  ASSERT_EQ(writer.Write("CDEF", 4), 1);
  ASSERT_EQ(writer.Close(), 1);
  // The 12 bytes from before and the 4 appended, which Close has put on the disk.
  EXPECT_EQ(reader.FileSize(), 16u);
  EXPECT_EQ(reader.Tell(), 2u);
  ASSERT_EQ(reader.Read(dest.data(), 4), 1);
  EXPECT_EQ(Text(dest, 4), "2345");
}

TEST(FileClassDelete, OpenTemporaryFileIsClosedAndRemoved) {
  FileClassT file(nullptr);
  ASSERT_EQ(file.Open(FileClassT::kCreate), 1);
  ASSERT_EQ(file.Write("data", 4), 1);
  EXPECT_EQ(file.Exists(), 1);
  EXPECT_EQ(file.Delete(), 1);
  EXPECT_EQ(file.IsOpen(), 0);
  EXPECT_EQ(file.Exists(), 0);
  EXPECT_FALSE(fs::exists(file.Name()));
  // With the file gone, a second delete reports failure.
  EXPECT_EQ(file.Delete(), 0);
}

TEST(FileClassTruncate, ShortensTheFileAndKeepsThePosition) {
  ScratchDir dir;
  const std::string path = dir.File("truncate.bin");
  for (Kind kind : {Kind::kDirect, Kind::kView}) {
    SCOPED_TRACE(kind == Kind::kView ? "view" : "direct");
    Subject file = OpenSubject(path, "0123456789ABCDEF", kind);
    std::vector<uint8_t> dest(6);
    ASSERT_EQ(file->Seek(12), 1);
    ASSERT_EQ(file->Read(dest.data(), 2), 1);
    // The position of 14 is kept although the file now ends at 5. It is valid but lies past the
    // end, so the test seeks back before it reads.
    EXPECT_EQ(file->Truncate(5), 1);
    EXPECT_EQ(file->Tell(), 14u);
    EXPECT_EQ(file->FileSize(), 5u);
    ASSERT_EQ(file->Seek(0), 1);
    // Asks for one byte more than the five left. Bytes still buffered from before the cut must not
    // make up the difference.
    EXPECT_EQ(file->Read(dest.data(), 6), 0);
    EXPECT_EQ(file->Sync(), 1);
    file.Destroy();
    EXPECT_EQ(ReadWholeFile(path), "01234");
  }
  FileClassT closed(path.c_str());
  // Unlike FileSize, Sync and Truncate do not open a closed file for themselves; they fail.
  EXPECT_EQ(closed.Sync(), 0);
  EXPECT_EQ(closed.Truncate(0), 0);
}

// ---------------------------------------------------------------------------------------------
// Page cache

// Asks for the 16-byte page at position and reports whether the file was read for it: the
// file's bytes there are changed first through an open of its own, which only a read sees.
bool ReadsFileFor(FileClassT& file, uint32_t position) {
  // Kept between calls so that each check writes another letter: a page cached by an earlier check
  // then cannot pass for a fresh read.
  static char fill = 'a';
  const std::string fresh(16, fill++);
  const int other = open(file.Name().c_str(), O_WRONLY);
  EXPECT_GE(other, 0);
  EXPECT_EQ(pwrite(other, fresh.data(), fresh.size(), position), 16);
  close(other);
  // Asking has effects of its own: the page becomes the most recently used, and if it was not held
  // it is read in and may push out another. The order of checks in a test therefore matters.
  const uint8_t* page = file.GetPage(position, 16);
  EXPECT_NE(page, nullptr);
  return page != nullptr && std::string(reinterpret_cast<const char*>(page), 16) == fresh;
}

TEST(FileClassPageCache, RepeatedPageIsReadOnce) {
  ScratchDir dir;
  Subject file = OpenSubject(dir.File("pages.bin"), Pattern(96), Kind::kDirect);
  // The limit starts at 0, and a change of 0 already raises it to the minimum of 4, so the two
  // pages below can be held together.
  file->RaisePageLimit(0);
  EXPECT_TRUE(ReadsFileFor(*file, 32));
  const uint8_t* first = file->GetPage(32, 16);
  // The file's bytes were changed again just before, yet the cached page comes back: writes made
  // elsewhere do not refresh it.
  EXPECT_FALSE(ReadsFileFor(*file, 32));
  EXPECT_EQ(file->GetPage(32, 16), first);
  EXPECT_EQ(file->PagesHeld(), 1u);
  // A different size at the same position is another page.
  EXPECT_NE(file->GetPage(32, 8), nullptr);
  EXPECT_EQ(file->PagesHeld(), 2u);
}

TEST(FileClassPageCache, LeastRecentlyUsedPageIsEvicted) {
  struct Case {
    const char* name;
    std::vector<uint32_t> asked;
    uint32_t evicted;
  };
  // The limit is 4, so the fifth distinct page pushes one out. In the second case asking for 0
  // again makes it the newest, which leaves 16 as the oldest. Repeating 48 changes nothing, as it
  // was the newest already.
  const Case cases[] = {
      {"five in turn", {0, 16, 32, 48, 64}, 0},
      {"first asked again", {0, 16, 32, 48, 0, 64}, 16},
      {"last asked again", {0, 16, 32, 48, 48, 64}, 0},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subject file = OpenSubject(dir.File("lru.bin"), Pattern(96), Kind::kDirect);
    ASSERT_EQ(file->RaisePageLimit(0), 1);
    for (uint32_t position : c.asked) ASSERT_NE(file->GetPage(position, 16), nullptr);
    EXPECT_EQ(file->PagesHeld(), 4u);
    for (uint32_t position : {0u, 16u, 32u, 48u, 64u}) {
      // The held pages are checked first. Checking the evicted one reads it in again and pushes
      // out another, which would spoil the checks that followed.
      if (position != c.evicted) {
        EXPECT_FALSE(ReadsFileFor(*file, position)) << position;
      }
    }
    EXPECT_TRUE(ReadsFileFor(*file, c.evicted));
  }
}

TEST(FileClassPageCache, LimitIsAtLeastFour) {
  struct Step {
    int32_t change;
    uint32_t limit;
  };
  // The change is added to the current limit and the result is held at 4 or more: 14 - 3 is 11,
  // and 11 - 100 gives 4. The excess is not remembered, so adding 1 then gives 5.
  const Step steps[] = {{0, 4}, {10, 14}, {-3, 11}, {-100, 4}, {1, 5}};
  FileClassT file(nullptr);
  EXPECT_EQ(file.PageLimit(), 0u);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.change);
    EXPECT_EQ(file.RaisePageLimit(s.change), 1);
    EXPECT_EQ(file.PageLimit(), s.limit);
  }
}

TEST(FileClassPageCache, ReleaseEvictsOldestAndCloseKeepsPages) {
  ScratchDir dir;
  Subject file = OpenSubject(dir.File("release.bin"), Pattern(96), Kind::kDirect);
  file->RaisePageLimit(0);
  for (uint32_t position : {0u, 16u, 32u, 48u}) ASSERT_NE(file->GetPage(position, 16), nullptr);
  EXPECT_EQ(file->ReleasePages(1), 1);
  EXPECT_EQ(file->PagesHeld(), 3u);
  // The oldest page, at 0, was the one released. This check reads it in again, so four pages are
  // held from here on.
  EXPECT_TRUE(ReadsFileFor(*file, 0));

  ASSERT_EQ(file->Close(), 1);
  // The file is closed, so this page can only come from the cache. The page at 80 was not asked
  // for before and cannot be read now, hence the null below.
  const uint8_t* cached = file->GetPage(48, 16);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached), 16), Pattern(96).substr(48, 16));
  EXPECT_EQ(file->GetPage(80, 16), nullptr);

  // Asking for more pages than are held releases what there is and still succeeds.
  EXPECT_EQ(file->ReleasePages(10), 1);
  EXPECT_EQ(file->PagesHeld(), 0u);
}

TEST(FileClassPageCache, ViewsShareTheirFilesPages) {
  ScratchDir dir;
  Subject file = OpenSubject(dir.File("shared.bin"), Pattern(96), Kind::kView);
  const uint8_t* page = file->GetPage(16, 16);
  ASSERT_NE(page, nullptr);
  // The same pointer from both objects shows one cache, not two copies of the page.
  EXPECT_EQ(file.source->GetPage(16, 16), page);
  EXPECT_EQ(file.source->PagesHeld(), 1u);
  // Pages are read from the shared file and move no view.
  EXPECT_EQ(file->Tell(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(FileClassCopy, RangesAndTailsBetweenFiles) {
  struct Case {
    const char* name;
    Kind sourceKind;
    Kind destinationKind;
    bool toEnd;
    uint32_t from;
    uint32_t count;  // ignored when copying to the end
  };
  constexpr uint32_t kSize = 200000;  // several copy chunks and an odd tail
  const Case cases[] = {
      {"range, direct to direct", Kind::kDirect, Kind::kDirect, false, 100, 150000},
      {"range, view to view", Kind::kView, Kind::kView, false, 3, 140001},
      {"range of nothing", Kind::kDirect, Kind::kDirect, false, 50, 0},
      {"tail, direct to direct", Kind::kDirect, Kind::kDirect, true, 1000, 0},
      {"tail, view to view", Kind::kView, Kind::kView, true, 0, 0},
      {"tail from beyond the end", Kind::kDirect, Kind::kView, true, kSize + 5, 0},
  };
  ScratchDir dir;
  const std::string content = Pattern(kSize);
  const std::string destinationPath = dir.File("destination.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subject source = OpenSubject(dir.File("source.bin"), content, c.sourceKind, 4096);
    Subject destination = OpenSubject(destinationPath, "HEAD", c.destinationKind, 4096);
    // Copies go to the destination's position, so this appends them behind HEAD.
    ASSERT_EQ(destination->SeekEnd(), 1);
    const int copied = c.toEnd ? destination->CopyToEnd(&*source, c.from)
                               : destination->CopyRange(&*source, c.from, c.count);
    EXPECT_EQ(copied, 1);
    // substr throws when its start lies past the end, so the start is capped. A tail from beyond
    // the end then adds nothing, and the copy itself still has to report success.
    const size_t from = std::min<size_t>(c.from, kSize);
    const std::string expected =
        "HEAD" + content.substr(from, c.toEnd ? std::string::npos : c.count);
    EXPECT_EQ(destination->Tell(), expected.size());
    destination.Destroy();
    // Compares inside EXPECT_TRUE so that a mismatch does not print two strings of up to 200000
    // bytes.
    EXPECT_TRUE(ReadWholeFile(destinationPath) == expected);
  }
}

TEST(FileClassCopy, WithinOneFile) {
  struct Case {
    const char* name;
    Kind kind;
    bool toEnd;
    uint32_t from;
    uint32_t count;
  };
  constexpr uint32_t kSize = 100000;
  const Case cases[] = {
      {"range through a view", Kind::kView, false, 10, 70000},
      {"tail through a view", Kind::kView, true, 0, kSize},
      {"range on a direct file", Kind::kDirect, false, 1, 66000},
  };
  ScratchDir dir;
  const std::string content = Pattern(kSize);
  const std::string path = dir.File("same.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subject file = OpenSubject(path, content, c.kind, 4096);
    ASSERT_EQ(file->SeekEnd(), 1);
    // In the view cases the source is a second view with a position of its own; in the direct case
    // it is the destination itself, which has to read and append by turns. A copy to the end must
    // stop at the end as it was at the start, or it would chase the bytes it appends.
    const int copied = c.toEnd ? file->CopyToEnd(file.source.get(), c.from)
                               : file->CopyRange(file.source.get(), c.from, c.count);
    EXPECT_EQ(copied, 1);
    // Holds for the tail as well, since that case names the full size as its count.
    EXPECT_EQ(file->Tell(), kSize + c.count);
    file.Destroy();
    EXPECT_TRUE(ReadWholeFile(path) == content + content.substr(c.from, c.count));
  }
}

TEST(FileClassCopy, RangePastTheSourceEndFails) {
  ScratchDir dir;
  Subject source = OpenSubject(dir.File("source.bin"), Pattern(1000), Kind::kDirect);
  Subject destination = OpenSubject(dir.File("destination.bin"), "", Kind::kDirect);
  // 900 + 101 is 1001, one byte past the 1000 in the source.
  EXPECT_EQ(destination->CopyRange(&*source, 900, 101), 0);
  FileClassT closed(dir.File("source.bin").c_str());
  // A copy does not open its source: a closed one fails although the file exists.
  EXPECT_EQ(destination->CopyToEnd(&closed, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// The 4 GiB limit

TEST(FileClassLimit, NoWriteReachesFourGiB) {
  enum class Op { kWrite, kWriteByte, kCopyRange };
  struct Case {
    const char* name;
    Kind kind;
    Op op;
    uint32_t position;
    uint32_t bytes;
    int accepted;
  };
  // Sizes and positions are 32 bits wide, so the end of a write may be 0xFFFFFFFF at most. From
  // 0xFFFFFFF0, 15 bytes end exactly there, while 16 would end at 0x100000000. For the same reason
  // a byte at 0xFFFFFFFF is refused and one at 0xFFFFFFFE is taken.
  const Case cases[] = {
      {"32 bytes before the end", Kind::kDirect, Op::kWrite, 0xFFFFFFF0u, 32, 0},
      {"32 bytes through a view", Kind::kView, Op::kWrite, 0xFFFFFFF0u, 32, 0},
      {"16 bytes, one too many", Kind::kDirect, Op::kWrite, 0xFFFFFFF0u, 16, 0},
      {"15 bytes up to the last position", Kind::kDirect, Op::kWrite, 0xFFFFFFF0u, 15, 1},
      {"15 bytes through a view", Kind::kView, Op::kWrite, 0xFFFFFFF0u, 15, 1},
      {"byte at the last position", Kind::kDirect, Op::kWriteByte, 0xFFFFFFFFu, 1, 0},
      {"byte before it", Kind::kView, Op::kWriteByte, 0xFFFFFFFEu, 1, 1},
      {"copy of 32 bytes", Kind::kDirect, Op::kCopyRange, 0xFFFFFFF0u, 32, 0},
  };
  ScratchDir dir;
  const std::string path = dir.File("huge.bin");
  WriteWholeFile(dir.File("source.bin"), Pattern(64));
  FileClassT source(dir.File("source.bin").c_str());
  ASSERT_EQ(source.Open(FileClassT::kOpenExisting), 1);
  const std::string bytes = Pattern(32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subject file = OpenSubject(path, "", c.kind, 64);
    // Seeks far past the end of an empty file. The gap before the written bytes becomes a hole,
    // which takes hardly any space on file systems that support sparse files.
    ASSERT_EQ(file->Seek(c.position), 1);
    int written = 0;
    switch (c.op) {
      case Op::kWrite: written = file->Write(bytes.data(), c.bytes); break;
      case Op::kWriteByte: written = file->WriteByte(0x5A); break;
      case Op::kCopyRange: written = file->CopyRange(&source, 0, c.bytes); break;
    }
    EXPECT_EQ(written, c.accepted);
    // A view's size leaves out bytes not yet written back, so they are flushed before the size is
    // checked.
    EXPECT_EQ(file->Flush(), 1);
    // A refused write must leave the file empty: no part of it may be written up to the limit.
    EXPECT_EQ(file->FileSize(), c.accepted ? c.position + c.bytes : 0u);
    file.Destroy();
    fs::remove(path);
  }
}

}  // namespace
}  // namespace tessel
