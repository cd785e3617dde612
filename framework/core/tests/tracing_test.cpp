// The trace convention through the macros: what a traced class leaves in the module's flow log.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/core/tracing.h"

namespace {

// Apart from registering names and handling the exception, the methods only trace, so the tests
// can count the exact number of log lines a call leaves.
class MTracedEngine {
 public:
  MTracedEngine();
  ~MTracedEngine();
  void Start();
  void Step(int cycle);
  void Recover();
  static void Helper();
  void Fail(const MException& cause);
};

// This defines the class text that FLOW_METHOD refers to, so it must stand before the method
// definitions.
FLOW_CLASS(MTracedEngine);

MTracedEngine::MTracedEngine() {
  FLOW_METHOD(MTracedEngine, "MTracedEngine");
  // Only states 0 and 2 get names. Step changes to state 5 to show how a state without a name is
  // printed.
  MDiagnosticsRegistry::GetInstance()->RegisterStateName(kFlowClass_MTracedEngine, 0, _T("Inactive"));
  MDiagnosticsRegistry::GetInstance()->RegisterStateName(kFlowClass_MTracedEngine, 2, _T("Running"));
  MDiagnosticsRegistry::GetInstance()->RegisterObjectName(this, _T("Engine under test"));
  FLOW_CONSTRUCTED();
}

MTracedEngine::~MTracedEngine() {
  FLOW_METHOD(MTracedEngine, "~MTracedEngine");
  FLOW_DESTROYING();
}

void MTracedEngine::Start() {
  FLOW_METHOD(MTracedEngine, "Start");
  FLOW_STATE_CHANGE(2);
  // The macro logs the error before throwing it, so the error record comes before the Scope_pop
  // written during unwinding.
  FLOW_THROW_ERROR("AlreadyRunning");
}

void MTracedEngine::Step(int cycle) {
  // The scope keeps cycle and 7 and writes them with both its push and its pop record.
  FLOW_METHOD_VALUES(MTracedEngine, "Step", cycle, 7, this);
  FLOW_TIMING_POINT(cycle, -cycle);
  FLOW_STATE_CHANGE(5);
}

void MTracedEngine::Recover() {
  FLOW_METHOD(MTracedEngine, "Recover");
  try {
    // Start always throws here. Its scope is popped before the handler runs, so the dismissal is
    // logged under Recover.
    Start();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}

// A static method has no object, so its records carry a null pointer.
void MTracedEngine::Helper() { FLOW_STATIC_METHOD(MTracedEngine, "Helper"); }

void MTracedEngine::Fail(const MException& cause) {
  FLOW_METHOD(MTracedEngine, "Fail");
  FLOW_THROW_CASCADED_ERROR(cause, "FailedOnTop");
}

// The named lines of the module's flow log that concern the traced class, in order.
std::vector<std::string> TracedLines() {
  std::ostringstream text;
  // The dump may also hold records from earlier tests in the same process. That is why tests that
  // count lines take the number before they act and look only at what was added.
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    if (line.find("in_class MTracedEngine") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The object's address differs from run to run, so the line is cut before it. A line without "
// for_object" is returned whole, since substr accepts npos as the length.
std::string Prefix(const std::string& line) { return line.substr(0, line.find(" for_object")); }

TEST(Tracing, ScopeConstructionAndDestruction) {
  size_t before = TracedLines().size();
  { MTracedEngine engine; }
  std::vector<std::string> all = TracedLines();
  // Six lines are three for the constructor and three for the destructor: push, the event itself
  // and pop.
  ASSERT_EQ(all.size(), before + 6);
  std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
  EXPECT_EQ(Prefix(lines[0]), "% Scope_push in_class MTracedEngine at MTracedEngine");
  EXPECT_EQ(Prefix(lines[1]), "% Construction in_class MTracedEngine at MTracedEngine");
  EXPECT_NE(lines[1].find("(Engine under test)"), std::string::npos) << lines[1];
  EXPECT_EQ(Prefix(lines[2]), "% Scope_pop in_class MTracedEngine at MTracedEngine");
  EXPECT_EQ(Prefix(lines[3]), "% Scope_push in_class MTracedEngine at ~MTracedEngine");
  EXPECT_EQ(Prefix(lines[4]), "% Destruction in_class MTracedEngine at ~MTracedEngine");
  EXPECT_EQ(Prefix(lines[5]), "% Scope_pop in_class MTracedEngine at ~MTracedEngine");
}

TEST(Tracing, RaisedErrorIsLoggedWithItsLineAndTheScopeUnwinds) {
  MTracedEngine engine;
  // The count is taken after the engine is made, which keeps the constructor's records out of it.
  size_t before = TracedLines().size();
  try {
    engine.Start();
    FAIL() << "no error raised";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetCount(), 1);
    EXPECT_EQ(e.GetError(0)->GetName(), MString(_T("MTracedEngine.Start:AlreadyRunning")));
  }
  std::vector<std::string> lines = TracedLines();
  // The four lines are push, state change, root error and pop. The pop is already there because
  // unwinding ended the scope before the handler was entered.
  ASSERT_EQ(lines.size(), before + 4);
  EXPECT_EQ(Prefix(lines[before]), "% Scope_push in_class MTracedEngine at Start");
  EXPECT_EQ(Prefix(lines[before + 1]), "% State_change to Running in_class MTracedEngine at Start");
  EXPECT_EQ(Prefix(lines[before + 2]),
            "% Root_error AlreadyRunning in_class MTracedEngine at Start");
  EXPECT_EQ(Prefix(lines[before + 3]), "% Scope_pop in_class MTracedEngine at Start");
}

TEST(Tracing, RootErrorRecordCarriesTheSourceLine) {
  MTracedEngine engine;
  try {
    engine.Start();
  } catch (const MException&) {
  }
  std::ostringstream text;
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::string dump = text.str();
  // The first match may come from an earlier test. That does no harm, since the error is logged by
  // one statement and its line is the same each time.
  size_t at = dump.find("% Root_error AlreadyRunning");
  ASSERT_NE(at, std::string::npos);
  // The raw record stands on the line after the named one.
  std::string raw = dump.substr(dump.find('\n', at) + 1);
  raw = raw.substr(0, raw.find('\n'));
  // "    time, -105, error id, line, ..."
  std::istringstream fields(raw);
  std::string time, event, id, line;
  std::getline(fields, time, ',');
  std::getline(fields, event, ',');
  std::getline(fields, id, ',');
  std::getline(fields, line, ',');
  // Splitting at the commas leaves the space in front of each later field, hence " -105"; stoi
  // skips it by itself.
  EXPECT_EQ(event, " -105");
  // The number must be changed whenever lines are added or removed above that statement.
  EXPECT_EQ(std::stoi(line), 41);  // the FLOW_THROW_ERROR line of Start above
}

TEST(Tracing, ValuesTimingPointsDismissalsAndStatics) {
  MTracedEngine engine;
  size_t before = TracedLines().size();
  engine.Step(12);
  engine.Recover();
  MTracedEngine::Helper();
  std::vector<std::string> lines = TracedLines();
  // Step leaves 4 lines: push, timing point, state change and pop. Recover leaves 7: its own push,
  // the four of Start, the dismissal and its pop. Helper leaves 2. The dismissal is therefore at 4
  // + 5 = 9 and Helper's push at 4 + 7 = 11.
  ASSERT_EQ(lines.size(), before + 4 + 7 + 2);
  EXPECT_EQ(Prefix(lines[before + 1]), "% Timing_point (12, -12) in_class MTracedEngine at Step");
  EXPECT_EQ(Prefix(lines[before + 2]), "% State_change to state 5 in_class MTracedEngine at Step");
  EXPECT_EQ(Prefix(lines[before + 9]), "% Dismissed_error (unknown) in_class MTracedEngine at Recover");
  EXPECT_EQ(Prefix(lines[before + 11]), "% Scope_push in_class MTracedEngine at Helper");
  EXPECT_NE(lines[before + 11].find("for_object 0000000000000000 (unknown)"), std::string::npos);

  std::ostringstream text;
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::string dump = text.str();
  // The scope values travel with push and pop.
  size_t push = dump.find("% Scope_push in_class MTracedEngine at Step");
  ASSERT_NE(push, std::string::npos);
  size_t raw = dump.find('\n', push) + 1;
  // The search starts at the raw record and finds the comma behind the time. The 13 characters
  // from there hold the event number and the two scope values, 12 and 7.
  EXPECT_EQ(dump.substr(dump.find(", ", raw), 13), ", -7, 12, 7, ");
}

TEST(Tracing, CascadedErrorAddsToTheCause) {
  MTracedEngine engine;
  MException cause(MError(_T("Lower"), _T("Op"), _T("Broken")));
  try {
    engine.Fail(cause);
    FAIL() << "no error raised";
  } catch (const MException& e) {
    // The cause stays at index 0 as the root, and the new error is added behind it.
    ASSERT_EQ(e.GetCount(), 2);
    EXPECT_EQ(e.GetError(0)->GetName(), MString(_T("Lower.Op:Broken")));
    EXPECT_EQ(e.GetError(1)->GetName(), MString(_T("MTracedEngine.Fail:FailedOnTop")));
  }
  std::vector<std::string> lines = TracedLines();
  bool found = false;
  for (const std::string& line : lines) {
    found = found || Prefix(line) == "% Cascade_error FailedOnTop in_class MTracedEngine at Fail";
  }
  EXPECT_TRUE(found);
}

}  // namespace
