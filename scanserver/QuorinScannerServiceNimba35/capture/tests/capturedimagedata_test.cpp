// Captured image data: per-channel buffers with fixed sizes, reads oldest frame first, the
// events of each addition, a gone client reported to the run, and the generic element access.
#include <gtest/gtest.h>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturedimagedata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// One captured image data object with the connection point of its events. data and point are taken
// by query; object is a raw pointer that owns no reference and relies on them to keep it alive.
class CapturedImageData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCoMCapturedImageData>::CreateInstance(&object), S_OK);
    object->QueryInterface(IID_DICoMCapturedImageData, reinterpret_cast<void**>(&data));
    CComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    ASSERT_EQ(container->FindConnectionPoint(DIID__DICoMCapturedImageDataEvents, &point), S_OK);
  }
  // The returned sink is a raw pointer, so the caller keeps holder for as long as it uses the
  // sink. The cookie is not kept, because no test here disconnects a sink by hand.
  CComObject<FakeSink>* Connect(CComPtr<IDispatch>& holder) {
    CComObject<FakeSink>* sink = FakeSink::Make(holder);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(holder, &cookie), S_OK);
    return sink;
  }
  // Hands back the result instead of checking it, since a sink whose client has gone changes what
  // an addition answers.
  HRESULT Add(LONG frame, LONG channel = 0) {
    return data->AddImage(FakeImage::Make(frame, channel));
  }
  // The frame of the next read, -1 when none.
  LONG Next() {
    CComPtr<DICoMScannerImage> image;
    LONG index = 0;
    EXPECT_EQ(data->GetScanImage(&image, &index), S_OK);
    // A null image and index -1 must come together, so callers can test the index alone.
    EXPECT_EQ(image == nullptr, index == -1);
    return index;
  }
  LONG Added() {
    LONG count = -1;
    EXPECT_EQ(data->NumImagesAdded(&count), S_OK);
    return count;
  }

  CComObject<CCoMCapturedImageData>* object = nullptr;
  CComPtr<DICoMCapturedImageData> data;
  CComPtr<IConnectionPoint> point;
};

// The default size is 1, so each image fills the buffer at once and is followed by its own
// buffer-full event. 11 pushes out 10 and 12 pushes out 11, which leaves 12 as the one image to
// read.
TEST_F(CapturedImageData, TheDefaultKeepsTheNewestImageAndReportsEachAsFull) {
  CComPtr<IDispatch> holder;
  CComObject<FakeSink>* sink = Connect(holder);
  for (LONG frame : {10, 11, 12}) EXPECT_EQ(Add(frame), S_OK);
  EXPECT_EQ(Added(), 3);
  const std::vector<FakeSink::Event> expected = {
      {DISPID_OnNewScanImage, {10}}, {DISPID_OnBufferFull, {}},     {DISPID_OnNewScanImage, {11}},
      {DISPID_OnBufferFull, {}},     {DISPID_OnNewScanImage, {12}}, {DISPID_OnBufferFull, {}}};
  // Compared without a wait: the events have to be delivered before AddImage returns.
  EXPECT_EQ(sink->Events(), expected);
  EXPECT_EQ(Next(), 12);
  EXPECT_EQ(Next(), -1);
}

TEST_F(CapturedImageData, WithoutALimitAChannelGrowsAndIsNeverFull) {
  CComPtr<IDispatch> holder;
  CComObject<FakeSink>* sink = Connect(holder);
  // A size of -1 lifts the default limit of 1. With no size to reach there is no buffer-full
  // event, and all 600 images stay until they are read.
  ASSERT_EQ(data->SetFixedSize(-1), S_OK);
  for (LONG frame = 0; frame < 600; ++frame) ASSERT_EQ(Add(frame), S_OK);
  for (const FakeSink::Event& event : sink->Events()) EXPECT_NE(event.dispid, DISPID_OnBufferFull);
  for (LONG frame = 0; frame < 600; ++frame) ASSERT_EQ(Next(), frame);
  EXPECT_EQ(Next(), -1);
}

// Images 0 to 2 are discarded by size 0 and 3 to 9 are kept, although the earlier size of 5 would
// have held just the last five of them. The added count is 10 because emptying the channel does
// not reset it.
TEST_F(CapturedImageData, SizeZeroEmptiesTheChannelAndThenKeepsEverything) {
  ASSERT_EQ(data->SetFixedSizeChannel(1, 5), S_OK);
  for (LONG frame = 0; frame < 3; ++frame) Add(frame, 1);
  ASSERT_EQ(data->SetFixedSizeChannel(1, 0), S_OK);
  EXPECT_EQ(Next(), -1);
  for (LONG frame = 3; frame < 10; ++frame) Add(frame, 1);
  LONG count = 0;
  EXPECT_EQ(data->NumImagesAddedForChannel(1, &count), S_OK);
  EXPECT_EQ(count, 10);
  for (LONG frame = 3; frame < 10; ++frame) EXPECT_EQ(Next(), frame);
}

// The channels hold 0: {5}, 1: {7}, 2: {5}. The first read takes channel 0's 5, the direct read of
// channel 2 still finds its own 5, and 7 comes last.
TEST_F(CapturedImageData, ReadsTheSmallestFrameFirstAcrossChannels) {
  ASSERT_EQ(data->SetFixedSizeAllChannels(10), S_OK);
  Add(7, 1);
  Add(5, 2);
  Add(5, 0);
  EXPECT_EQ(Next(), 5);
  CComPtr<DICoMScannerImage> image;
  LONG index = 0;
  ASSERT_EQ(data->GetScanImageFromChannel(2, &image, &index), S_OK);
  EXPECT_EQ(index, 5);  // channel 0 went first on the tie
  EXPECT_EQ(Next(), 7);
  EXPECT_EQ(Next(), -1);
}

// The channel range is 0 to 2, tested here just outside both ends. As with scan lines, a bad
// channel gives E_INVALIDARG and a null pointer E_POINTER.
TEST_F(CapturedImageData, BadChannelsAndPointers) {
  CComPtr<DICoMScannerImage> image;
  LONG value = 0;
  EXPECT_EQ(data->GetScanImageFromChannel(3, &image, &value), E_INVALIDARG);
  EXPECT_EQ(data->NumImagesAddedForChannel(-1, &value), E_INVALIDARG);
  EXPECT_EQ(data->SetFixedSizeChannel(3, 1), E_INVALIDARG);
  EXPECT_EQ(data->GetScanImage(nullptr, &value), E_POINTER);
  EXPECT_EQ(data->AddImage(nullptr), E_POINTER);
}

// The image made with -1 is stored and counted under channel 0, while -1 as a channel argument is
// refused.
TEST_F(CapturedImageData, AnImageWithoutAReadableChannelGoesToChannelZero) {
  Add(4, -1);
  LONG count = 0;
  EXPECT_EQ(data->NumImagesAddedForChannel(0, &count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(CapturedImageData, AGoneSinkIsReportedAndDisconnected) {
  CComPtr<IDispatch> goneHolder;
  CComPtr<IDispatch> liveHolder;
  CComObject<FakeSink>* gone = Connect(goneHolder);
  CComObject<FakeSink>* live = Connect(liveHolder);
  gone->FailWith(kRpcDisconnected);
  // The sink's failure becomes the result of the addition, which is how the run that adds the
  // image learns that its client has gone. The other sink is still served.
  EXPECT_EQ(Add(1), kRpcDisconnected);
  // The first sink is still set to fail, so S_OK shows that it is no longer called. The live sink
  // ends with 4 events: a new image and a buffer full for each of two additions.
  EXPECT_EQ(Add(2), S_OK);
  EXPECT_EQ(live->Events().size(), 4u);
}

// The generic interface takes any IUnknown, so PutElement must query for the image interface and
// answers E_NOINTERFACE when it is absent. The two refused elements are not counted, which leaves
// a count of 1.
TEST_F(CapturedImageData, ElementAccessTakesOnlyScanImages) {
  CComPtr<DIDataFIFO> fifo;
  ASSERT_EQ(object->QueryInterface(IID_DIDataFIFO, reinterpret_cast<void**>(&fifo)), S_OK);
  EXPECT_EQ(fifo->PutElement(FakeLine::Make(3)), E_NOINTERFACE);
  EXPECT_EQ(fifo->PutElement(nullptr), E_POINTER);
  EXPECT_EQ(fifo->PutElement(FakeImage::Make(3)), S_OK);
  LONG count = 0;
  EXPECT_EQ(fifo->NumElements(&count), S_OK);
  EXPECT_EQ(count, 1);
  CComPtr<IUnknown> element;
  LONG index = 0;
  EXPECT_EQ(fifo->GetElement(&element, &index), S_OK);
  EXPECT_NE(element, nullptr);
  EXPECT_EQ(index, 3);
}

// The events are fired under the firing lock only: a sink may read the object, also from
// another thread.
TEST_F(CapturedImageData, ASinkCanCallBackIntoTheCapturedImageData) {
  CComPtr<IDispatch> holder;
  CComObject<CallingBackSink>* sink = CallingBackSink::Make(holder, [this] {
    LONG added = 0;
    data->NumImagesAdded(&added);
  });
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(holder, &cookie), S_OK);
  ASSERT_EQ(Add(1), S_OK);  // the image and the buffer full of the default size 1
  // Two events, each of whose callbacks had to finish in time. A lock on the object held during
  // the firing would block a callback that reads from another thread and make it late.
  EXPECT_EQ(sink->InTime(), 2u);
  EXPECT_EQ(sink->Late(), 0u);
}

}  // namespace
