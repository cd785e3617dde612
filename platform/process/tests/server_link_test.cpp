// The emulated link of a local server's object: cut by CoDisconnectObject or by the server's
// end, reported by every later call, and never reaching an object that has detached.
#include "platform/process/server_link.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// An identity to attach links to; never called.
struct Identity : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override {
    ADD_FAILURE() << "unexpected call";
    return E_NOTIMPL;
  }
  ULONG AddRef() override {
    ADD_FAILURE() << "unexpected call";
    return 1;
  }
  ULONG Release() override {
    ADD_FAILURE() << "unexpected call";
    return 1;
  }
};

TEST(ServerLink, ConnectedUntilDisconnected) {
  Identity identity;
  platform::ServerLink link;
  int cuts = 0;
  link.Attach(&identity, [&] { ++cuts; });
  EXPECT_EQ(link.Check(), S_OK);
  EXPECT_EQ(CoDisconnectObject(&identity, 0), S_OK);
  EXPECT_EQ(link.Check(), RPC_E_DISCONNECTED);
  EXPECT_EQ(CoDisconnectObject(&identity, 0), S_OK);
  link.ServerGone();
  EXPECT_EQ(link.Check(), RPC_E_DISCONNECTED) << "a cut link keeps its first cause";
  EXPECT_EQ(cuts, 1);
}

TEST(ServerLink, ServerGoneGivesServerUnavailable) {
  Identity identity;
  platform::ServerLink link;
  link.Attach(&identity, nullptr);
  link.ServerGone();
  EXPECT_EQ(link.Check(), static_cast<HRESULT>(0x800706BA));
  link.Disconnect();
  EXPECT_EQ(link.Check(), platform::kServerUnavailable);
}

TEST(ServerLink, DetachedObjectsAreNotReached) {
  Identity identity;
  int cuts = 0;
  {
    platform::ServerLink link;
    link.Attach(&identity, [&] { ++cuts; });
  }
  EXPECT_EQ(CoDisconnectObject(&identity, 0), S_OK);
  EXPECT_EQ(cuts, 0);
}

TEST(ServerLink, ObjectsWithoutLinkAndNull) {
  Identity identity;
  EXPECT_EQ(CoDisconnectObject(&identity, 0), S_OK);
  EXPECT_EQ(CoDisconnectObject(nullptr, 0), E_INVALIDARG);
}

TEST(ServerLink, CutMayEndOtherObjects) {
  Identity first;
  Identity second;
  platform::ServerLink link;
  auto* other = new platform::ServerLink;
  other->Attach(&second, nullptr);
  link.Attach(&first, [&] { delete other; });  // detaches from inside the cut
  EXPECT_EQ(CoDisconnectObject(&first, 0), S_OK);
  EXPECT_EQ(CoDisconnectObject(&second, 0), S_OK);
}

}  // namespace
