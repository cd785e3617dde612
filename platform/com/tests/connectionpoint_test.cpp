// Connection points: cookies, sinks without the interface, firing to every sink, unadvising while
// firing and enumeration.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/eventfiring.h"
#include "platform/testing/stubs.h"

// Checks connection points with a source that has two of them and sinks that record what they
// receive. The fixture creates a CSource and finds its point for _DSourceEvents; the tests connect
// sinks made by NewSink, fire through Fire_OnEvent or platform::FireSinks, and then read the
// sinks' fields. Advise yields the cookie that Unadvise needs later. Source and sinks live by
// reference counting, so raw pointers are good only while a smart pointer or a connection holds
// the object, and several checks read the count that Release returns.
struct _DSourceEvents : IDispatch {
 protected:
  ~_DSourceEvents() = default;
};
QUORIN_DEFINE_IID(_DSourceEvents, 0x4B2E71A0, 0x0002, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x01);

namespace {


// The event source: two points, one of them never fired.
class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &IID__DSourceEvents>,
                public IConnectionPointImpl<CSource, &IID_IPropertyNotifySink> {
 public:
  BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(IID__DSourceEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  HRESULT Fire_OnEvent(LONG code, BSTR text) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = code;
    VARIANT b;
    VariantInit(&b);
    b.vt = VT_BSTR;
    // The text is only lent to the event: the VARIANT is never cleared, and the caller frees the
    // string.
    b.bstrVal = text;
    // The base is named because CSource inherits the template twice, and a plain FireDispatch
    // would be ambiguous. The arguments are given in their natural order and reach the sink
    // reversed.
    return IConnectionPointImpl<CSource, &IID__DSourceEvents>::FireDispatch(1, {a, b});
  }
};

// A dispatch sink recording each call; `action` runs inside the call.
class CSink : public CComObjectRootEx<CComMultiThreadModel>,
              public stubs::NoTypeInfo<_DSourceEvents> {
 public:
  BEGIN_COM_MAP(CSink)
    COM_INTERFACE_ENTRY(_DSourceEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*,
                 EXCEPINFO* excep, UINT*) override {
    // Recorded before anything can fail, so a sink that reports an error still shows that it was
    // called.
    calls.push_back(id);
    lastLcid = lcid;
    lastFlags = flags;
    // Events without arguments are fired too, and leave the argument fields as they were.
    if (params->cArgs == 2) {
      // Reverse order: rgvarg[1] is the first argument.
      firstArg = params->rgvarg[1].lVal;
      secondArg = params->rgvarg[0].bstrVal ? params->rgvarg[0].bstrVal : u"";
    }
    if (action) action();
    // The chosen failure travels in the exception record, while the call itself returns
    // DISP_E_EXCEPTION. The description passes to the caller, who has to free it.
    if (FAILED(failWith)) {
      excep->scode = failWith;
      excep->bstrDescription = SysAllocString(u"sink failed");
      return DISP_E_EXCEPTION;
    }
    return S_OK;
  }

  std::vector<DISPID> calls;
  LCID lastLcid = 0;
  WORD lastFlags = 0;
  LONG firstArg = 0;
  std::u16string secondArg;
  // S_OK lets the sink succeed; a failure code makes each later call end in an exception.
  HRESULT failWith = S_OK;
  std::function<void()> action;
};

// Creates a sink whose only reference is the one in `holder`. The returned pointer owns nothing
// and serves to reach the recorded fields.
CComObject<CSink>* NewSink(CComPtr<IUnknown>& holder) {
  CComObject<CSink>* sink = nullptr;
  CComObject<CSink>::CreateInstance(&sink);
  holder = sink->GetUnknown();
  return sink;
}

class ConnectionPointTest : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CSource>* object = nullptr;
    ASSERT_EQ(CComObject<CSource>::CreateInstance(&object), S_OK);
    // A plain pointer without a reference. The source lives as long as container or point holds
    // it.
    source = object;
    container = object->GetUnknown();
    ASSERT_NE(container.p, nullptr);
    ASSERT_EQ(container->FindConnectionPoint(IID__DSourceEvents, &point), S_OK);
  }

  CComObject<CSource>* source = nullptr;
  CComQIPtr<IConnectionPointContainer> container;
  CComPtr<IConnectionPoint> point;
};

TEST_F(ConnectionPointTest, CookiesCountFromOneAndUnadviseChecksThem) {
  CComPtr<IUnknown> h1, h2;
  NewSink(h1);
  NewSink(h2);
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(point->Advise(h1, &c1), S_OK);
  ASSERT_EQ(point->Advise(h2, &c2), S_OK);
  EXPECT_EQ(c1, 1u);
  EXPECT_EQ(c2, 2u);
  EXPECT_EQ(point->Unadvise(c1), S_OK);
  EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  DWORD c3 = 0;
  ASSERT_EQ(point->Advise(h1, &c3), S_OK);
  EXPECT_EQ(c3, 3u);  // never reused
  EXPECT_EQ(point->Advise(nullptr, &c3), E_POINTER);
  EXPECT_EQ(point->Advise(h1, nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, SinkWithoutTheInterfaceCannotConnect) {
  CComPtr<IConnectionPoint> notify;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &notify), S_OK);
  CComPtr<IUnknown> h;
  NewSink(h);
  // Starts at 7, so that the 0 below proves that a failed Advise resets the cookie.
  DWORD cookie = 7;
  // The point exists, but CSink's interface map has no IPropertyNotifySink, so the sink is turned
  // away.
  EXPECT_EQ(notify->Advise(h, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionPointTest, FiringCallsEverySinkAndReturnsTheLastFailure) {
  CComPtr<IUnknown> h1, h2, h3;
  CSink* s1 = NewSink(h1);
  CSink* s2 = NewSink(h2);
  CSink* s3 = NewSink(h3);
  DWORD cookie;
  point->Advise(h1, &cookie);
  point->Advise(h2, &cookie);
  point->Advise(h3, &cookie);
  // The sink in the middle fails, which shows both that the third is still called and that its
  // success doesn't hide the earlier failure.
  s2->failWith = E_ACCESSDENIED;
  BSTR text = SysAllocString(u"hello");
  EXPECT_EQ(source->Fire_OnEvent(42, text), DISP_E_EXCEPTION);
  SysFreeString(text);
  for (CSink* s : {s1, s2, s3}) {
    ASSERT_EQ(s->calls.size(), 1u);
    EXPECT_EQ(s->firstArg, 42);
    EXPECT_EQ(s->secondArg, u"hello");
    EXPECT_EQ(s->lastLcid, LOCALE_USER_DEFAULT);
    EXPECT_EQ(s->lastFlags, DISPATCH_METHOD);
  }
  // The failing sink's exception became the thread's error information.
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  ASSERT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(description), u"sink failed");
  SysFreeString(description);
}

// Fires event 7 through FireSinks with the rule that drops a sink answering DISP_E_EXCEPTION.
int FireDroppingFailures(IConnectionPoint* point) {
  // The result is the number of sinks that were disconnected, not the number called.
  return platform::FireSinks(
      point,
      [](IUnknown* sink) {
        // The cast relies on the point handing out the sink's event interface, which derives from
        // IDispatch.
        return platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink), 7, {});
      },
      [](HRESULT hr) { return hr == DISP_E_EXCEPTION; });
}

// A few sinks come from the point's copy, more than eight from its enumerator.
class FireSinksTest : public ConnectionPointTest, public testing::WithParamInterface<int> {};

TEST_P(FireSinksTest, UnadvisesTheSinksItsRuleDropsAndCallsEveryOther) {
  const int count = GetParam();
  std::vector<CComPtr<IUnknown>> holders(count);
  std::vector<CSink*> sinks;
  for (int i = 0; i < count; ++i) {
    sinks.push_back(NewSink(holders[i]));
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(holders[i], &cookie), S_OK);
    // The sinks with odd indexes fail: one of 3, or five of 10.
    if (i % 2 == 1) sinks[i]->failWith = E_ACCESSDENIED;
  }
  EXPECT_EQ(FireDroppingFailures(point), count / 2);
  for (CSink* sink : sinks) EXPECT_EQ(sink->calls, std::vector<DISPID>{7});
  // The failing sinks are gone after the first round, so nothing is left to drop, while the others
  // get their second call.
  EXPECT_EQ(FireDroppingFailures(point), 0);
  for (int i = 0; i < count; ++i) {
    // A dropped sink keeps its single call, and a connected one has two.
    EXPECT_EQ(sinks[i]->calls.size(), i % 2 == 1 ? 1u : 2u) << "sink " << i;
  }
  // The sources that keep their sinks call the failing ones again.
  for (CSink* sink : sinks) sink->failWith = E_ACCESSDENIED;
  // Every call fails here, yet KeepsSink drops nobody. The lambda never reaches the sinks, so
  // their own records don't change.
  EXPECT_EQ(platform::FireSinks(
                point, [](IUnknown*) { return E_FAIL; }, platform::KeepsSink),
            0);
  // Only the sinks with even indexes are still connected, and now they fail as well: (3 + 1) / 2 =
  // 2, and for ten sinks 11 / 2 = 5 in integer division.
  EXPECT_EQ(FireDroppingFailures(point), (count + 1) / 2);
  EXPECT_EQ(FireDroppingFailures(point), 0);
}

// One value on each side of eight, so that both ways of collecting the sinks run.
INSTANTIATE_TEST_SUITE_P(Sinks, FireSinksTest, testing::Values(3, 10));

TEST_F(ConnectionPointTest, UnadviseDuringFiringIsSafe) {
  CComPtr<IUnknown> h1, h2;
  CSink* s1 = NewSink(h1);
  CSink* s2 = NewSink(h2);
  DWORD c1 = 0, c2 = 0;
  point->Advise(h1, &c1);
  point->Advise(h2, &c2);
  // The first sink removes itself and the second one while being called (under no lock).
  s1->action = [&] {
    EXPECT_EQ(point->Unadvise(c1), S_OK);
    EXPECT_EQ(point->Unadvise(c2), S_OK);
  };
  EXPECT_EQ(source->Fire_OnEvent(1, nullptr), S_OK);
  EXPECT_EQ(s1->calls.size(), 1u);
  EXPECT_EQ(s2->calls.size(), 1u);  // it was connected when the firing began
  s1->action = nullptr;
  EXPECT_EQ(source->Fire_OnEvent(2, nullptr), S_OK);
  EXPECT_EQ(s1->calls.size(), 1u);
  EXPECT_EQ(s2->calls.size(), 1u);
  // Neither the point nor the firing kept a reference.
  s2->AddRef();
  // The count returns to 1, the holder's own reference.
  EXPECT_EQ(s2->Release(), 1u);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  CONNECTDATA data;
  // With one element requested, the fetched count may be null. S_FALSE means that no connection is
  // left.
  EXPECT_EQ(connections->Next(1, &data, nullptr), S_FALSE);
}

TEST_F(ConnectionPointTest, EnumeratesConnectionsAndPoints) {
  CComPtr<IUnknown> h1, h2;
  NewSink(h1);
  NewSink(h2);
  DWORD c1, c2;
  point->Advise(h1, &c1);
  point->Advise(h2, &c2);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  // Three are requested and two exist, so Next fills two entries, sets fetched to 2 and answers
  // S_FALSE.
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, c1);
  EXPECT_EQ(data[1].dwCookie, c2);
  // Each returned entry carries a reference that the caller must release.
  data[0].pUnk->Release();
  data[1].pUnk->Release();
  EXPECT_EQ(connections->Reset(), S_OK);
  // Back at the start, skipping three of two connections runs past the end.
  EXPECT_EQ(connections->Skip(3), S_FALSE);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* found[3] = {};
  EXPECT_EQ(points->Next(3, found, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID iid;
  // The points come in the order of the connection point map: the event interface first, then
  // IPropertyNotifySink.
  found[0]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IID__DSourceEvents);
  found[1]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IID_IPropertyNotifySink);
  CComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(found[1]->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.p, container.p);
  found[0]->Release();
  found[1]->Release();
}

TEST_F(ConnectionPointTest, CopiesAsManyConnectionsAsFitAndCountsThemAll) {
  CComPtr<IUnknown> h1, h2;
  NewSink(h1);
  NewSink(h2);
  DWORD c1, c2;
  point->Advise(h1, &c1);
  point->Advise(h2, &c2);
  // CopyConnections isn't part of IConnectionPoint, so the test needs the implementing class
  // behind the interface.
  auto* own = dynamic_cast<platform::ConnectionPoint*>(point.p);
  ASSERT_NE(own, nullptr);
  // Reads the present count: Release returns what is left after undoing the AddRef.
  auto references = [](IUnknown* u) {
    u->AddRef();
    return u->Release();
  };
  const ULONG before = references(h1);
  IUnknown* sinks[2] = {};
  DWORD cookies[2] = {};
  // With room for one, only the first slot is filled, but the result is the full number, 2. A
  // caller can tell from this that its arrays were too small.
  EXPECT_EQ(own->CopyConnections(sinks, cookies, 1), 2u);
  EXPECT_EQ(sinks[0], h1.p);
  EXPECT_EQ(cookies[0], c1);
  EXPECT_EQ(sinks[1], nullptr);
  EXPECT_EQ(references(h1), before + 1);  // the copy holds a reference of its own
  // The next copy overwrites the slot, so its reference has to be released first.
  sinks[0]->Release();
  EXPECT_EQ(own->CopyConnections(sinks, cookies, 2), 2u);
  EXPECT_EQ(sinks[1], h2.p);
  EXPECT_EQ(cookies[1], c2);
  sinks[0]->Release();
  sinks[1]->Release();
}

TEST_F(ConnectionPointTest, PointKeepsItsOwnerAliveAndOwnerReleasesSinks) {
  CComPtr<IUnknown> h;
  CSink* sink = NewSink(h);
  DWORD cookie;
  point->Advise(h, &cookie);
  sink->AddRef();
  EXPECT_EQ(sink->Release(), 2u);  // ours and the point's
  container = nullptr;             // the point still holds the source
  // The raw source pointer is still good, because the point alone keeps the source alive.
  EXPECT_EQ(source->Fire_OnEvent(5, nullptr), S_OK);
  point = nullptr;  // last reference: the source goes and lets the sink go
  sink->AddRef();
  // Only the holder's reference remains, although nobody called Unadvise.
  EXPECT_EQ(sink->Release(), 1u);
}

}  // namespace
