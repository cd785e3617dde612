// The message event handler between a network object and a recording owner, against the
// scripted peer: dispatch in order of arrival, the reply wait and its time-out on a stepped
// clock, failures of the receive and of the reaction, and the awaited entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kmessageeventhandler.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/loopback.h"

namespace {

using ocmmtest::WireBytes;
using ocmmtest::Connect;
using ocmmtest::Peer;
using ocmmtest::TreeCodes;
using ocmmtest::WireFrame;
using ocmmtest::WireHex;
using ocmmtest::WireJoin;
using ocmmtest::WireText;

// Records the class and reference of every message it is given; fails with 77 on one class,
// and on another waits itself for a reply, as a reaction that sends a request would.
struct Owner {
  int ReactToEvent(KMessage* message) {
    seen.push_back({message->GetClassId(), message->GetReference()});
    if (message->GetClassId() == failOn) return K_ROOT_ERROR(77, this);
    if (message->GetClassId() == waitOn) {
      waitOn = -1;
      nestedResult = nested->WaitForReply(7);
      nestedReplies = seen.size();
    }
    return 0;
  }
  std::vector<std::pair<int, int>> seen;
  int failOn = -1;
  int waitOn = -1;
  KMessageEventHandler<Owner>* nested = nullptr;
  int nestedResult = -1;
  std::size_t nestedReplies = 0;
};

class EventHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    net = Connect(peer);
    ASSERT_NE(net, nullptr);
  }
  // A clock that reads the next of times on each call, then stays at the last.
  KStopwatch::Clock Stepped(std::vector<std::int64_t> times) {
    return [times, i = std::size_t{0}]() mutable {
      const std::int64_t now = times[std::min(i, times.size() - 1)];
      ++i;
      return now;
    };
  }

  Peer peer;
  std::unique_ptr<KNetObjectEthernetTCP> net;
  Owner owner;
};

TEST_F(EventHandler, MessagesBeforeTheReplyReachTheOwnerInOrder) {
  KMessageEventHandler<Owner> handler(owner, *net);
  ASSERT_TRUE(peer.Write(WireJoin({WireFrame(155, 2, 0, WireHex("01 00")), WireFrame(153, 3, 4, WireHex("00 00")),
                               WireFrame(152, 4, 7, {}), WireFrame(157, 5, 0, WireHex("01"))})));
  EXPECT_EQ(handler.WaitForReply(7), 0);
  EXPECT_EQ(owner.seen, (std::vector<std::pair<int, int>>{{155, 0}, {153, 4}, {152, 7}}));
  EXPECT_EQ(handler.GetPendingReplyCount(), 0u);
  EXPECT_EQ(handler.ReactToPendingEvent(), 0);  // the message after the reply waited
  EXPECT_EQ(owner.seen.back(), (std::pair<int, int>{157, 0}));
}

TEST_F(EventHandler, TheTimeOutCountsOnTheClock) {
  struct Row {
    const char* name;
    std::int64_t replyAt;
    int result;
  };
  for (const Row& row : {Row{"at the time-out", 10000, 0}, Row{"one past it", 10001, 17003}}) {
    SCOPED_TRACE(row.name);
    KMessageEventHandler<Owner> handler(owner, *net, Stepped({0, row.replyAt}));
    ASSERT_TRUE(peer.Write(WireFrame(152, 2, 9, {})));
    EXPECT_EQ(handler.WaitForReply(9), row.result);
    if (row.result != 0) EXPECT_EQ(TreeCodes(), std::vector<int>{17003});
    EXPECT_EQ(handler.GetPendingReplyCount(), 0u);
    EXPECT_EQ(owner.seen.back(), (std::pair<int, int>{152, 9}));  // dispatched all the same
  }
}

TEST_F(EventHandler, NoReplyWithinTheCallersTimeOut) {
  KMessageEventHandler<Owner> handler(owner, *net);
  ASSERT_TRUE(peer.Write(WireFrame(152, 2, 8, {})));
  EXPECT_EQ(handler.WaitForReply(9, 50), 17003);
  EXPECT_EQ(TreeCodes(), std::vector<int>{17003});
  EXPECT_EQ(handler.GetPendingReplyCount(), 0u);
  EXPECT_EQ(owner.seen, (std::vector<std::pair<int, int>>{{152, 8}}));
}

TEST_F(EventHandler, AFailedReactionOrReceiveEndsTheWaitBehindItsCause) {
  KMessageEventHandler<Owner> handler(owner, *net);
  owner.failOn = 157;
  ASSERT_TRUE(peer.Write(WireFrame(157, 2, 0, WireHex("01"))));
  EXPECT_EQ(handler.WaitForReply(3), 17001);
  EXPECT_EQ(TreeCodes(), (std::vector<int>{77, 17001}));
  EXPECT_EQ(handler.GetPendingReplyCount(), 0u);
  peer.CloseConnection();
  EXPECT_EQ(handler.WaitForReply(3), 17001);
  EXPECT_EQ(TreeCodes(), (std::vector<int>{2111, 17001}));
  EXPECT_EQ(handler.GetPendingReplyCount(), 0u);
}

TEST_F(EventHandler, AReplyMarksTheLatestWaitForItsReference) {
  KMessageEventHandler<Owner> handler(owner, *net);
  owner.nested = &handler;
  owner.waitOn = 157;
  ASSERT_TRUE(peer.Write(WireJoin({WireFrame(157, 2, 0, WireHex("01")), WireFrame(152, 3, 7, {}),
                                   WireFrame(152, 4, 7, {})})));
  EXPECT_EQ(handler.WaitForReply(7), 0);
  EXPECT_EQ(owner.nestedResult, 0);
  EXPECT_EQ(owner.nestedReplies, 2u);  // the first reply ended the inner wait
  EXPECT_EQ(owner.seen.size(), 3u);    // the outer one needed the second
  EXPECT_EQ(handler.GetPendingReplyCount(), 0u);
}

TEST_F(EventHandler, PendingEvents) {
  KMessageEventHandler<Owner> handler(owner, *net);
  KErrorHandler::GetForCurrentThread()->Clear();
  EXPECT_EQ(handler.ReactToPendingEvent(), 17005);
  EXPECT_EQ(TreeCodes(), std::vector<int>{});
  ASSERT_TRUE(peer.Write(WireJoin({WireFrame(152, 2, 0, {}), WireFrame(151, 3, 0, {}), WireFrame(157, 4, 0, WireHex("01"))})));
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(owner.seen.size(), 3u);
  owner.failOn = 152;
  ASSERT_TRUE(peer.Write(WireFrame(152, 5, 0, {})));
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 17000);
  EXPECT_EQ(TreeCodes(), (std::vector<int>{77, 17004, 17000}));
}

// With a limit, handling ends once it has passed on the watch, looked at before each message;
// what is left stays pending for the next call.
TEST_F(EventHandler, PendingEventsWithinALimit) {
  KMessageEventHandler<Owner> handler(owner, *net);
  ASSERT_TRUE(peer.Write(WireJoin({WireFrame(152, 2, 0, {}), WireFrame(151, 3, 0, {}),
                                   WireFrame(152, 4, 0, {})})));
  // The watch starts at 0, then reads 0, 5 and 10: two messages within a limit of 10 ms.
  const KStopwatch watch(Stepped({0, 0, 5, 10}));
  EXPECT_EQ(handler.ReactToAllPendingEvents(watch, 10), 0);
  EXPECT_EQ(owner.seen, (std::vector<std::pair<int, int>>{{152, 0}, {151, 0}}));
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(owner.seen.size(), 3u);
}

}  // namespace
