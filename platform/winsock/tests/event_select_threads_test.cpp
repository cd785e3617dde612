// Event selection: a socket's event is signalled by data, by the peer's close and by a
// connection to accept, rests after signalling until re-enabled, and stops with a cancel.
#include <gtest/gtest.h>

#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "platform/winsock/tests/support.h"

namespace winsock {
namespace {

using testing::Connect;
using testing::Library;
using testing::Pair;

// Checks when a selected socket signals its event and when it stays quiet. The fixture starts the
// library and makes one event for each test, and Signalled waits on it for a limited time.
// Positive checks allow 2000 ms but return as soon as the event is set; negative checks have to
// sit out their 50 or 100 ms in full. The event stays set until WSAResetEvent, so a test resets it
// before asking whether a new signal arrives.
class EventSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library.started());
    event = WSACreateEvent();
    ASSERT_NE(event, WSA_INVALID_EVENT);
  }
  void TearDown() override { WSACloseEvent(event); }
  bool Signalled(DWORD ms) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

  Library library;
  WSAEVENT event = WSA_INVALID_EVENT;
};

TEST_F(EventSelect, DataSignalsAndTheSelectionRestsUntilReenabled) {
  Pair pair;
  Connect(pair);
  ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ | FD_CLOSE), 0);
  // Nothing has been sent yet, so a new selection on an idle connection must not signal.
  EXPECT_FALSE(Signalled(50));
  ASSERT_EQ(send(pair.server, "ab", 2, 0), 2);
  EXPECT_TRUE(Signalled(2000));
  ASSERT_TRUE(WSAResetEvent(event));
  EXPECT_FALSE(Signalled(50));  // resting: the data is still there, but nobody re-enabled it
  char byte;
  ASSERT_EQ(recv(pair.client, &byte, 1, 0), 1);  // a receive re-enables; one byte remains
  EXPECT_TRUE(Signalled(2000));
  ASSERT_TRUE(WSAResetEvent(event));
  ASSERT_EQ(recv(pair.client, &byte, 1, 0), 1);
  // The second receive also re-enabled the selection, but the queue is now empty.
  EXPECT_FALSE(Signalled(50));
}

TEST_F(EventSelect, SelectingAgainSignalsWhileDataIsPending) {
  Pair pair;
  Connect(pair);
  ASSERT_EQ(send(pair.server, "x", 1, 0), 1);
  // The data arrived before the selection, so selecting has to look at the current state and not
  // wait for new arrivals.
  ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ | FD_CLOSE), 0);
  EXPECT_TRUE(Signalled(2000));
  // An event mask of 0 cancels the selection. The following one must signal again, although the
  // same byte was already reported.
  ASSERT_EQ(WSAEventSelect(pair.client, event, 0), 0);
  ASSERT_TRUE(WSAResetEvent(event));
  ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ | FD_CLOSE), 0);
  EXPECT_TRUE(Signalled(2000));
}

TEST_F(EventSelect, ThePeersCloseSignals) {
  Pair pair;
  Connect(pair);
  ASSERT_EQ(WSAEventSelect(pair.client, event, FD_CLOSE), 0);
  closesocket(pair.server);
  // A closed number can be given to a new socket, so the pair must not keep it.
  pair.server = INVALID_SOCKET;
  EXPECT_TRUE(Signalled(2000));
}

TEST_F(EventSelect, CancelAndCloseEndTheSelection) {
  Pair pair;
  Connect(pair);
  ASSERT_EQ(WSAEventSelect(pair.client, event, FD_READ), 0);
  ASSERT_EQ(WSAEventSelect(pair.client, event, 0), 0);
  ASSERT_EQ(send(pair.server, "x", 1, 0), 1);
  EXPECT_FALSE(Signalled(100));
  // The byte sent above went to the client, so the server side has nothing to read, and closing it
  // must end its selection without a signal.
  ASSERT_EQ(WSAEventSelect(pair.server, event, FD_READ), 0);
  closesocket(pair.server);
  pair.server = INVALID_SOCKET;
  EXPECT_FALSE(Signalled(100));
}

TEST_F(EventSelect, AConnectionToAcceptSignals) {
  SOCKET listener = testing::Listener();
  ASSERT_NE(listener, INVALID_SOCKET);
  ASSERT_EQ(WSAEventSelect(listener, event, FD_ACCEPT), 0);
  SOCKET client = testing::ConnectTo(testing::PortOf(listener));
  EXPECT_TRUE(Signalled(2000));
  u_long pending = 0;
  // A value of 0 asks for blocking mode; the call is expected to succeed while the selection is
  // still active.
  EXPECT_EQ(ioctlsocket(listener, FIONBIO, &pending), 0);
  closesocket(client);
  closesocket(listener);
}

TEST_F(EventSelect, RefusesWhatIsNotAnEvent) {
  Pair pair;
  Connect(pair);
  // A made-up handle, not one from WSACreateEvent, must be refused with WSAEINVAL.
  EXPECT_EQ(WSAEventSelect(pair.client, reinterpret_cast<WSAEVENT>(0x7777), FD_READ), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(WSAEventSelect(INVALID_SOCKET, event, FD_READ), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace
}  // namespace winsock
