// The flow-log core (records, names, text form, debug dump) and the adapter over it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/flowlog.h"
#include "framework/core/klogger.h"
#include "framework/core/tests/support/coretest.h"
#include "platform/files/root.h"
#include "platform/testing/textmatch.h"
#include "platform/time/thread_id.h"

namespace {

using coretest::DumpOf;

// Counter ticks per second for the TimeText cases: 15000000 ticks make 1.5 seconds.
constexpr LONGLONG kFrequency = 10000000;

// Split without a stream: a full ring dumps a quarter of a million lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  // One more than the newlines, to leave room for a last line that has none.
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (std::size_t start = 0; start < text.size();) {
    // The min turns npos into the end of the text, so an unterminated last line is kept. The next
    // start is then past the end and the loop stops; a closing newline adds no empty line.
    std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines;
}

// The named line of the record in slot.
std::string NamedLine(const KLogger& core, ULONG slot) {
  // FormatRecord gives the named line, a newline and the raw line. Passing the slot for both
  // arguments makes the raw line's time 0.000000. For an empty slot the text is empty, and so is
  // the result.
  std::string text = core.FormatRecord(slot, slot);
  return text.substr(0, text.find('\n'));
}

// Sixteen upper-case hexadecimal digits with leading zeros, the form in which the log prints
// object addresses.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

// Reaches the counter, to test the wrap of 2^32 appends without making them.
class KLoggerAtCount : public KLogger {
 public:
  // The counter holds the last ticket handed out, not the next one: after setting 0xFFFFFFFD the
  // next append takes 0xFFFFFFFE.
  void SetCounter(ULONG value) { m_counter.store(value); }
};

TEST(FlowLogTime, SignAndMagnitude) {
  struct Case {
    LONGLONG difference;
    const char* text;
  } cases[] = {
      {0, "0.000000"},
      {15000000, "1.500000"},
      {9999999, "0.999999"},
      {-15000000, "-1.500000"},
      {-2500000, "-0.250000"},
      {-25000000, "-2.500000"},
      {-10, "-0.000001"},
      {-1, "0.000000"},
      {LLONG_MIN, "-922337203685.477580"},
      {LLONG_MAX, "922337203685.477580"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KLogger::TimeText(c.difference, kFrequency), c.text) << c.difference;
  }
}

TEST(FlowLogDump, EmptyCoreWritesTheTwoHeaderLines) {
  KLogger core;
  std::string dump = DumpOf(core);
  const std::string header =
      "%% Reference time: [0-9]+\\.[0-9]{6} is approximately [0-9]+ms past "
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n%%\n";
  // The times vary from run to run, so the header is matched by shape. The day of the month may be
  // padded with a space, which the class [ 0-9] admits.
  EXPECT_TRUE(textmatch::Matches(dump, header)) << dump;
}

TEST(FlowLogDump, HeaderTimeOfAFilledRingIsNegativeWithSign) {
  KLogger core;
  core.AppendRecord(kScopePush, 0, 0, 1, 2, nullptr);
  std::string header = Lines(DumpOf(core))[0];
  // The start counter lies before the first record: a negative difference (zero within the
  // counter's resolution), however long the machine took between the two.
  EXPECT_TRUE(textmatch::Contains(header, "^%% Reference time: (-[0-9]+|0)\\.[0-9]{6} "))
      << header;
}

TEST(FlowLogRecord, FieldsPrintAsTheirPieces) {
  KLogger core;
  const int cls = 1000, method = 1001, error = 1002;
  // A made-up address with a known printed form; the log prints it and looks it up by value, so
  // nothing needs to live there.
  const void* object = reinterpret_cast<const void*>(std::uintptr_t{0xDEADBEEF});
  DWORD thread = GetCurrentThreadId();
  std::string tid = std::to_string(static_cast<int>(thread));
  core.RegisterName(cls, "MTraced");
  core.RegisterName(method, "Start");
  core.RegisterName(error, "NotReady");
  // State names share the key space of the other names: the key is the class id times 100 plus the
  // state, here 1000 * 100 + 2 = 100002. State 7 has no such entry and prints as its number.
  core.RegisterStateName(cls * 100 + 2, "Running");
  core.NameObject(object, "Scheduler");
  core.RegisterThreadName(thread, "Worker");
  // Each expected text is the beginning of a named line, and several stop early once the part of
  // interest is covered. Among them are unregistered errors, an unnamed state, a method id of 555
  // that a timing point prints as a plain number, and an event number that is not known.
  struct Case {
    int event, value1, value2, classId, methodId;
    std::string named;
  } cases[] = {
      {kRootError, error, 42, cls, method,
       "% Root_error NotReady in_class MTraced at Start for_object 00000000DEADBEEF (Scheduler)"
       " in_thread " + tid + " (Worker)"},
      {kCascadeError, 77, 1, cls, method, "% Cascade_error (unknown) in_class MTraced at Start"},
      {kDismissedError, 0, 9, cls, method, "% Dismissed_error (unknown) in_class MTraced"},
      {kReturnError, error, 0, cls, method, "% Return_error NotReady in_class"},
      {kStateChange, 2, 0, cls, method, "% State_change to Running in_class MTraced at Start"},
      {kStateChange, 7, 0, cls, method, "% State_change to state 7 in_class MTraced at Start"},
      {kTimingPoint, 3, -4, cls, method, "% Timing_point (3, -4) in_class MTraced at Start"},
      {kTimingPoint, 0, 0, cls, 555, "% Timing_point (0, 0) in_class MTraced at_point 555 "},
      {kScopePush, 0, 0, 9999, 8888, "% Scope_push in_class (unknown) at (unknown) for_object"},
      {kConstruction, 0, 0, cls, cls, "% Construction in_class MTraced at MTraced for_object"},
      {-99, 0, 0, cls, method, "% unknown event in_class MTraced at Start"},
      {kLogModuleAdded, 0, 0, 0, 0, "% Log_module_added in_class (unknown) at (unknown)"},
  };
  ULONG slot = 0;
  for (const Case& c : cases) {
    core.AppendRecord(c.event, c.value1, c.value2, c.classId, c.methodId, object);
    // rfind with position 0 can match at the start only, which makes it a prefix test. The slot
    // goes up with each append, as a fresh core fills its ring from slot 0.
    EXPECT_EQ(NamedLine(core, slot).rfind(c.named, 0), 0u)
        << "event " << c.event << ": " << NamedLine(core, slot);
    ++slot;
  }
  // The raw line: relative time, then event, values, ids, object and thread in decimal.
  std::string text = core.FormatRecord(0, 0);
  std::string raw = text.substr(text.find('\n') + 1);
  // The first case again as numbers: -105 is the root error event, 1002 and 42 its values, 1000
  // and 1001 the class and method ids, and 3735928559 is 0xDEADBEEF in decimal.
  EXPECT_EQ(raw, "    0.000000, -105, 1002, 42, 1000, 1001, 3735928559, " + tid);
  EXPECT_NE(text.find("for_object 00000000DEADBEEF (Scheduler) in_thread"), std::string::npos);
}

TEST(FlowLogRecord, UnnamedObjectAndThreadSayUnknown) {
  KLogger core;
  int local = 0;
  core.AppendRecord(kScopePush, 0, 0, 0, 0, &local);
  EXPECT_NE(NamedLine(core, 0).find(" for_object " + Hex(&local) + " (unknown) in_thread "),
            std::string::npos)
      << NamedLine(core, 0);
  // The search starts at in_thread, since the object's own (unknown) stands earlier in the line
  // and would match instead.
  EXPECT_NE(NamedLine(core, 0).find(" (unknown)", NamedLine(core, 0).find("in_thread")),
            std::string::npos);
}

TEST(FlowLogRecord, EmptyAndOutOfBoundsSlots) {
  KLogger core;
  // A slot inside the ring that holds no record gives an empty text, unlike an index outside it.
  EXPECT_EQ(core.FormatRecord(0, 0), "");
  // The valid slots are 0 to kCapacity - 1, so kCapacity is the first one refused.
  EXPECT_EQ(core.FormatRecord(KLogger::kCapacity, 0), "*OUT OF BOUNDS*");
  EXPECT_EQ(core.FormatRecord(0xFFFFFFFFu, 0), "*OUT OF BOUNDS*");
}

TEST(FlowLogRecord, RemovedObjectNameIsForgotten) {
  KLogger core;
  int object = 0;
  core.NameObject(&object, "First");
  // Removal frees the address for a new name, which matters when a later object is created where
  // an earlier one was destroyed.
  core.RemoveObjectName(&object);
  core.NameObject(&object, "Second");
  core.AppendRecord(kScopePush, 0, 0, 0, 0, &object);
  EXPECT_NE(NamedLine(core, 0).find("(Second)"), std::string::npos);
}

// A name is printed inside a line of the dump: its control characters are escaped, so that a
// name cannot start a forged line of its own.
TEST(FlowLogNames, ControlCharactersAreEscaped) {
  KLogger core;
  int object = 0;
  core.NameObject(&object, "Scan\n% Root_error Forged\r\t\x1b\x7f");
  core.RegisterName(7, "C\nD");
  core.AppendRecord(kScopePush, 0, 0, 7, 7, &object);
  std::ostringstream dump;
  core.Dump(dump);
  // The dump may contain the forged words, but not right after a real newline, where they would
  // read as a record.
  EXPECT_EQ(dump.str().find("\n% Root_error Forged"), std::string::npos) << dump.str();
  const std::string line = NamedLine(core, 0);
  // The expected text holds a backslash and an n as two characters. The id 7 was registered once
  // and serves as both class and method, as both are looked up in the same names.
  EXPECT_NE(line.find("in_class C\\nD at C\\nD"), std::string::npos) << line;
  EXPECT_NE(line.find("(Scan\\n% Root_error Forged\\r\\t\\x1B\\x7F)"), std::string::npos) << line;
}

TEST(FlowLogNames, FirstRegistrationWins) {
  KLogger core;
  core.RegisterName(5, "First");
  core.RegisterName(5, "Second");
  // Thread names follow the same rule as class and method names: a later registration for the same
  // id is ignored.
  core.RegisterThreadName(GetCurrentThreadId(), "Thread one");
  core.RegisterThreadName(GetCurrentThreadId(), "Thread two");
  core.AppendRecord(kScopePush, 0, 0, 5, 5, nullptr);
  std::string line = NamedLine(core, 0);
  EXPECT_NE(line.find("in_class First at First"), std::string::npos) << line;
  EXPECT_NE(line.find("(Thread one)"), std::string::npos) << line;
}

// Covers a ring partly filled, exactly full, and one record over. In the last case the newest
// record replaces value 0, so the dump starts at value 1.
TEST(FlowLogDump, RecordsOldestFirstThenWrapped) {
  struct Case {
    ULONG appended;
    size_t records;
    int firstValue;
  } cases[] = {{3, 3, 0}, {KLogger::kCapacity, KLogger::kCapacity, 0},
               {KLogger::kCapacity + 1, KLogger::kCapacity, 1}};
  for (const Case& c : cases) {
    // A new core for each case, so that its ring starts empty and the records counted are its own.
    KLogger core;
    for (ULONG i = 0; i < c.appended; ++i) {
      core.AppendRecord(kTimingPoint, static_cast<int>(i), 0, 0, 0, nullptr);
    }
    std::vector<std::string> lines = Lines(DumpOf(core));
    // Two header lines, then a named and a raw line for each record: three records give eight
    // lines.
    ASSERT_EQ(lines.size(), 2 + 2 * c.records) << c.appended;
    EXPECT_EQ(lines[2].rfind("% Timing_point (" + std::to_string(c.firstValue) + ", 0)", 0), 0u)
        << lines[2];
    // The raw time counts from the oldest record in the dump, so the first one shows 0.000000 even
    // after the ring has wrapped.
    EXPECT_EQ(lines[3].rfind("    0.000000, 0, " + std::to_string(c.firstValue) + ", ", 0), 0u)
        << lines[3];
    std::string last = "% Timing_point (" + std::to_string(c.appended - 1) + ", 0)";
    // The dump ends with the raw line of the newest record, so its named line is the last but one.
    EXPECT_EQ(lines[lines.size() - 2].rfind(last, 0), 0u) << lines[lines.size() - 2];
  }
}

TEST(FlowLogDump, CounterWrapContinuesTheSlotSequence) {
  KLoggerAtCount core;
  core.SetCounter(0xFFFFFFFDu);  // the next tickets are 2^32 - 2, 2^32 - 1, 0, 1
  for (int i = 0; i < 4; ++i) core.AppendRecord(kTimingPoint, 10 + i, 0, 0, 0, nullptr);
  // The slot is the ticket modulo the capacity. The sequence runs on without a jump at 2^32
  // because the capacity divides that number: 2^32 - 2 falls in slot kCapacity - 2, and ticket 0
  // in slot 0.
  const ULONG slots[] = {KLogger::kCapacity - 2, KLogger::kCapacity - 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(NamedLine(core, slots[i]).rfind("% Timing_point (" + std::to_string(10 + i), 0),
              0u)
        << slots[i];
  }
}

TEST(FlowLogDump, DebugFileIsPrivateAndHoldsTheDump) {
  KLogger core;
  core.RegisterName(1, "MDebugged");
  core.AppendRecord(kScopePush, 0, 0, 1, 1, nullptr);
  ASSERT_TRUE(core.DumpToDebugFile());
  std::string folder = platform::RootFolder() + "/Temp";
  std::string path = folder + "/DebugDump.log";
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The names and addresses in a dump are for the owner alone: 0700 lets no one else into the
  // folder, and 0600 keeps the file itself to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines = Lines(text);
  // Two header lines and two lines for the single record.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].rfind("% Scope_push in_class MDebugged at MDebugged", 0), 0u);
  // A second dump replaces the first.
  ASSERT_TRUE(core.DumpToDebugFile());
  std::ifstream again(path);
  std::string second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // Still four lines: appending to the old file would have given eight.
  EXPECT_EQ(Lines(second).size(), 4u);
}

TEST(FlowLogDump, DebugFileRefusesALinkAtItsPath) {
  KLogger core;
  std::string folder = platform::RootFolder() + "/Temp";
  // Made here because the test may run by itself, before any dump has created the folder.
  ASSERT_TRUE(platform::EnsurePrivateFolder(folder));
  std::string target = platform::RootFolder() + "/victim";
  { std::ofstream(target) << "keep"; }
  std::string path = folder + "/DebugDump.log";
  // Removes a dump left by an earlier test, as symlink fails when the path exists. With no such
  // file the call fails harmlessly, so its result is ignored.
  unlink(path.c_str());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  EXPECT_FALSE(core.DumpToDebugFile());
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  // The refusal has to come before anything is written or cut short: the file behind the link
  // keeps its contents.
  EXPECT_EQ(kept, "keep");
}

// Adapter tests use adapters of their own over cores of their own: two "modules".
class AdapterTest : public testing::Test {
 protected:
  // Shared arrays and not repeated literals: an id is the address of the text, so registering and
  // logging must use the same array.
  static constexpr TCHAR kClass[] = _T("MAdapted");
  static constexpr TCHAR kMethod[] = _T("Run");

  // The cores are declared before the adapters that point to them, so they are built first and
  // destroyed last.
  KLogger coreA, coreB;
  MKLoggerAdapter a{&coreA}, b{&coreB};
};

TEST_F(AdapterTest, KindsTranslateToEventNumbers) {
  // The index is the kind given to LogEvent, the value the event number stored in the core. Kinds
  // 0, 9 and 11 all yield 0, the number of a timing point.
  const int expected[] = {0, -105, -104, -103, -14, -13, -25, -7, -8, 0, -102, 0};
  for (unsigned kind = 0; kind < 12; ++kind) a.LogEvent(kind, 0, 0, kClass, kMethod, nullptr);
  for (unsigned kind = 0; kind < 12; ++kind) {
    // Twelve appends to a fresh core put each kind in the slot of the same number.
    std::string raw = coreA.FormatRecord(kind, kind);
    raw = raw.substr(raw.find('\n') + 1);
    EXPECT_EQ(raw.rfind("    0.000000, " + std::to_string(expected[kind]) + ", ", 0), 0u)
        << kind << ": " << raw;
  }
  // Ties a number to its meaning: kind 10 became -102, which prints as a returned error.
  EXPECT_EQ(NamedLine(coreA, 10).rfind("% Return_error", 0), 0u);
}

TEST_F(AdapterTest, IdsAreTheTextAddresses) {
  a.RegisterClassName(FlowNameId(kClass), kClass);
  a.RegisterMethodName(kClass, FlowNameId(kMethod), kMethod);
  a.LogEvent(ScopePush, 0, 0, kClass, kMethod, this);
  EXPECT_EQ(NamedLine(coreA, 0).rfind("% Scope_push in_class MAdapted at Run for_object " + Hex(this),
                                      0),
            0u)
      << NamedLine(coreA, 0);
  // Another text with the same content is another id.
  static const TCHAR other[] = _T("MAdapted");
  a.LogEvent(ScopePush, 0, 0, other, kMethod, this);
  // The letters are the same but the array has another address, under which no name was
  // registered.
  EXPECT_NE(NamedLine(coreA, 1).find("in_class (unknown)"), std::string::npos);
}

TEST_F(AdapterTest, StatesThreadsAndObjects) {
  a.RegisterClassName(FlowNameId(kClass), kClass);
  // The adapter takes the class id and the state separately; logging state 3 for the same class
  // then finds the name.
  a.RegisterStateName(FlowNameId(kClass), 3, _T("Stopping"));
  // No thread is passed: the name goes to the calling thread, which is also the one that logs
  // below.
  a.RegisterThreadName(_T("Adapter thread"));
  a.RegisterObjectName(this, _T("The fixture"));
  a.LogEvent(StateChange, 3, 0, kClass, kMethod, this);
  std::string line = NamedLine(coreA, 0);
  EXPECT_NE(line.find("% State_change to Stopping in_class MAdapted"), std::string::npos) << line;
  EXPECT_NE(line.find("(The fixture) in_thread"), std::string::npos) << line;
  EXPECT_NE(line.find("(Adapter thread)"), std::string::npos) << line;
}

#if defined(QUORIN_WIDE) && QUORIN_WIDE
TEST_F(AdapterTest, WideNamesKeepTheLowByteOfEachUnit) {
  static const char16_t name[] = u"A\u0142\u4E2DZ";  // low bytes 0x42 'B', 0x2D '-'
  a.RegisterClassName(FlowNameId(name), name);
  a.LogEvent(ScopePush, 0, 0, name, name, nullptr);
  EXPECT_NE(NamedLine(coreA, 0).find("in_class AB-Z at AB-Z"), std::string::npos)
      << NamedLine(coreA, 0);
}
#endif

TEST_F(AdapterTest, LinkedModulesShareEventsOneWay) {
  a.RegisterClassName(FlowNameId(kClass), kClass);  // registered before the link: copied
  // The link goes from a to b: from now on a writes to both cores, while b still writes to its
  // own. Each core also records the other's address as the object of a Log_module_added event.
  a.LinkModuleLogger(&b);
  EXPECT_EQ(a.GetLinkedCore(), &coreB);
  a.LogEvent(TimingPoint, 1, 0, kClass, kMethod, nullptr);
  b.LogEvent(TimingPoint, 2, 0, kClass, kMethod, nullptr);
  std::string dumpA = DumpOf(coreA), dumpB = DumpOf(coreB);
  EXPECT_NE(dumpA.find("% Log_module_added in_class (unknown) at (unknown) for_object " +
                       Hex(&coreB)),
            std::string::npos)
      << dumpA;
  EXPECT_NE(dumpB.find("% Log_module_added in_class (unknown) at (unknown) for_object " +
                       Hex(&coreA)),
            std::string::npos);
  EXPECT_NE(dumpA.find("% Timing_point (1, 0) in_class MAdapted"), std::string::npos);
  // The event logged through b must not come back to a's core, as the link has one direction.
  EXPECT_EQ(dumpA.find("% Timing_point (2, 0)"), std::string::npos);
  // Nothing was registered through b, so the class name in its dump can come only from the names
  // copied at linking.
  EXPECT_NE(dumpB.find("% Timing_point (1, 0) in_class MAdapted"), std::string::npos) << dumpB;
  EXPECT_NE(dumpB.find("% Timing_point (2, 0) in_class MAdapted"), std::string::npos);

  // Registrations made while linked go to both cores.
  a.RegisterObjectName(&a, _T("Linked name"));
  // Logged through b about the object that a named, so the name is found only if that registration
  // reached core B.
  b.LogEvent(ScopePush, 0, 0, kClass, kMethod, &a);
  EXPECT_NE(DumpOf(coreB).find("(Linked name)"), std::string::npos);

  // Unlinking leaves a Log_module_removed record in both cores, and later events of a stay in its
  // own.
  a.LinkModuleLogger(nullptr);
  EXPECT_EQ(a.GetLinkedCore(), nullptr);
  a.LogEvent(TimingPoint, 3, 0, kClass, kMethod, nullptr);
  // Both dumps are taken again, since the earlier strings are snapshots from before the unlinking.
  dumpA = DumpOf(coreA);
  dumpB = DumpOf(coreB);
  EXPECT_NE(dumpA.find("% Log_module_removed in_class (unknown) at (unknown) for_object " +
                       Hex(&coreB)),
            std::string::npos);
  EXPECT_NE(dumpB.find("% Log_module_removed in_class (unknown) at (unknown) for_object " +
                       Hex(&coreA)),
            std::string::npos);
  EXPECT_NE(dumpA.find("% Timing_point (3, 0)"), std::string::npos);
  EXPECT_EQ(dumpB.find("% Timing_point (3, 0)"), std::string::npos);
}

// Stands for a logger that is no adapter.
class OtherLogger : public MFlowLoggerImplementation {
 public:
  // The empty methods just satisfy the interface; having no core behind it, this logger gives an
  // adapter nothing to link to.
  void LogEvent(unsigned, int, int, const TCHAR*, const TCHAR*, const void*) override {}
  void DumpFlowLog(std::ostream&) override {}
  bool DumpToDebugFile() override { return false; }
  void LinkModuleLogger(MFlowLoggerImplementation*) override {}
};

TEST_F(AdapterTest, UnlinkWithoutLinkOrWithAnotherLoggerKind) {
  OtherLogger other;
  a.LinkModuleLogger(&other);  // no adapter and no link: nothing happens
  a.LinkModuleLogger(nullptr);
  // The shortened text matches both the added and the removed record, so neither call left a
  // trace.
  EXPECT_EQ(DumpOf(coreA).find("Log_module"), std::string::npos);
  a.LinkModuleLogger(&b);
  // With a link in place, a logger of another kind acts like nullptr: the old link is ended and no
  // new one is made.
  a.LinkModuleLogger(&other);  // no adapter: unlinks
  EXPECT_EQ(a.GetLinkedCore(), nullptr);
  EXPECT_NE(DumpOf(coreA).find("% Log_module_removed"), std::string::npos);
}

TEST(FlowLoggerHandle, ModuleSingletonsAreCreatedAtLoad) {
  MFlowLogger* logger = MFlowLogger::GetInstance();
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger, MFlowLogger::GetInstance());
  ASSERT_NE(logger->GetImplementation(), nullptr);
  // This check also supports the static_cast below: the handle's implementation is the module's
  // own adapter.
  EXPECT_EQ(logger->GetImplementation(), MKLoggerAdapter::GetFlowLoggerImplementation());
  auto* adapter = static_cast<MKLoggerAdapter*>(logger->GetImplementation());
  EXPECT_EQ(adapter->GetOwnCore(), KLogger::GetInstance());
  // One adapter serves both interfaces. It is converted to the registry base before comparing, as
  // the two base parts of an object can lie at different addresses.
  EXPECT_EQ(static_cast<MDiagnosticsRegistryImplementation*>(adapter),
            MKLoggerAdapter::GetDiagnosticsRegistryImplementation());
  std::ostringstream text;
  logger->DumpFlowLog(text);
  // Just the start is compared, because the module's shared core may already hold records from
  // other code.
  EXPECT_EQ(text.str().rfind("%% Reference time: ", 0), 0u);
}

}  // namespace
