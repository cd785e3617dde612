// The minidump writer. Everything it needs lives in one anonymous mapping made per call, so it
// takes no lock and touches no heap; files are read with open/read and written with pwrite.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/crash/minidump.h"
#include "platform/files/file_object.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Capacities of the fixed tables in Scratch. Threads, modules, regions and ranges beyond them are
// dropped, so a very large process gives a shorter dump rather than a failure. kMaxRanges must not
// fall below kMaxThreads, because WriteStacks adds up to one range per thread and then reads back
// the last one.
constexpr size_t kMaxThreads = 1024;
constexpr size_t kMaxModules = 1024;
constexpr size_t kMaxRegions = 16384;
constexpr size_t kMaxRanges = 4096;
constexpr size_t kNamePool = 512 * 1024;
constexpr ULONG64 kStackLimit = 512 * 1024;
// Leaf functions in the x86-64 System V ABI may keep data up to 128 bytes below the stack pointer,
// so stack copies start that far down.
constexpr ULONG64 kRedZone = 128;
constexpr ULONG64 kReferencedBefore = 256;
constexpr ULONG64 kReferencedAfter = 768;
constexpr ULONG64 kReferencedLimit = 8 * 1024 * 1024;

struct Region {
  ULONG64 start;
  ULONG64 end;
  bool readable;
  bool writable;
};

struct ThreadEntry {
  ULONG32 tid;
  ULONG64 sp;
  ULONG64 pc;
  bool crashed;
  ULONG flags;
  MINIDUMP_MEMORY_DESCRIPTOR stack;
  MINIDUMP_LOCATION_DESCRIPTOR context;
};

struct ModuleEntry {
  ULONG64 base;
  ULONG64 end;
  size_t name;        // offset of the UTF-16 name in the pool
  size_t nameUnits;   // without terminator
};

// The working storage of one dump. The mapping arrives zero-filled, which is what sets the
// counters to 0, as no constructor runs. The io buffer is shared: ReadMaps is done with it before
// ReadThreads uses it for the syscall files of the threads.
struct Scratch {
  Region regions[kMaxRegions];
  size_t regionCount;
  ThreadEntry threads[kMaxThreads];
  size_t threadCount;
  ModuleEntry modules[kMaxModules];
  size_t moduleCount;
  MINIDUMP_MEMORY_DESCRIPTOR ranges[kMaxRanges];
  size_t rangeCount;
  char16_t names[kNamePool / 2];
  size_t namesUsed;
  char io[64 * 1024];
  MINIDUMP_DIRECTORY directory[64];
  size_t streams;
};

// pwrite by system call: process memory is copied by the kernel, which reports an unreadable
// page as EFAULT, and no run-time checker looks at memory that is not ours to check.
ssize_t RawPwrite(int fd, const void* data, size_t size, ULONG64 offset) {
  return syscall(SYS_pwrite64, fd, data, size, static_cast<off_t>(offset));
}

// A word of a stack already known to be readable; outside any run-time checker's view.
__attribute__((no_sanitize("address", "thread"))) ULONG64 ReadWord(ULONG64 address) {
  return *reinterpret_cast<const volatile ULONG64*>(address);
}

// Sequential output with explicit offsets; the first failure sticks.
class Output {
 public:
  explicit Output(int fd, ULONG64 start) : fd_(fd), offset_(start) {}

  // Returns the file offset where the data begins, after padding to a multiple of 8 if asked. Pass
  // align as false for data that must directly follow what was written before, such as list
  // records after their count. The offset advances even after a failure, so callers can leave the
  // error check to the end.
  RVA Append(const void* data, size_t size, bool align = true) {
    if (align) Align();
    RVA at = static_cast<RVA>(offset_);
    WriteAt(data, size, offset_);
    offset_ += size;
    return at;
  }

  // Copies process memory; pages that cannot be read are written as zeros.
  RVA AppendMemory(ULONG64 address, size_t size) {
    Align();
    RVA at = static_cast<RVA>(offset_);
    static const char zeros[4096] = {};
    while (size > 0 && !error_) {
      // Chunks stop at page boundaries, so one unreadable page costs just its own bytes. From
      // address 0x1F80 the first chunk is at most 128 bytes and the following ones at most 4096.
      size_t chunk = 4096 - (address & 4095);
      if (chunk > size) chunk = size;
      ssize_t n = RawPwrite(fd_, reinterpret_cast<const void*>(address), chunk, offset_);
      if (n < 0 && errno == EFAULT) {
        WriteAt(zeros, chunk, offset_);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0) {
        error_ = errno;
      } else {
        chunk = static_cast<size_t>(n);
      }
      address += chunk;
      offset_ += chunk;
      size -= chunk;
    }
    return at;
  }

  void WriteAt(const void* data, size_t size, ULONG64 offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0 && !error_) {
      ssize_t n = pwrite(fd_, p, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = errno;
        return;
      }
      p += n;
      offset += static_cast<ULONG64>(n);
      size -= static_cast<size_t>(n);
    }
  }

  ULONG64 offset() const { return offset_; }
  int error() const { return error_; }

 private:
  void Align() {
    static const char pad[8] = {};
    if (offset_ % 8) {
      size_t n = 8 - offset_ % 8;
      WriteAt(pad, n, offset_);
      offset_ += n;
    }
  }

  int fd_;
  ULONG64 offset_;
  int error_ = 0;
};

// Reads lowercase hex digits after an optional 0x and leaves p on the first other character, which
// lets ParseMapsLine check the separator that follows. No digits give 0.
ULONG64 ParseHex(const char*& p) {
  ULONG64 value = 0;
  if (p[0] == '0' && p[1] == 'x') p += 2;
  for (;; ++p) {
    char c = *p;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return value;
    value = value * 16 + static_cast<ULONG64>(digit);
  }
}

ULONG32 ParseDecimal(const char* p) {
  ULONG32 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<ULONG32>(*p - '0');
  return value;
}

char* AppendDecimal(char* out, ULONG32 value) {
  char digits[12];
  int n = 0;
  do {
    // Digits come out lowest first, so they are buffered and then copied backwards: 407 is stored
    // as 7, 0, 4. A 32-bit value needs at most 10 of the 12 places.
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) *out++ = digits[--n];
  *out = 0;
  return out;
}

// Reads a small /proc file into `buffer` (NUL-terminated); the byte count, or -1.
ssize_t ReadSmallFile(const char* path, char* buffer, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t total = 0;
  for (;;) {
    ssize_t n = read(fd, buffer + total, size - 1 - static_cast<size_t>(total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  close(fd);
  buffer[total] = 0;
  return total;
}

size_t StoreName(Scratch& s, const char* utf8, size_t length) {
  size_t start = s.namesUsed;
  size_t capacity = sizeof s.names / sizeof s.names[0];
  for (size_t i = 0; i < length && s.namesUsed + 3 < capacity;) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t code = c;
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
    // For the bytes C3 A9, extra is 1, C3 & 1F gives 3, and 3 << 6 | 29 gives the code point E9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    code = extra ? c & (0x3F >> extra) : c;
    ++i;
    for (int k = 0; k < extra && i < length; ++k, ++i) code = (code << 6) | (utf8[i] & 0x3F);
    if (code >= 0x10000) {
      // Code points above FFFF take two units: 1F600 less 10000 is F600, which splits into D83D
      // and DE00.
      s.names[s.namesUsed++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      s.names[s.namesUsed++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      s.names[s.namesUsed++] = static_cast<char16_t>(code);
    }
  }
  s.names[s.namesUsed++] = 0;
  return start;
}

// A file is usually mapped in several pieces. Pieces with the same path are merged into one entry
// that runs from the lowest start to the highest end, so 1000-2000 and 3000-4000 become 1000-4000,
// gap included. A new path is dropped once the table is full.
void AddModule(Scratch& s, ULONG64 start, ULONG64 end, const char* path, size_t length) {
  for (size_t i = 0; i < s.moduleCount; ++i) {
    ModuleEntry& m = s.modules[i];
    size_t units = m.nameUnits;
    bool same = units == length;  // ASCII names compare unit for unit; others start anew
    for (size_t k = 0; same && k < length; ++k) {
      same = s.names[m.name + k] == static_cast<unsigned char>(path[k]);
    }
    if (same) {
      if (start < m.base) m.base = start;
      if (end > m.end) m.end = end;
      return;
    }
  }
  if (s.moduleCount == kMaxModules) return;
  ModuleEntry& m = s.modules[s.moduleCount++];
  m.base = start;
  m.end = end;
  m.name = StoreName(s, path, length);
  m.nameUnits = s.namesUsed - 1 - m.name;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void ParseMapsLine(Scratch& s, const char* line, size_t length) {
  const char* p = line;
  ULONG64 start = ParseHex(p);
  if (*p++ != '-') return;
  ULONG64 end = ParseHex(p);
  if (*p++ != ' ') return;
  bool readable = p[0] == 'r';
  bool writable = p[1] == 'w';
  if (s.regionCount < kMaxRegions) s.regions[s.regionCount++] = {start, end, readable, writable};
  const char* lineEnd = line + length;
  int fields = 0;
  while (p < lineEnd && fields < 4) {  // perms, offset, dev, inode
    while (p < lineEnd && *p != ' ') ++p;
    while (p < lineEnd && *p == ' ') ++p;
    ++fields;
  }
  // Anonymous mappings and bracketed names such as [stack] do not start with a slash; they count
  // as regions but add no module. The path runs to the end of the line, so spaces within it are
  // kept.
  if (p < lineEnd && *p == '/') AddModule(s, start, end, p, static_cast<size_t>(lineEnd - p));
}

void ReadMaps(Scratch& s) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t used = 0;
  for (;;) {
    ssize_t n = read(fd, s.io + used, sizeof s.io - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
    size_t begin = 0;
    for (size_t i = 0; i < used; ++i) {
      if (s.io[i] != '\n') continue;
      ParseMapsLine(s, s.io + begin, i - begin);
      begin = i + 1;
    }
    std::memmove(s.io, s.io + begin, used - begin);
    used -= begin;
    if (used == sizeof s.io) used = 0;  // a line longer than the buffer is dropped
  }
  close(fd);
}

const Region* RegionOf(const Scratch& s, ULONG64 address) {
  for (size_t i = 0; i < s.regionCount; ++i) {
    if (address >= s.regions[i].start && address < s.regions[i].end) return &s.regions[i];
  }
  return nullptr;
}

// Stack and instruction pointers of a thread blocked in the kernel, from its syscall file.
void ReadBlockedRegisters(ThreadEntry& t, char* buffer, size_t size) {
  char path[64] = "/proc/self/task/";
  char* end = AppendDecimal(path + std::strlen(path), t.tid);
  std::memcpy(end, "/syscall", 9);
  // A running thread has no saved registers to show. Its sp and pc then stay 0, as they do when
  // the file cannot be read.
  if (ReadSmallFile(path, buffer, size) <= 0 || buffer[0] == 'r') return;  // "running"
  const char* tokens[9];
  int count = 0;
  for (char* p = buffer; *p && count < 9;) {
    while (*p == ' ') ++p;
    if (!*p || *p == '\n') break;
    tokens[count++] = p;
    while (*p && *p != ' ' && *p != '\n') ++p;
  }
  if (count < 3) return;
  // The file holds either the call number, six arguments, sp and pc, or just -1, sp and pc when
  // the thread is blocked outside a system call. Counting from the end serves both forms: sp is
  // tokens[7] of 9 or tokens[1] of 3.
  const char* sp = tokens[count - 2];
  const char* pc = tokens[count - 1];
  t.sp = ParseHex(sp);
  t.pc = ParseHex(pc);
}

void ReadThreads(Scratch& s, ULONG32 crashedTid, const CONTEXT* context) {
  int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  char entries[8192];
  for (;;) {
    // The directory is read by system call because opendir would allocate from the heap. One call
    // returns several records of varying length, and d_reclen leads from one to the next.
    long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(entries + at);
      at += d->d_reclen;
      if (d->d_name[0] < '0' || d->d_name[0] > '9' || s.threadCount == kMaxThreads) continue;
      ThreadEntry& t = s.threads[s.threadCount++];
      t = ThreadEntry{};
      t.tid = ParseDecimal(d->d_name);
      t.crashed = t.tid == crashedTid;
      // When the failing thread writes the dump itself, its syscall file would describe the writer
      // at work, so its registers come from the context instead.
      if (t.crashed && context) {
        t.sp = platform::StackPointer(*context);
        t.pc = platform::InstructionPointer(*context);
      } else {
        ReadBlockedRegisters(t, s.io, sizeof s.io);
      }
    }
  }
  close(fd);
}

#if defined(__x86_64__)
template <class T>
void Put(unsigned char* context, size_t offset, T value) {
  std::memcpy(context + offset, &value, sizeof value);
}

// The x86-64 CONTEXT record of a dump from a ucontext, or only the stack and instruction
// pointers when no registers are known.
void BuildContext(unsigned char* out, const ucontext_t* uc, ULONG64 sp, ULONG64 pc) {
  std::memset(out, 0, MINIDUMP_AMD64_CONTEXT_SIZE);
  constexpr DWORD kAmd64 = 0x00100000, kControl = 1, kInteger = 2, kSegments = 4, kFloat = 8;
  // The flags name the register groups that hold data, so a reader does not take the zeros in a
  // blocked thread's record for real register values.
  Put<DWORD>(out, 0x30, kAmd64 | kControl | (uc ? kInteger | kSegments | kFloat : 0));
  Put<ULONG64>(out, 0x98, sp);
  Put<ULONG64>(out, 0xF8, pc);
  if (!uc) return;
  const greg_t* g = uc->uc_mcontext.gregs;
  Put<WORD>(out, 0x38, static_cast<WORD>(g[REG_CSGSFS] & 0xFFFF));
  Put<DWORD>(out, 0x44, static_cast<DWORD>(g[REG_EFL]));
  // The register order of the record, which differs from the numbering of gregs. Slot i lies at
  // 0x78 + 8 * i, so RSP at index 4 lands on 0x98 and RIP at index 16 on 0xF8, the same places
  // that sp and pc were put above.
  static constexpr int kOrder[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                   REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                   REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
  for (size_t i = 0; i < sizeof kOrder / sizeof kOrder[0]; ++i) {
    Put<ULONG64>(out, 0x78 + 8 * i, static_cast<ULONG64>(g[kOrder[i]]));
  }
  if (uc->uc_mcontext.fpregs) {
    Put<DWORD>(out, 0x34, uc->uc_mcontext.fpregs->mxcsr);
    // The floating-point state begins with a 512-byte FXSAVE image, which the record takes
    // unchanged. MINIDUMP_AMD64_CONTEXT_SIZE must be at least 0x300 for it to fit.
    std::memcpy(out + 0x100, uc->uc_mcontext.fpregs, 512);
  }
}
#endif

// Must run before WriteThreadList and WriteException, which copy the locations stored here.
// Threads that are skipped keep a zero location, and on processors other than x86-64 no contexts
// are written.
void WriteContexts(Scratch& s, Output& out, const CONTEXT* context) {
#if defined(__x86_64__)
  unsigned char record[MINIDUMP_AMD64_CONTEXT_SIZE];
  for (size_t i = 0; i < s.threadCount; ++i) {
    ThreadEntry& t = s.threads[i];
    if (!(t.flags & ThreadWriteContext) || (!t.sp && !t.pc)) continue;
    BuildContext(record, t.crashed && context ? context->Registers : nullptr, t.sp, t.pc);
    t.context = {MINIDUMP_AMD64_CONTEXT_SIZE, out.Append(record, sizeof record)};
  }
#else
  (void)s, (void)out, (void)context;
#endif
}

bool Overlaps(const Scratch& s, ULONG64 start, ULONG64 end) {
  for (size_t i = 0; i < s.rangeCount; ++i) {
    ULONG64 a = s.ranges[i].StartOfMemoryRange;
    if (start < a + s.ranges[i].Memory.DataSize && a < end) return true;
  }
  return false;
}

// Copies the memory into the file at once and notes where it went; WriteMemoryList writes the
// table itself later. An empty range or a full table adds nothing.
void AddRange(Scratch& s, Output& out, ULONG64 start, ULONG64 end) {
  if (s.rangeCount == kMaxRanges || end <= start) return;
  MINIDUMP_MEMORY_DESCRIPTOR& d = s.ranges[s.rangeCount++];
  d.StartOfMemoryRange = start;
  d.Memory.DataSize = static_cast<ULONG32>(end - start);
  d.Memory.Rva = out.AppendMemory(start, static_cast<size_t>(end - start));
}

void WriteStacks(Scratch& s, Output& out) {
  for (size_t i = 0; i < s.threadCount; ++i) {
    ThreadEntry& t = s.threads[i];
    const Region* region = t.sp ? RegionOf(s, t.sp) : nullptr;
    if (!(t.flags & ThreadWriteStack) || !region || !region->readable) continue;
    // Starts 128 bytes below sp, but not before the mapping. In a region from 0x6000, sp 0x7000
    // gives 0x6F80 and sp 0x6040 gives 0x6000.
    ULONG64 start = t.sp - kRedZone < region->start ? region->start : t.sp - kRedZone;
    // Stacks grow down, so the limit cuts off the oldest frames and keeps the innermost ones.
    ULONG64 end = region->end - start > kStackLimit ? start + kStackLimit : region->end;
    AddRange(s, out, start, end);
    t.stack = s.ranges[s.rangeCount - 1];
  }
}

// Memory around the values on the failing stack that point into writable data.
void WriteReferenced(Scratch& s, Output& out) {
  ULONG64 total = 0;
  // Fixed before the loop, since AddRange appends to the same table and the blocks added here are
  // not stacks.
  size_t stacks = s.rangeCount;
  for (size_t r = 0; r < stacks; ++r) {
    const MINIDUMP_MEMORY_DESCRIPTOR stack = s.ranges[r];
    bool crashed = false;
    for (size_t i = 0; i < s.threadCount; ++i) {
      crashed |= s.threads[i].crashed && s.threads[i].stack.StartOfMemoryRange == stack.StartOfMemoryRange;
    }
    if (!crashed) continue;
    // Rounds up to a multiple of 8, where pointers on the stack are found. The limit is tested
    // before a block is added, so the total can pass 8 MiB by less than one full block of 1024
    // bytes.
    for (ULONG64 at = (stack.StartOfMemoryRange + 7) & ~7ULL;
         at + 8 <= stack.StartOfMemoryRange + stack.Memory.DataSize && total < kReferencedLimit; at += 8) {
      ULONG64 value = ReadWord(at);
      const Region* region = RegionOf(s, value);
      if (!region || !region->readable || !region->writable) continue;
      // In a region from 0x10000 to 0x20000, the value 0x10040 gives the block 0x10000 to 0x10340:
      // the part before it is clipped at the region's start, and the 768 bytes after it fit.
      ULONG64 start = value - kReferencedBefore < region->start ? region->start : value - kReferencedBefore;
      ULONG64 end = region->end - value < kReferencedAfter ? region->end : value + kReferencedAfter;
      // Several stack words often point into the same object. A block that meets a stored range is
      // left out whole, even if part of it would be new.
      if (Overlaps(s, start, end)) continue;
      AddRange(s, out, start, end);
      total += end - start;
    }
  }
}

bool Ask(const MINIDUMP_CALLBACK_INFORMATION* callback, MINIDUMP_CALLBACK_INPUT& input,
         MINIDUMP_CALLBACK_OUTPUT& output) {
  if (!callback || !callback->CallbackRoutine) return true;
  input.ProcessId = static_cast<ULONG>(getpid());
  input.ProcessHandle = GetCurrentProcess();
  return callback->CallbackRoutine(callback->CallbackParam, &input, &output) != FALSE;
}

// Asks twice per thread, first whether to include it and then with its details. The output is not
// reset in between, so flags cleared by the first answer stay cleared unless the second sets them
// again. If the failing thread is dropped here, the exception stream is written without a context
// location.
void FilterThreads(Scratch& s, const MINIDUMP_CALLBACK_INFORMATION* callback, const CONTEXT* context) {
  size_t kept = 0;
  for (size_t i = 0; i < s.threadCount; ++i) {
    ThreadEntry t = s.threads[i];
    MINIDUMP_CALLBACK_INPUT input{};
    MINIDUMP_CALLBACK_OUTPUT output{};
    input.CallbackType = IncludeThreadCallback;
    input.IncludeThread.ThreadId = t.tid;
    output.ThreadWriteFlags = ThreadWriteThread | ThreadWriteStack | ThreadWriteContext;
    if (!Ask(callback, input, output) || !(output.ThreadWriteFlags & ThreadWriteThread)) continue;
    input = MINIDUMP_CALLBACK_INPUT{};
    input.CallbackType = ThreadCallback;
    input.Thread.ThreadId = t.tid;
    input.Thread.Context.Registers = t.crashed && context ? context->Registers : nullptr;
    input.Thread.SizeOfContext = MINIDUMP_AMD64_CONTEXT_SIZE;
    input.Thread.StackEnd = t.sp;
    if (!Ask(callback, input, output) || !(output.ThreadWriteFlags & ThreadWriteThread)) continue;
    t.flags = output.ThreadWriteFlags;
    s.threads[kept++] = t;
  }
  s.threadCount = kept;
}

// Puts the same two questions as for threads. Dropped modules leave their names in the pool, so
// the name offsets of the remaining ones stay valid.
void FilterModules(Scratch& s, const MINIDUMP_CALLBACK_INFORMATION* callback) {
  size_t kept = 0;
  for (size_t i = 0; i < s.moduleCount; ++i) {
    ModuleEntry m = s.modules[i];
    MINIDUMP_CALLBACK_INPUT input{};
    MINIDUMP_CALLBACK_OUTPUT output{};
    input.CallbackType = IncludeModuleCallback;
    input.IncludeModule.BaseOfImage = m.base;
    output.ModuleWriteFlags = ModuleWriteModule;
    if (!Ask(callback, input, output) || !(output.ModuleWriteFlags & ModuleWriteModule)) continue;
    input = MINIDUMP_CALLBACK_INPUT{};
    input.CallbackType = ModuleCallback;
    input.Module.FullPath = s.names + m.name;
    input.Module.BaseOfImage = m.base;
    input.Module.SizeOfImage = static_cast<ULONG>(m.end - m.base);
    if (!Ask(callback, input, output) || !(output.ModuleWriteFlags & ModuleWriteModule)) continue;
    s.modules[kept++] = m;
  }
  s.moduleCount = kept;
}

void AddStream(Scratch& s, ULONG32 type, RVA rva, size_t size) {
  if (s.streams < sizeof s.directory / sizeof s.directory[0]) {
    s.directory[s.streams++] = {type, {static_cast<ULONG32>(size), rva}};
  }
}

// A MINIDUMP_STRING: the byte length, then the UTF-16 text with its terminator.
RVA WriteString(Output& out, const char16_t* text, size_t units) {
  MINIDUMP_STRING header{static_cast<ULONG32>(units * 2)};
  RVA at = out.Append(&header, sizeof header);
  // Not aligned, so that the text follows its length directly. The extra unit is the terminator
  // that StoreName put after the text.
  out.Append(text, (units + 1) * 2, false);
  return at;
}

void WriteSystemInfo(Scratch& s, Output& out) {
  MINIDUMP_SYSTEM_INFO info{};
#if defined(__x86_64__)
  info.ProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    info.VendorId[0] = b;
    info.VendorId[1] = d;
    info.VendorId[2] = c;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    info.VersionInformation = a;
    info.FeatureInformation = d;
    // The extended family is added when the base family is 15: base 15 with extended 8 gives 23,
    // while base 6 stays 6.
    info.ProcessorLevel = static_cast<WORD>(((a >> 8) & 0xF) + (((a >> 8) & 0xF) == 0xF ? (a >> 20) & 0xFF : 0));
    info.ProcessorRevision = static_cast<WORD>((((a >> 4) & 0xF) << 8) | (a & 0xF));
  }
#elif defined(__aarch64__)
  info.ProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
  info.ProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // The field is one byte and sysconf returns -1 on failure, so the count is held between 1 and
  // 255.
  info.NumberOfProcessors = static_cast<BYTE>(cpus > 255 ? 255 : cpus < 1 ? 1 : cpus);
  info.ProductType = 1;  // workstation
  info.PlatformId = MINIDUMP_PLATFORM_LINUX;
  struct utsname name {};
  char text[5 * sizeof name.release];
  text[0] = 0;
  if (uname(&name) == 0) {
    const char* p = name.release;
    // A release of 6.1.55 gives major 6, minor 1 and build 55. Text after a number is skipped up
    // to the next dot, and missing parts stay 0.
    info.MajorVersion = ParseDecimal(p);
    while (*p && *p != '.') ++p;
    if (*p == '.') info.MinorVersion = ParseDecimal(++p);
    while (*p && *p != '.') ++p;
    if (*p == '.') info.BuildNumber = ParseDecimal(++p);
    char* t = text;
    for (const char* part : {name.sysname, name.release, name.version, name.machine}) {
      size_t n = strnlen(part, sizeof name.release - 1);
      std::memcpy(t, part, n);
      t += n;
      *t++ = ' ';
    }
    t[-1] = 0;
  }
  size_t start = StoreName(s, text, std::strlen(text));
  info.CSDVersionRva = WriteString(out, s.names + start, s.namesUsed - 1 - start);
  AddStream(s, SystemInfoStream, out.Append(&info, sizeof info), sizeof info);
}

void WriteThreadList(Scratch& s, Output& out) {
  MINIDUMP_THREAD_LIST list{static_cast<ULONG32>(s.threadCount)};
  RVA at = out.Append(&list, sizeof list);
  for (size_t i = 0; i < s.threadCount; ++i) {
    const ThreadEntry& t = s.threads[i];
    MINIDUMP_THREAD record{};
    record.ThreadId = t.tid;
    record.Stack = t.stack;
    record.ThreadContext = t.context;
    // Not aligned: the records must follow the count without a gap, because MiniDumpReader
    // computes their positions from the size of the list header.
    out.Append(&record, sizeof record, false);
  }
  AddStream(s, ThreadListStream, at, sizeof list + s.threadCount * sizeof(MINIDUMP_THREAD));
}

void WriteModuleList(Scratch& s, Output& out) {
  RVA names[kMaxModules];
  for (size_t i = 0; i < s.moduleCount; ++i) {
    // Names go out ahead of the list, since strings written between the records would break their
    // even spacing.
    names[i] = WriteString(out, s.names + s.modules[i].name, s.modules[i].nameUnits);
  }
  MINIDUMP_MODULE_LIST list{static_cast<ULONG32>(s.moduleCount)};
  RVA at = out.Append(&list, sizeof list);
  for (size_t i = 0; i < s.moduleCount; ++i) {
    MINIDUMP_MODULE record{};
    record.BaseOfImage = s.modules[i].base;
    record.SizeOfImage = static_cast<ULONG32>(s.modules[i].end - s.modules[i].base);
    record.ModuleNameRva = names[i];
    out.Append(&record, sizeof record, false);
  }
  AddStream(s, ModuleListStream, at, sizeof list + s.moduleCount * sizeof(MINIDUMP_MODULE));
}

void WriteMemoryList(Scratch& s, Output& out) {
  MINIDUMP_MEMORY_LIST list{static_cast<ULONG32>(s.rangeCount)};
  RVA at = out.Append(&list, sizeof list);
  // The descriptors got their file offsets in AddRange, so the table is copied as it stands.
  // Stacks and referenced blocks share this one list.
  out.Append(s.ranges, s.rangeCount * sizeof s.ranges[0], false);
  AddStream(s, MemoryListStream, at, sizeof list + s.rangeCount * sizeof s.ranges[0]);
}

// The caller must have checked that ExceptionPointers is not null. The exception record inside may
// be null, which leaves that part of the stream zero.
void WriteException(Scratch& s, Output& out, const MINIDUMP_EXCEPTION_INFORMATION& info) {
  MINIDUMP_EXCEPTION_STREAM stream{};
  stream.ThreadId = info.ThreadId;
  const EXCEPTION_RECORD* record = info.ExceptionPointers->ExceptionRecord;
  if (record) {
    MINIDUMP_EXCEPTION& e = stream.ExceptionRecord;
    e.ExceptionCode = record->ExceptionCode;
    e.ExceptionFlags = record->ExceptionFlags;
    e.ExceptionRecord = reinterpret_cast<ULONG64>(record->ExceptionRecord);
    e.ExceptionAddress = reinterpret_cast<ULONG64>(record->ExceptionAddress);
    e.NumberParameters = record->NumberParameters > EXCEPTION_MAXIMUM_PARAMETERS
                             ? EXCEPTION_MAXIMUM_PARAMETERS
                             : record->NumberParameters;
    for (DWORD i = 0; i < e.NumberParameters; ++i) {
      e.ExceptionInformation[i] = record->ExceptionInformation[i];
    }
  }
  for (size_t i = 0; i < s.threadCount; ++i) {
    if (s.threads[i].crashed) stream.ThreadContext = s.threads[i].context;
  }
  AddStream(s, ExceptionStream, out.Append(&stream, sizeof stream), sizeof stream);
}

void WriteUserStreams(Scratch& s, Output& out, const MINIDUMP_USER_STREAM_INFORMATION& user) {
  for (ULONG i = 0; i < user.UserStreamCount; ++i) {
    const MINIDUMP_USER_STREAM& stream = user.UserStreamArray[i];
    // User buffers go through the ordinary write, so an unreadable one ends the dump with an error
    // instead of being replaced by zeros as in AppendMemory.
    AddStream(s, stream.Type, out.Append(stream.Buffer, stream.BufferSize), stream.BufferSize);
  }
}

int WriteDump(Scratch& s, int fd, MINIDUMP_TYPE type, const MINIDUMP_EXCEPTION_INFORMATION* exception,
              const MINIDUMP_USER_STREAM_INFORMATION* user,
              const MINIDUMP_CALLBACK_INFORMATION* callback) {
  const CONTEXT* context = exception && exception->ExceptionPointers
                               ? exception->ExceptionPointers->ContextRecord
                               : nullptr;
  ucontext_t here;
  CONTEXT current{&here};
  // Without given registers, those of the calling thread are captured. The context points at a
  // local variable, so it must not be kept beyond this call.
  if (!context || !context->Registers) {
    getcontext(&here);
    context = &current;
  }
  ULONG32 crashed = exception ? exception->ThreadId : static_cast<ULONG32>(syscall(SYS_gettid));
  // The mappings are needed later to find stacks and the targets of pointers. The filters set the
  // flags that the context and stack steps test, so they must run before those. Nothing has been
  // written to the file up to this point.
  ReadMaps(s);
  ReadThreads(s, crashed, context);
  FilterThreads(s, callback, context);
  FilterModules(s, callback);

  // The directory sits before the data, so its size must be fixed before the first write. The 4
  // stands for threads, modules, memory and system info. A stream added below must be counted here
  // too, or the directory would grow over the data behind it.
  size_t streams = 4 + (exception && exception->ExceptionPointers ? 1 : 0) +
                   (user && user->UserStreamArray ? user->UserStreamCount : 0);
  if (streams > sizeof s.directory / sizeof s.directory[0]) return EINVAL;
  Output out(fd, sizeof(MINIDUMP_HEADER) + streams * sizeof(MINIDUMP_DIRECTORY));
  WriteContexts(s, out, context);
  WriteStacks(s, out);
  // Must come after WriteStacks, because it takes the ranges stored so far for the stacks to scan.
  if (type & MiniDumpWithIndirectlyReferencedMemory) WriteReferenced(s, out);
  WriteThreadList(s, out);
  WriteModuleList(s, out);
  WriteMemoryList(s, out);
  if (exception && exception->ExceptionPointers) WriteException(s, out, *exception);
  WriteSystemInfo(s, out);
  if (user && user->UserStreamArray) WriteUserStreams(s, out, *user);

  MINIDUMP_HEADER header{};
  header.Signature = MINIDUMP_SIGNATURE;
  header.Version = MINIDUMP_VERSION;
  header.NumberOfStreams = static_cast<ULONG32>(s.streams);
  header.StreamDirectoryRva = sizeof header;
  header.TimeDateStamp = static_cast<ULONG32>(time(nullptr));
  header.Flags = type;
  // Written last, when the directory is complete. After an earlier failure WriteAt does nothing,
  // so a failed dump gets no header from this call.
  out.WriteAt(&header, sizeof header, 0);
  out.WriteAt(s.directory, s.streams * sizeof s.directory[0], sizeof header);
  // Cuts off what a longer, older file held beyond the new end. EINVAL is tolerated, for
  // descriptors that do not support truncation.
  if (!out.error() && ftruncate(fd, static_cast<off_t>(out.offset())) != 0 && errno != EINVAL) {
    return errno;
  }
  return out.error();
}

}  // namespace

namespace platform {

// Returns 0 or an errno value. The descriptor stays open and remains the caller's, and data is
// written from offset 0 whatever its current position.
int MiniDumpWriteToFd(int fd, MINIDUMP_TYPE type, const MINIDUMP_EXCEPTION_INFORMATION* exception,
                      const MINIDUMP_USER_STREAM_INFORMATION* userStreams,
                      const MINIDUMP_CALLBACK_INFORMATION* callback) {
  void* memory = mmap(nullptr, sizeof(Scratch), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return errno;
  auto* scratch = static_cast<Scratch*>(memory);  // zero-filled by the kernel
  int error = WriteDump(*scratch, fd, type, exception, userStreams, callback);
  munmap(memory, sizeof(Scratch));
  return error;
}

}  // namespace platform

BOOL MiniDumpWriteDump(HANDLE, DWORD pid, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception,
                       PMINIDUMP_USER_STREAM_INFORMATION userStreams,
                       PMINIDUMP_CALLBACK_INFORMATION callback) {
  // The writer copies from its own address space and reads /proc/self, so another process cannot
  // be dumped. The process handle is ignored.
  if (pid != static_cast<DWORD>(getpid())) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return FALSE;
  }
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return FALSE;
  int error = platform::MiniDumpWriteToFd(fd, type, exception, userStreams, callback);
  if (error) {
    SetLastError(platform::Win32ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}
