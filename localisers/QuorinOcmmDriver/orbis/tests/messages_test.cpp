// The bodies of the client's and the server's messages, against bytes worked out by hand from
// the link's tables (and encoded by the simulator's own codec), and what the decoders refuse.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"
#include "localisers/QuorinOcmmDriver/orbis/connectormessages.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisclientmessages.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisservermessages.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"
#include "localisers/QuorinOcmmDriver/orbis/routermessages.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/orbis_fixture.h"
#include "simulators/ocmm/sim_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The message's body as EncodeBody writes it; the result code in *result.
Bytes EncodedBody(const KMessage& message, int* result = nullptr) {
  // The 16 spare bytes let an encoder that writes more than GetBodyLength promises show up as a
  // longer result, instead of being cut off at the promised length.
  Bytes bytes(message.GetBodyLength() + 16, 0xEE);
  KEncodeCursor cursor(bytes.data(), bytes.data() + bytes.size());
  const int code = message.EncodeBody(cursor);
  if (result) *result = code;
  // Only what lies before the cursor is kept, so the filler never reaches a comparison and an
  // encoder that refuses before writing yields an empty vector.
  bytes.resize(static_cast<std::size_t>(cursor.Position() - bytes.data()));
  return bytes;
}

// Returns the decoder's own code, except that a decoder which succeeds but leaves bytes unread
// gives -1. An expected 0 therefore also proves that the whole body was consumed.
int Decode(KMessage& message, const Bytes& body) {
  KDecodeCursor cursor(body.data(), body.data() + body.size());
  const int result = message.DecodeBody(cursor);
  return result == 0 && cursor.Remaining() != 0 ? -1 : result;
}

// Request ids travel as 16 bits, low byte first: 0x1234 becomes 34 12, and 65535, the largest id,
// becomes FF FF. Messages without an argument have an empty body.
TEST(OrbisClientMessages, EncodeTheRequestBodiesByteForByte) {
  struct Case {
    const char* name;
    std::unique_ptr<KMessage> message;
    std::uint16_t classId;
    Bytes body;
  };
  std::vector<Case> cases;
  cases.push_back({"disconnect", std::make_unique<KMessageOrbisClient2OrbisServer_disconnect>(),
                   1562, {}});
  cases.push_back({"acknowledgement",
                   std::make_unique<KMessageOrbisClient2OrbisServer_acknowledgement>(), 1563, {}});
  cases.push_back({"queueStart 7",
                   std::make_unique<KMessageOrbisClient2OrbisServer_queueStart>(7), 1564, {7, 0}});
  cases.push_back({"queueTrigger 0x1234",
                   std::make_unique<KMessageOrbisClient2OrbisServer_queueTrigger>(0x1234), 1565,
                   {0x34, 0x12}});
  cases.push_back({"queueStop 65535",
                   std::make_unique<KMessageOrbisClient2OrbisServer_queueStop>(65535), 1566,
                   {0xFF, 0xFF}});
  cases.push_back({"queueResume 1",
                   std::make_unique<KMessageOrbisClient2OrbisServer_queueResume>(1), 1567, {1, 0}});
  cases.push_back({"getSettings 0",
                   std::make_unique<KMessageOrbisClient2OrbisServer_getSettings>(0), 1568, {0, 0}});
  // The group takes four bytes and the on/off value two, so group 2 switched on is 2 0 0 0
  // followed by 1 0.
  cases.push_back(
      {"subscribe 2 on",
       std::make_unique<KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup>(2, 1), 1570,
       {2, 0, 0, 0, 1, 0}});
  cases.push_back(
      {"subscribe 0 off",
       std::make_unique<KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup>(0, 0), 1570,
       {0, 0, 0, 0, 0, 0}});
  for (const Case& c : cases) {
    EXPECT_EQ(c.message->GetClassId(), c.classId) << c.name;
    // The announced length is checked apart from the bytes, because EncodedBody trims to what was
    // written and would hide a wrong GetBodyLength.
    EXPECT_EQ(c.message->GetBodyLength(), c.body.size()) << c.name;
    EXPECT_EQ(EncodedBody(*c.message), c.body) << c.name;
  }
}

// Group 3 is the first value above the range. The encoder has to refuse it before writing
// anything, and the code it returns must also be the only entry in the error chain.
TEST(OrbisClientMessages, SubscriptionOfAGroupOutsideZeroToTwoEncodesNothing) {
  KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup message(3, 1);
  int result = 0;
  EXPECT_TRUE(EncodedBody(message, &result).empty());
  EXPECT_EQ(result, 157003);
  EXPECT_EQ(orbistest::ChainCodes(), std::vector<int>{157003});
}

TEST(OrbisClientMessages, SetSettingsCarriesTheDocumentInTheCodecFormAfterItsRequestId) {
  const std::string document = "<KArchiveXML version=\"2.0\"><A>1</A></KArchiveXML>";
  KMessageOrbisClient2OrbisServer_setSettings message(5, document);
  const Bytes body = EncodedBody(message);
  ASSERT_GE(body.size(), 8u);
  EXPECT_EQ(body[0], 5);
  EXPECT_EQ(body[1], 0);
  // The shift binds tighter than the OR, so this joins the low byte with the high byte moved up by
  // eight. The result counts the compressed bytes, not the characters of the document; two bytes
  // of id and two of length make up the other 4.
  const std::size_t n = body[2] | body[3] << 8;
  EXPECT_EQ(body.size(), n + 4);
  EXPECT_EQ(message.GetBodyLength(), n + 4);
  // The simulator's own inflater reads the document back.
  EXPECT_EQ(ocmmsim::Decompress(std::string(body.begin() + 4, body.end())), document);
}

// A client built on a null connection has nothing to send through. Each message type reports this
// with a code of its own, returned by GenerateEvent and standing alone in the chain, so nothing
// from the preceding case may be left there.
TEST(OrbisClientMessages, SendingWithoutAConnectionIsTheNoConnectionCodeOnly) {
  OrbisTCPConnectionClient client(nullptr);
  struct Case {
    std::unique_ptr<KMessage> message;
    int code;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<KMessageOrbisClient2OrbisServer_disconnect>(), 156201});
  cases.push_back({std::make_unique<KMessageOrbisClient2OrbisServer_queueStart>(1), 156401});
  cases.push_back({std::make_unique<KMessageOrbisClient2OrbisServer_setSettings>(1, "x"), 156901});
  cases.push_back(
      {std::make_unique<KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup>(1, 1),
       157001});
  for (Case& c : cases) {
    EXPECT_EQ(c.message->GenerateEvent(&client), c.code);
    EXPECT_EQ(orbistest::ChainCodes(), std::vector<int>{c.code});
  }
}

// A 6D item as the server lays it out: origin, then the x, y and z axes.
ocmmsim::BodyWriter& Pose(ocmmsim::BodyWriter& body, const double origin[3]) {
  // The matrix of this turn is not symmetric, so a decoder that mixes up rows and columns is
  // caught: the x axis is sent as 0 1 0, while the first row of the decoded frame must be 0 -1 0.
  const double axes[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn about z
  for (int i = 0; i < 3; ++i) body.F64(origin[i]);
  for (double v : axes) body.F64(v);
  return body;
}

TEST(OrbisServerMessages, ACycleOfOnePoseBuildsTheFrameWithTheOriginInItsLastColumn) {
  const double origin[3] = {10.5, -2.25, 300};
  // The flags are bits: 1 announces the values, 4 a status and 8 a timestamp. 13 is 1 + 4 + 8, so
  // it covers all three.
  for (std::uint16_t flags : {std::uint16_t{1}, std::uint16_t{13}}) {
    ocmmsim::BodyWriter body;
    body.U32(0).U16(flags).U32(1).U8(3);
    Pose(body, origin);
    // The optional fields follow the item's values, status first and timestamp second, four bytes
    // each.
    if (flags & 4) body.U32(0x11223344);
    if (flags & 8) body.U32(987654);
    const Bytes bytes = body.Take();
    // The header is 4 + 2 + 4 bytes, the kind byte adds 1 and twelve doubles add 96, which gives
    // 107. Status and timestamp bring it to 115.
    EXPECT_EQ(bytes.size(), flags == 1 ? 107u : 115u);
    KMessageOrbisServer2OrbisClient_cycle cycle;
    ASSERT_EQ(Decode(cycle, bytes), 0);
    EXPECT_EQ(cycle.GetBodyLength(), bytes.size());
    ASSERT_EQ(cycle.GetValues().size(), 1u);
    const auto* pose = dynamic_cast<const KValue6D*>(cycle.GetValues()[0].get());
    ASSERT_NE(pose, nullptr);
    const Frame& frame = pose->GetValue();
    const double expected[4][4] = {{0, -1, 0, 10.5}, {1, 0, 0, -2.25}, {0, 0, 1, 300}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(frame(r, c), expected[r][c]) << r << "," << c;
    }
    // With flags 1 neither field was sent, and the item must show the defaults 0x7FFF and -1.
    EXPECT_EQ(pose->GetStatus(), flags == 13 ? 0x11223344 : 0x7FFF);
    EXPECT_EQ(pose->GetTimestamp(), flags == 13 ? 987654 : -1);
  }
}

// Four items share one header and one set of flags, but each kind has its own size: one double for
// kind 1, three for kind 2, eight raw bytes for kind 4, and two doubles plus two 16-bit words for
// kind 5. A wrong size for one kind would shift every item after it.
TEST(OrbisServerMessages, CycleItemsOfEveryKindKeepWhatWasNotSent) {
  ocmmsim::BodyWriter body;
  body.U32(2).U16(1).U32(4);
  body.U8(1).F64(4.5);
  body.U8(2).F64(1).F64(2).F64(3);
  body.U8(4).Bytes("ABCDEFGH", 8);
  body.U8(5).F64(7.5).F64(0.25).U16(12).U16(900);
  KMessageOrbisServer2OrbisClient_cycle cycle;
  ASSERT_EQ(Decode(cycle, body.Take()), 0);
  EXPECT_EQ(cycle.GetGroup(), 2);
  const auto& values = cycle.GetValues();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(dynamic_cast<const KValue1D&>(*values[0]).GetValue(), 4.5);
  const Vector& point = dynamic_cast<const KValue3D&>(*values[1]).GetValue();
  EXPECT_EQ(point(0, 0), 1);
  EXPECT_EQ(point(2, 0), 3);
  // Only three coordinates are sent; the fourth row of the vector is filled with 1 by the decoder.
  EXPECT_EQ(point(3, 0), 1);
  EXPECT_EQ(std::memcmp(dynamic_cast<const KValueTime&>(*values[2]).GetValue().data(), "ABCDEFGH", 8), 0);
  const auto& centroid = dynamic_cast<const KValueCentroid&>(*values[3]);
  EXPECT_EQ(centroid.GetValue(), 7.5);
  EXPECT_EQ(centroid.GetQuality(), 0.25);
  for (const auto& value : values) {
    EXPECT_EQ(value->GetStatus(), 0x7FFF);
    EXPECT_EQ(value->GetTimestamp(), -1);
  }

  // With flags 0 an item is nothing but its kind byte, so two items after the 10-byte header make
  // 12 bytes. The value that was not sent reads as NaN, which needs isnan because NaN never
  // compares equal to itself.
  ocmmsim::BodyWriter bare;
  bare.U32(0).U16(0).U32(2).U8(1).U8(3);
  KMessageOrbisServer2OrbisClient_cycle kindsOnly;
  ASSERT_EQ(Decode(kindsOnly, bare.Take()), 0);
  EXPECT_TRUE(std::isnan(dynamic_cast<const KValue1D&>(*kindsOnly.GetValues()[0]).GetValue()));
  EXPECT_EQ(kindsOnly.GetBodyLength(), 12u);

  // Flags describe items, so with a count of 0 they add nothing and the body is the bare 10-byte
  // header.
  KMessageOrbisServer2OrbisClient_cycle empty;
  ASSERT_EQ(Decode(empty, ocmmsim::BodyWriter().U32(1).U16(13).U32(0).Take()), 0);
  EXPECT_TRUE(empty.GetValues().empty());
  EXPECT_EQ(empty.GetBodyLength(), 10u);
}

// Each body here is cut short, claims more than it holds or names an unknown kind, and all must
// give the same code, 2107. The -1 that Decode returns for leftover bytes would fail the
// comparison.
TEST(OrbisServerMessages, DecodersRefuseBodiesThatReachPastTheirEnd) {
  struct Case {
    const char* name;
    std::unique_ptr<KMessage> message;
    Bytes body;
  };
  std::vector<Case> cases;
  auto cycle = [] { return std::make_unique<KMessageOrbisServer2OrbisClient_cycle>(); };
  // 0 and 6 lie on either side of the kinds 1 to 5 that the other cycle tests decode.
  cases.push_back({"kind 6", cycle(), ocmmsim::BodyWriter().U32(0).U16(0).U32(1).U8(6).Take()});
  cases.push_back({"kind 0", cycle(), ocmmsim::BodyWriter().U32(0).U16(0).U32(1).U8(0).Take()});
  // One byte follows a count of 2147483647, so the count has to be held against the bytes that are
  // really there.
  cases.push_back({"count past the body", cycle(),
                   ocmmsim::BodyWriter().U32(0).U16(0).U32(0x7FFFFFFF).U8(1).Take()});
  // All ones is -1 when read as a signed 32-bit count.
  cases.push_back({"negative count", cycle(),
                   ocmmsim::BodyWriter().U32(0).U16(0).U32(0xFFFFFFFF).Take()});
  // The flags announce a full pose of 96 bytes, but only one double of 8 bytes follows.
  cases.push_back({"pose cut short", cycle(),
                   ocmmsim::BodyWriter().U32(0).U16(1).U32(1).U8(3).F64(1).Take()});
  // Flag 4 asks for a four-byte status and only two bytes are left.
  cases.push_back({"status missing", cycle(),
                   ocmmsim::BodyWriter().U32(0).U16(4).U32(1).U8(1).U16(0).Take()});
  cases.push_back({"header cut short", cycle(), Bytes{0, 0, 0, 0, 1}});
  // The text claims ten bytes and has one.
  cases.push_back({"failure text past the body",
                   std::make_unique<KMessageOrbisServer2OrbisClient_resultFailure>(),
                   Bytes{1, 0, 10, 0, 'a'}});
  cases.push_back({"settings past the body",
                   std::make_unique<KMessageOrbisServer2OrbisClient_sendSettings>(),
                   Bytes{1, 0, 0xFF, 0xFF}});
  cases.push_back({"button cut short",
                   std::make_unique<KMessageOrbisServer2OrbisClient_buttonEvent>(), Bytes{1, 2}});
  cases.push_back({"accept without token", std::make_unique<KMessageAcceptor2Connector_accept>(),
                   Bytes{0, 0, 0, 0}});
  for (Case& c : cases) EXPECT_EQ(Decode(*c.message, c.body), 2107) << c.name;
}

// Since Decode returns 0 only for a fully used body, this also fixes the button body at four
// bytes, which is why the two-byte one above is refused.
TEST(OrbisServerMessages, ButtonAllOnesIsButtonMinusOne) {
  KMessageOrbisServer2OrbisClient_buttonEvent button;
  ASSERT_EQ(Decode(button, Bytes{0xFF, 0xFF, 0xFF, 0xFF}), 0);
  EXPECT_EQ(button.GetButton(), -1);
}

// The server's entries keep their order at the bottom of the chain and the message's own 154602
// goes on top. ReactToEvent still returns 0, because handling a reported failure is itself a
// success. Index 1 counts from the root, so it is the second server entry.
TEST(OrbisServerMessages, AResultFailureAdoptsTheServerChainBelowItsOwnCode) {
  KMessageOrbisServer2OrbisClient_resultFailure failure;
  const std::string chain = ocmmsim::ChainText({{17, "first"}, {25, "second"}});
  ASSERT_EQ(Decode(failure, ocmmsim::BodyWriter().U16(9).String(chain).Take()), 0);
  OrbisTCPConnectionClient client(nullptr);
  EXPECT_EQ(failure.ReactToEvent(&client), 0);
  EXPECT_EQ(orbistest::ChainCodes(), (std::vector<int>{17, 25, 154602}));
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetText(1), "second");
}

TEST(OrbisServerMessages, AnErrorWithoutSectionSignKeepsTheChainAndFails) {
  // A chain that already exists before the message arrives shows that text which cannot be split
  // into entries does not replace it: 4000 stays at the root and 154402 is added above. Decoding
  // succeeds; the failure appears only in ReactToEvent.
  K_ROOT_ERROR(4000, nullptr);
  KMessageOrbisServer2OrbisClient_error error;
  ASSERT_EQ(Decode(error, ocmmsim::BodyWriter().String("no separator").Take()), 0);
  OrbisTCPConnectionClient client(nullptr);
  EXPECT_EQ(error.ReactToEvent(&client), 154402);
  EXPECT_EQ(orbistest::ChainCodes(), (std::vector<int>{4000, 154402}));
}

// This is the opposite direction to the setSettings test: the simulator compresses and the message
// inflates while decoding, so GetDocument already returns plain text.
TEST(OrbisServerMessages, SendSettingsInflatesTheSimulatorsCompressedDocument) {
  const std::string document = "<KArchiveXML version=\"2.0\"><B>2</B></KArchiveXML>";
  KMessageOrbisServer2OrbisClient_sendSettings settings;
  ASSERT_EQ(Decode(settings,
                   ocmmsim::BodyWriter().U16(4).String(ocmmsim::Compress(document)).Take()),
            0);
  EXPECT_EQ(settings.GetValue(), 4);
  EXPECT_EQ(settings.GetDocument(), document);
}

TEST(OrbisConnectorMessages, ManifestAndRouteRequestBodies) {
  KMessageConnector2Acceptor_manifest manifest(-1, "2.0", "<X/>");
  // The -1 appears as four FF bytes, and each text is preceded by its 16-bit length. The leading 2
  // and the two closing zero bytes do not come from the constructor's arguments.
  const Bytes expected{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, '2', '.', '0',
                       4, 0, '<', 'X', '/', '>', 0, 0};
  // 14 is the fixed part: two four-byte numbers, two text lengths and the closing two bytes. The
  // texts add 3 and 4.
  EXPECT_EQ(manifest.GetBodyLength(), 14u + 3 + 4);
  EXPECT_EQ(EncodedBody(manifest), expected);
  KMessage2RouterAddIPAddressWithInterface route("10.0.0.1", "1.2.3.4");
  // Two 16-bit lengths make the 4; the texts add 8 and 7.
  EXPECT_EQ(route.GetBodyLength(), 4u + 8 + 7);
  const Bytes body = EncodedBody(route);
  EXPECT_EQ(body, (ocmmsim::BodyWriter().String("10.0.0.1").String("1.2.3.4").Take()));
}

}  // namespace
