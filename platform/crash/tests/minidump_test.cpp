// The minidump writer and reader: streams, threads, modules, bad handles and damaged dumps.
#include "platform/crash/minidump.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/crash/minidump_reader.h"
#include "platform/files/file_object.h"
#include "platform/files/fileapi.h"
#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"

namespace {

// The tests that write a dump share this one file, so each has to load its own dump before the
// next test truncates it.
std::string DumpPath() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "test.dmp";
}

HANDLE CreateDump(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_FLAG_WRITE_THROUGH, nullptr);
}

TEST(MiniDump, WritesTheStandardStreamsWithoutException) {
  std::string path = DumpPath();
  HANDLE file = CreateDump(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const char text[] = "flow log text";
  // strlen leaves out the terminating 0, so the stream read back compares equal to the text
  // without trimming.
  MINIDUMP_USER_STREAM stream{65536, static_cast<ULONG>(std::strlen(text)),
                              const_cast<char*>(text)};
  MINIDUMP_USER_STREAM_INFORMATION user{1, &stream};
  ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                MiniDumpNormal, nullptr, &user, nullptr));
  CloseHandle(file);

  platform::MiniDumpReader reader;
  ASSERT_TRUE(reader.Load(path));
  EXPECT_EQ(reader.header().Signature, 0x504D444Du);
  // Only the low 16 bits hold the format version; the high half is left to the implementation and
  // is not compared.
  EXPECT_EQ(reader.header().Version & 0xFFFF, 0xA793u);
  std::set<ULONG32> types;
  for (const MINIDUMP_DIRECTORY& entry : reader.directory()) types.insert(entry.StreamType);
  // Comparing whole sets also proves that no further stream type was written. The order of the
  // directory does not matter, and a repeated type would not show.
  EXPECT_EQ(types, (std::set<ULONG32>{ThreadListStream, ModuleListStream, MemoryListStream,
                                      SystemInfoStream, 65536}));
  auto bytes = reader.Stream(65536);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
  // The dump was written with a null exception argument, so the reader must find no exception
  // stream.
  EXPECT_FALSE(reader.Exception());

  auto info = reader.SystemInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->PlatformId, MINIDUMP_PLATFORM_LINUX);
  EXPECT_GE(info->NumberOfProcessors, 1);

  bool selfListed = false;
  for (const MINIDUMP_THREAD& t : reader.Threads()) {
    if (t.ThreadId != GetCurrentThreadId()) continue;
    selfListed = true;
    EXPECT_GT(t.Stack.Memory.DataSize, 0u);  // the calling thread's own stack
    // A local of this running function lies on the calling thread's stack, so its address must
    // fall between the start of the saved range and its end. That checks the range itself and not
    // just its size.
    auto local = reinterpret_cast<ULONG64>(&selfListed);
    EXPECT_LE(t.Stack.StartOfMemoryRange, local);
    EXPECT_GT(t.Stack.StartOfMemoryRange + t.Stack.Memory.DataSize, local);
  }
  EXPECT_TRUE(selfListed);
  bool sawTestBinary = false;
  for (const auto& m : reader.Modules()) {
    EXPECT_GT(m.size, 0u);
    sawTestBinary |= m.name.find(u"platform_crash_test") != std::u16string::npos;
  }
  EXPECT_TRUE(sawTestBinary);
}

TEST(MiniDump, ListsBlockedThreadsWithTheirStacks) {
  // 0 means the thread has not published its id yet; the loop below yields until it has.
  std::atomic<DWORD> tid{0};
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread blocked([&] {
    tid = GetCurrentThreadId();
    char c;
    // A read that fails, for instance because a signal interrupts it, is tried again, so the
    // thread stays alive until the byte arrives.
    while (read(fds[0], &c, 1) < 0) {
    }
  });
  while (!tid) std::this_thread::yield();
  usleep(20000);  // let it enter read; a thread still running is listed without stack
  std::string path = DumpPath();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // This entry point takes a plain descriptor and returns 0 on success. The test still owns the
  // descriptor and closes it afterwards.
  EXPECT_EQ(platform::MiniDumpWriteToFd(fd, MiniDumpNormal, nullptr, nullptr, nullptr), 0);
  close(fd);
  // Releases the blocked thread. Without this byte join() would wait forever.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  blocked.join();
  close(fds[0]);
  close(fds[1]);

  platform::MiniDumpReader reader;
  ASSERT_TRUE(reader.Load(path));
  bool found = false;
  for (const MINIDUMP_THREAD& t : reader.Threads()) {
    if (t.ThreadId == tid) found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_GE(reader.MemoryRanges().size(), 1u);
}

struct CallbackLog {
  std::set<ULONG> types;
  ULONG excludedThread = 0;
};

// Answers the writer's questions while recording which kinds were asked. FALSE leaves out the
// excluded thread and any module whose path does not start with a slash; kinds numbered above
// IncludeModuleCallback also get FALSE.
BOOL Callback(void* param, PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
  auto* log = static_cast<CallbackLog*>(param);
  log->types.insert(input->CallbackType);
  (void)output;
  if (input->CallbackType == IncludeThreadCallback) {
    return input->IncludeThread.ThreadId != log->excludedThread;
  }
  if (input->CallbackType == ModuleCallback) return input->Module.FullPath[0] == u'/';
  return input->CallbackType <= IncludeModuleCallback;
}

TEST(MiniDump, CallbackChoosesThreadsAndModules) {
  std::atomic<DWORD> helper{0};
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread waiting([&] {
    helper = GetCurrentThreadId();
    char c;
    while (read(fds[0], &c, 1) < 0) {
    }
  });
  while (!helper) std::this_thread::yield();
  CallbackLog log;
  // Can be filled in only after the helper has published its id; before that it would exclude
  // thread 0, which is no thread of the test.
  log.excludedThread = helper;
  MINIDUMP_CALLBACK_INFORMATION callback{Callback, &log};
  std::string path = DumpPath();
  HANDLE file = CreateDump(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                MINIDUMP_TYPE(MiniDumpWithIndirectlyReferencedMemory |
                                              MiniDumpScanMemory),
                                nullptr, nullptr, &callback));
  CloseHandle(file);
  // The helper must stay blocked until the dump is finished. If it had already ended, its absence
  // from the thread list would prove nothing about the callback.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  waiting.join();
  close(fds[0]);
  close(fds[1]);
  // Exactly these four kinds may be asked for, even with the two extra dump flags set.
  EXPECT_EQ(log.types, (std::set<ULONG>{ModuleCallback, ThreadCallback, IncludeThreadCallback,
                                        IncludeModuleCallback}));
  platform::MiniDumpReader reader;
  ASSERT_TRUE(reader.Load(path));
  bool selfListed = false;
  for (const MINIDUMP_THREAD& t : reader.Threads()) {
    EXPECT_NE(t.ThreadId, log.excludedThread);
    selfListed |= t.ThreadId == GetCurrentThreadId();
  }
  EXPECT_TRUE(selfListed);
  EXPECT_FALSE(reader.Modules().empty());
}

TEST(MiniDump, RefusesOtherProcessesAndBadHandles) {
  HANDLE file = CreateDump(DumpPath());
  // One more than the own process id can never match the calling process, so the writer must
  // refuse although the file handle is good.
  EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId() + 1, file,
                                 MiniDumpNormal, nullptr, nullptr, nullptr));
  CloseHandle(file);
  // The handle was closed just above, so its value no longer names an open file. The last error is
  // read straight after the call, before anything else can replace it.
  EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                 MiniDumpNormal, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(MiniDumpReader, RejectsWhatIsNotADump) {
  platform::MiniDumpReader reader;
  EXPECT_FALSE(reader.Parse({}));
  // 32 bytes are enough for a header, so it is the missing signature that has to be noticed and
  // not the length.
  EXPECT_FALSE(reader.Parse(std::vector<uint8_t>(32, 0)));
  // Claims 1000 directory entries from offset 32. At 12 bytes each they would end at 12032, while
  // the buffer stops after the 32 bytes of the header.
  MINIDUMP_HEADER header{MINIDUMP_SIGNATURE, MINIDUMP_VERSION, 1000, 32, 0, 0, 0};
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  EXPECT_FALSE(reader.Parse(bytes));  // directory beyond the end
}

// Strings of a dump: an empty one (a module without a name) reads as empty, one that runs past
// the end or has an odd length not at all.
TEST(MiniDumpReader, ReadsStringsWithinTheFile) {
  // With no streams, the directory at offset 32 is empty and ends where the header does, so Parse
  // accepts the buffer and only String is put to the test.
  MINIDUMP_HEADER header{MINIDUMP_SIGNATURE, MINIDUMP_VERSION, 0, 32, 0, 0, 0};
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  // Each string is a byte length, its UTF-16 units and a 0 unit. Offset 0 holds length 0; offset 8
  // holds length 4 with 0x0061 and 0x0062 in little-endian order, then the terminator. Offset 20
  // claims 6 bytes with only 4 left, and offset 28 is the end of the buffer.
  const ULONG32 strings[] = {0, 0, 4, 0x00620061u, 0, 6, 0x00630063u};
  const std::size_t at = bytes.size();
  bytes.resize(at + sizeof strings);
  std::memcpy(bytes.data() + at, strings, sizeof strings);
  platform::MiniDumpReader reader;
  ASSERT_TRUE(reader.Parse(bytes));
  EXPECT_EQ(reader.String(static_cast<RVA>(at)), std::u16string());
  EXPECT_EQ(reader.String(static_cast<RVA>(at + 8)), std::u16string(u"ab"));
  EXPECT_EQ(reader.String(static_cast<RVA>(at + 20)), std::nullopt);  // past the end
  EXPECT_EQ(reader.String(static_cast<RVA>(at + 28)), std::nullopt);  // no header left
}

// A module name whose length does not end on its terminating 0 unit is refused; the intact
// dump reads the same name.
TEST(MiniDumpReader, StringNeedsItsTerminator) {
  std::string path = DumpPath();
  HANDLE file = CreateDump(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                MiniDumpNormal, nullptr, nullptr, nullptr));
  CloseHandle(file);
  platform::MiniDumpReader reader;
  ASSERT_TRUE(reader.Load(path));
  // A location of the file's size at offset 0 returns the whole dump as a copy that can be
  // damaged.
  std::vector<uint8_t> bytes = reader.Bytes({static_cast<ULONG32>(std::filesystem::file_size(path)), 0});
  // 0 can stand for "not found" because offset 0 belongs to the header and no stream can start
  // there.
  RVA list = 0;
  for (const MINIDUMP_DIRECTORY& entry : reader.directory()) {
    if (entry.StreamType == ModuleListStream) list = entry.Location.Rva;
  }
  ASSERT_NE(list, 0u);
  MINIDUMP_MODULE module;
  // Steps over the count at the head of the list to the first module, and copies it because
  // records in the byte buffer need not be aligned.
  std::memcpy(&module, bytes.data() + list + sizeof(MINIDUMP_MODULE_LIST), sizeof module);
  const RVA name = module.ModuleNameRva;
  MINIDUMP_STRING header;
  std::memcpy(&header, bytes.data() + name, sizeof header);
  // More than one unit, so that the case which shortens the length by 2 still leaves a name that
  // is not empty.
  ASSERT_GT(header.Length, 2u);
  const std::optional<std::u16string> intact = reader.String(name);
  ASSERT_TRUE(intact);
  EXPECT_EQ(intact->size(), header.Length / 2);

  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>& bytes, RVA name, ULONG32 length);
  };
  // A name "abcd" has length 8 and its 0 unit at 4 + 8 bytes. The first case puts 'x' into that
  // unit; the second sets the length to 6, so that 'd' stands where the terminator is expected.
  const Case cases[] = {
      {"terminator overwritten",
       [](std::vector<uint8_t>& b, RVA at, ULONG32 length) { b[at + sizeof(ULONG32) + length] = 'x'; }},
      {"length one unit short",
       [](std::vector<uint8_t>& b, RVA at, ULONG32 length) {
         const ULONG32 shorter = length - 2;
         std::memcpy(b.data() + at, &shorter, sizeof shorter);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = bytes;
    c.damage(damaged, name, header.Length);
    // Parse still has to succeed, since the damage lies in a string and not in the header or
    // directory. Only reading the string reveals it.
    ASSERT_TRUE(reader.Parse(damaged)) << c.what;
    EXPECT_FALSE(reader.String(name)) << c.what;
  }
}

}  // namespace
