// The API events of a driver page: the sink, called on another thread, only posts; the page
// handles each event on its own thread, releases the error object after handling it (or when
// the page goes first), and handles a state that arrives during a handling after that handling.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/controls/commonquorinapieventssink.h"
#include "framework/controls/merrordialog.h"
#include "platform/ui/testing/driver.h"

namespace ui = platform::ui::testing;

namespace {

// Any template makes the page's window; the error box's is at hand.
struct TestTraits {
  static constexpr UINT IDD = MErrorDialog::kTemplateId;
};

class RecordingPage : public CommonQuorinApiEventsSink<TestTraits> {
 public:
  std::vector<std::string> log;
  CComObject<CQuorinApiEventsPoster>* poster = nullptr;
  bool nested = false;

 protected:
  void OnButtonEventImpl(LONG button, LONG event) override {
    log.push_back("button " + std::to_string(button) + " " + std::to_string(event));
  }
  void OnSpontaneousErrorImpl(IUnknown* error) override {
    log.push_back(error ? "error" : "no error");
  }
  void OnConnectionStateChangeImpl(ConnectionState state) override {
    log.push_back("begin " + std::to_string(state));
    if (nested) {
      nested = false;
      // A handling that serves messages (a modal box, a driver call) meets the next state.
      poster->OnConnectionStateChange(ConnectionStateConnected);
      ui::Pump();
    }
    log.push_back("end " + std::to_string(state));
  }
};

// A plain COM object whose references are counted.
class Counted : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  BEGIN_COM_MAP(Counted)
    COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()
};

class ApiEventsSink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.Create(TestTraits::IDD));
    ASSERT_EQ(CComObject<CQuorinApiEventsPoster>::CreateInstance(&poster), S_OK);
    poster->AddRef();
    poster->SetTarget(page.m_hWnd);
    page.poster = poster;
  }
  void TearDown() override {
    poster->SetTarget(nullptr);
    poster->Release();
    page.DestroyWindow();
  }

  RecordingPage page;
  CComObject<CQuorinApiEventsPoster>* poster = nullptr;
};

TEST_F(ApiEventsSink, EventsFromAnotherThreadAreHandledOnThePagesThread) {
  CComObject<Counted>* error = nullptr;
  ASSERT_EQ(CComObject<Counted>::CreateInstance(&error), S_OK);
  error->AddRef();
  std::thread api([&] {
    poster->OnButtonEvent(2, 1);
    poster->OnSpontaneousError(error);
    poster->OnConnectionStateChange(ConnectionStateError);
  });
  api.join();
  EXPECT_TRUE(page.log.empty()) << "nothing runs on the API's thread";
  EXPECT_TRUE(ui::PumpUntil([&] { return page.log.size() == 4; }));
  EXPECT_EQ(page.log, (std::vector<std::string>{"button 2 1", "error", "begin 2", "end 2"}));
  EXPECT_EQ(error->Release(), 0u) << "the posted reference was given back";
}

TEST_F(ApiEventsSink, AStateArrivingDuringAHandlingIsHandledAfterIt) {
  page.nested = true;
  poster->OnConnectionStateChange(ConnectionStateDisconnected);
  EXPECT_TRUE(ui::PumpUntil([&] { return page.log.size() == 4; }));
  EXPECT_EQ(page.log, (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1"}));
}

TEST_F(ApiEventsSink, NoTargetDropsTheEventsAndTheirReferences) {
  poster->SetTarget(nullptr);
  CComObject<Counted>* error = nullptr;
  ASSERT_EQ(CComObject<Counted>::CreateInstance(&error), S_OK);
  error->AddRef();
  poster->OnSpontaneousError(error);
  poster->OnConnectionStateChange(ConnectionStateConnected);
  ui::Pump();
  EXPECT_TRUE(page.log.empty());
  EXPECT_EQ(error->Release(), 0u);
}

TEST_F(ApiEventsSink, APageDestroyedBeforeItsErrorIsHandledGivesTheReferenceBack) {
  CComObject<Counted>* error = nullptr;
  ASSERT_EQ(CComObject<Counted>::CreateInstance(&error), S_OK);
  error->AddRef();
  poster->OnSpontaneousError(error);
  page.DestroyWindow();
  EXPECT_TRUE(page.log.empty()) << "not handled";
  EXPECT_EQ(error->Release(), 0u) << "the posted reference was given back";
}

}  // namespace
