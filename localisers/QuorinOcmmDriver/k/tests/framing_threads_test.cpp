// Frames split across reads: the peer's thread writes a run of frames in pieces cut at chosen
// points, with pauses between them, while Receive assembles them within its remainder time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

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
using Clock = std::chrono::steady_clock;

TEST(FramingSplit, FramesCutAnywhereAreAssembled) {
  const WireBytes stream = WireJoin({WireFrame(155, 2, 4, WireHex("34 12")), WireFrame(153, 3, 0, WireHex("03 00 61 62 63")),
                             WireFrame(152, 4, 3, {}), WireFrame(159, 5, 0, WireHex("04 03 02 01"))});
  // Cuts inside a header, inside a body, between frames and one byte at a time.
  const std::vector<std::vector<std::size_t>> cutsOfRuns = {
      {1, 7, 9}, {10, 11, 23}, {3, 17, 18, 30, 31, 35}, {}};
  for (std::vector<std::size_t> cuts : cutsOfRuns) {
    if (cuts.empty()) {
      for (std::size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
    }
    SCOPED_TRACE(cuts.size());
    Peer peer;
    auto net = Connect(peer, 65535, 2000);
    ASSERT_NE(net, nullptr);
    std::thread writer([&] {
      std::size_t from = 0;
      cuts.push_back(stream.size());
      for (std::size_t to : cuts) {
        peer.Write(WireBytes(stream.begin() + from, stream.begin() + to));
        from = to;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::vector<std::uint16_t> classes, sequences;
    const auto end = Clock::now() + std::chrono::seconds(5);
    int result = 0;
    while (result == 0 && classes.size() < 4 && Clock::now() < end) {
      KMessage* message = nullptr;
      result = net->Receive(&message);
      if (message) {
        classes.push_back(static_cast<std::uint16_t>(message->GetClassId()));
        sequences.push_back(message->GetSequence());
        delete message;
      } else {
        net->WaitReady(false, 100);
      }
    }
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(classes, (std::vector<std::uint16_t>{155, 153, 152, 159}));
    EXPECT_EQ(sequences, (std::vector<std::uint16_t>{2, 3, 4, 5}));
  }
}

}  // namespace
