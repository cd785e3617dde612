// The scanner image object: decoding blocks through its internal interface into what its
// dispatch interfaces show (pixels, counters, per-row values, origin, image type), dimensions,
// raw data in and out, and its run-length compressed copy.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/comptr.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "simulators/scancontroller/image_block_encoder.h"

namespace {

using Bytes = std::vector<BYTE>;

class ScannerImage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CCoMScannerImageM::CreateInstance(&image), S_OK);
    ASSERT_EQ(image->QueryInterface(IID_IScannerImageInternal2, reinterpret_cast<void**>(&internal)), S_OK);
  }
  // Copies the bytes but leaves the variant filled; the caller has to clear it before using it for
  // another result.
  Bytes Array(VARIANT& v) {
    Bytes out;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    out.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + (upper - lower + 1));
    SafeArrayUnaccessData(v.parray);
    return out;
  }
  CComPtr<DIScannerImage3> image;
  CComPtr<IScannerImageInternal2> internal;
};

TEST_F(ScannerImage, DecodedBlockShowsThroughTheInterfaces) {
  scansim::FrameInfo f;
  f.imageNumber = 31;
  f.triggerNumber = 32;
  f.imageMarker = 33;
  f.timestamp = 34;
  f.channel = 1;
  // The window is inclusive: columns 100 to 103 and rows 200 to 202 make an image of 4 x 3.
  f.x1 = 100;
  f.y1 = 200;
  f.x2 = 103;
  f.y2 = 202;
  std::vector<scansim::BlockChunk> chunks(3);
  for (int r = 0; r < 3; ++r) {
    chunks[r].row = static_cast<std::uint16_t>(200 + r);
    // Each chunk starts one column inside the window and is two pixels long, so the first and last
    // pixel of every row stay uncovered and must show the black level.
    chunks[r].column = 101;
    chunks[r].pixels = {static_cast<BYTE>(10 * r + 1), static_cast<BYTE>(10 * r + 2)};
    chunks[r].rowValue = static_cast<std::uint16_t>(70 + r);
  }
  std::vector<std::uint8_t> block;
  scansim::ImageBlockEncoder::EncodeChunks(f, scansim::BlockLayout::Chunked2, chunks, block);
  // The black level has to be set before the block is decoded, because decoding uses it for the
  // pixels that no chunk covers.
  ASSERT_EQ(internal->_SetBlackLevel(5), S_OK);
  ASSERT_EQ(internal->_SetDataFromImage(block.data(), static_cast<ULONG>(block.size()), 0, 0, 0xFFFF, 0xFFFF), S_OK);
  ULONG type = 9, value = 0;
  LONG n = 0, x = 0, y = 0;
  EXPECT_EQ(internal->_GetImageType(&type), S_OK);
  EXPECT_EQ(type, 1u);
  image->GetFrameNumber(&n);
  EXPECT_EQ(n, 31);
  CComPtr<DITriggerNumber> trigger;
  // The trigger number is read through an interface of its own, and the marker and timestamp below
  // through the internal one. All must show the same decoded block.
  ASSERT_EQ(image->QueryInterface(IID_DITriggerNumber, reinterpret_cast<void**>(&trigger)), S_OK);
  trigger->get_TriggerNumber(&n);
  EXPECT_EQ(n, 32);
  internal->_GetImageMarker(&value);
  EXPECT_EQ(value, 33u);
  internal->_GetTimestamp(&value);
  EXPECT_EQ(value, 34u);
  image->get_ChannelNumber(&n);
  EXPECT_EQ(n, 1);
  image->GetOrigin(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  image->GetNumRows(&n);
  EXPECT_EQ(n, 3);
  image->GetNumColumns(&n);
  EXPECT_EQ(n, 4);
  VARIANT raw;
  VariantInit(&raw);
  ASSERT_EQ(image->GetRawData(&raw), S_OK);
  // Each row is the black level 5, the two pixels 10 * r + 1 and 10 * r + 2, and 5 again; row 1
  // gives 5, 11, 12, 5.
  EXPECT_EQ(Array(raw), (Bytes{5, 1, 2, 5, 5, 11, 12, 5, 5, 21, 22, 5}));
  VariantClear(&raw);
  VARIANT ealp;
  VariantInit(&ealp);
  ASSERT_EQ(image->GetEALP(&ealp), S_OK);
  // The 16-bit row values of the chunks come back as 32-bit integers, one for each row: 70, 71 and
  // 72.
  EXPECT_EQ(ealp.vt, VT_ARRAY | VT_I4);
  LONG* values = nullptr;
  SafeArrayAccessData(ealp.parray, reinterpret_cast<void**>(&values));
  EXPECT_EQ(values[0], 70);
  EXPECT_EQ(values[2], 72);
  SafeArrayUnaccessData(ealp.parray);
  VariantClear(&ealp);
}

TEST_F(ScannerImage, RefusedBlocks) {
  // The bytes not listed are zero. Both decoding entries must refuse the block with the same code.
  const BYTE notZum[60] = {'Z', 'A', 'M', 20};
  EXPECT_EQ(internal->_SetDataFromImage(notZum, sizeof notZum, 0, 0, 0xFFFF, 0xFFFF), M_IMGG_DECOMPRESS);
  EXPECT_EQ(internal->_SetDataFromImage(nullptr, 0, 0, 0, 0xFFFF, 0xFFFF), E_POINTER);
  EXPECT_EQ(internal->_SetDataFromCompressedImage(notZum, sizeof notZum, 0, 0, 0xFFFF, 0xFFFF), M_IMGG_DECOMPRESS);
}

TEST_F(ScannerImage, DimensionsAndRawData) {
  // The upper end must be greater than the lower one, so 0 to 0 is refused even though both ends
  // count as part of the image. A negative start is refused with the same code.
  EXPECT_EQ(image->SetDimensions(0, 0, 0, 5), static_cast<HRESULT>(0x80040402));
  EXPECT_EQ(image->SetDimensions(-1, 3, 0, 5), static_cast<HRESULT>(0x80040402));
  // Both ends are included: 0 to 9 is 10 columns and 0 to 4 is 5 rows, so the image has 50 pixels
  // and raw data needs at least 50 bytes.
  ASSERT_EQ(image->SetDimensions(0, 9, 0, 4), S_OK);
  LONG w = 0, h = 0;
  internal->_GetSize(&w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 5);
  VARIANT in;
  VariantInit(&in);
  in.vt = VT_ARRAY | VT_UI1;
  in.parray = SafeArrayCreateVector(VT_UI1, 0, 50);
  BYTE* data = nullptr;
  SafeArrayAccessData(in.parray, reinterpret_cast<void**>(&data));
  for (int i = 0; i < 50; ++i) data[i] = static_cast<BYTE>(i);
  SafeArrayUnaccessData(in.parray);
  EXPECT_EQ(image->SetRawData(in), S_OK);
  BYTE* pixels = nullptr;
  // This points at the image's own pixels and not at a copy, so it can show at the end that the
  // refused arrays changed nothing.
  internal->_GetImageDataPtr(&pixels);
  EXPECT_EQ(pixels[49], 49);
  VariantClear(&in);
  VARIANT wrong;
  VariantInit(&wrong);
  wrong.vt = VT_ARRAY | VT_I4;
  // The count of 50 is right, so the refusal is due to the element type alone.
  wrong.parray = SafeArrayCreateVector(VT_I4, 0, 50);
  EXPECT_EQ(image->SetRawData(wrong), E_FAIL);
  VariantClear(&wrong);
  // Fifty variants under a variant that declares bytes: not copied as pixels.
  VARIANT mislabelled;
  VariantInit(&mislabelled);
  mislabelled.vt = VT_ARRAY | VT_UI1;
  mislabelled.parray = SafeArrayCreateVector(VT_VARIANT, 0, 50);
  // The type named in the variant is not enough; the array's own element type has to be bytes as
  // well.
  EXPECT_EQ(image->SetRawData(mislabelled), E_FAIL);
  SafeArrayDestroy(mislabelled.parray);
  VARIANT shortArray;
  VariantInit(&shortArray);
  shortArray.vt = VT_ARRAY | VT_UI1;
  // One byte fewer than the image has pixels.
  shortArray.parray = SafeArrayCreateVector(VT_UI1, 0, 49);
  EXPECT_EQ(image->SetRawData(shortArray), E_FAIL);
  VariantClear(&shortArray);
  // The last pixel still holds the value from the one array that was accepted.
  EXPECT_EQ(pixels[49], 49);
}

TEST_F(ScannerImage, RunLengthCompression) {
  CComPtr<DIImageRunLengthCompression> rle;
  ASSERT_EQ(image->QueryInterface(IID_DIImageRunLengthCompression, reinterpret_cast<void**>(&rle)), S_OK);
  VARIANT out;
  VariantInit(&out);
  // There is no compressed copy until CreateRLECompressor has been called, and none again after
  // RemoveRLECompressor.
  EXPECT_EQ(rle->GetRLECompressedData(&out), E_FAIL);
  // Accepted without a compressor, but it does not carry over to the one created later: the first
  // result below is still the exact form, and the setting has to be made again.
  EXPECT_EQ(rle->EnableLossyCompression(VARIANT_TRUE), S_OK);
  ASSERT_EQ(image->SetDimensions(0, 2, 0, 1), S_OK);
  BYTE* pixels = nullptr;
  // The pixels are written straight into the image's storage, which SetDimensions has just laid
  // out as 3 x 2. They must be in place before the compressor is created.
  internal->_GetImageDataPtr(&pixels);
  const BYTE values[6] = {200, 214, 196, 254, 255, 255};
  for (int i = 0; i < 6; ++i) pixels[i] = values[i];
  ASSERT_EQ(rle->CreateRLECompressor(), S_OK);
  ASSERT_EQ(rle->GetRLECompressedData(&out), S_OK);
  // The bytes are copied out and the variant cleared, since the same variant takes the lossy
  // result next.
  const Bytes exact = Array(out);
  VariantClear(&out);
  ASSERT_EQ(rle->EnableLossyCompression(VARIANT_TRUE), S_OK);
  ASSERT_EQ(rle->GetRLECompressedData(&out), S_OK);
  const Bytes lossy = Array(out);
  VariantClear(&out);
  // Three times 196, then three times 255: two runs, shorter than the exact form.
  EXPECT_LT(lossy.size(), exact.size());
  // The lossy form turns 200, 214 and 196 into 196 and 254 into 255. Each run of three is then
  // written as 0x82, the top bit with the length less one, followed by its value: four bytes for
  // six pixels.
  EXPECT_EQ(lossy, (Bytes{0x82, 196, 0x82, 255}));
  ASSERT_EQ(rle->RemoveRLECompressor(), S_OK);
  EXPECT_EQ(rle->GetRLECompressedData(&out), E_FAIL);
}

TEST_F(ScannerImage, PlainInterfaces) {
  CComPtr<DIImageEdit> edit;
  ASSERT_EQ(image->QueryInterface(IID_DIImageEdit, reinterpret_cast<void**>(&edit)), S_OK);
  EXPECT_EQ(edit->ClearRows(), E_NOTIMPL);
  VARIANT v;
  // v can stay uninitialised because GetRow is not implemented in this class and v is not read
  // afterwards.
  EXPECT_EQ(image->GetRow(0, &v), E_NOTIMPL);
  CComPtr<DITemperature> temperature;
  ASSERT_EQ(image->QueryInterface(IID_DITemperature, reinterpret_cast<void**>(&temperature)), S_OK);
  double t = 0;
  temperature->GetTemperature(&t);
  // An image that was given no temperature reports absolute zero in degrees Celsius.
  EXPECT_EQ(t, -273.15);
  CComPtr<IScanImageAccess> access;
  ASSERT_EQ(image->QueryInterface(IID_IScanImageAccess, reinterpret_cast<void**>(&access)), S_OK);
  EXPECT_NE(access->GetScanImage(), nullptr);
  VARIANT_BOOL h = 1, vert = 1;
  // Either output may be left out by passing null. h starts at 1, so VARIANT_FALSE shows that it
  // was written.
  EXPECT_EQ(internal->_GetImageMirror(&h, nullptr), S_OK);
  EXPECT_EQ(h, VARIANT_FALSE);
  (void)vert;
}

}  // namespace
