// The second scanner image class: its own image record with a status byte per row, filled
// from format 0 and format 1 blocks, its dimensions, rows and columns, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagekeskd.h"
#include "simulators/scancontroller/image_block_encoder.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the bytes out and then clears the variant, so a caller can read each result once and has
// nothing to free. The variant must hold a one-dimensional array of bytes.
Bytes Array(VARIANT& v) {
  Bytes out;
  // The bounds are inclusive, hence the + 1 in the length below. With these starting values the
  // length is 0 if the bounds cannot be read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  out.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + (upper - lower + 1));
  SafeArrayUnaccessData(v.parray);
  VariantClear(&v);
  return out;
}

class ScannerImageKeskD : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCoMScannerImageKeskD>::CreateInstance(&object), S_OK);
    // This takes the reference that keeps the object alive. The raw pointer beside it owns nothing
    // and serves for GetRowStatus, which the tests call on the class itself.
    held = object->GetUnknown();
    ASSERT_EQ(held->QueryInterface(IID_DICoMScannerImageKeskD, reinterpret_cast<void**>(&image)), S_OK);
    ASSERT_EQ(held->QueryInterface(IID_IScannerImageInternal2, reinterpret_cast<void**>(&internal)), S_OK);
  }
  // Sends a block through one of the two decoding entries with the same bounds. With format0Only
  // it takes the compressed-image entry, which refuses a format 1 block.
  HRESULT Decode(const std::vector<std::uint8_t>& block, bool format0Only = false) {
    return format0Only
               ? internal->_SetDataFromCompressedImage(block.data(), static_cast<ULONG>(block.size()), 0, 0,
                                                       0xFFFF, 0xFFFF)
               : internal->_SetDataFromImage(block.data(), static_cast<ULONG>(block.size()), 0, 0, 0xFFFF,
                                             0xFFFF);
  }
  CComObject<CCoMScannerImageKeskD>* object = nullptr;
  CComPtr<IUnknown> held;
  CComPtr<DICoMScannerImageKeskD> image;
  CComPtr<IScannerImageInternal2> internal;
};

scansim::FrameInfo Window(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  scansim::FrameInfo f;
  // The four numbers all differ, so a getter that returned the wrong counter would be noticed.
  f.imageNumber = 41;
  f.triggerNumber = 42;
  f.imageMarker = 43;
  f.timestamp = 44;
  f.x1 = x1;
  f.y1 = y1;
  f.x2 = x2;
  f.y2 = y2;
  return f;
}

TEST_F(ScannerImageKeskD, Format0ChunksMarkTheirRows) {
  // Window 10..13 x 20..23 (inclusive): 4 x 4. Chunks on rows 0, 2 and 3 of the image; the
  // second and third carry the header's top bits, which count only after a chunk on a row
  // other than the first.
  std::vector<scansim::BlockChunk> chunks(3);
  chunks[0].row = 20;
  chunks[0].column = 11;
  chunks[0].pixels = {1, 2};
  chunks[1].row = 22;
  chunks[1].column = 10;
  chunks[1].pixels = {3};
  chunks[2].row = 23;
  chunks[2].column = 12;
  chunks[2].pixels = {4, 5};
  std::vector<std::uint8_t> block;
  scansim::ImageBlockEncoder::EncodeChunks(Window(10, 20, 13, 23), scansim::BlockLayout::Chunked0, chunks, block);
  // The encoder writes no top bits: set them in the chunk headers (row, column, count).
  const auto flag = [&](std::vector<std::uint8_t> header, int byte) {
    // Finds a chunk by its five header bytes and sets the top bit of one of them: byte 0 is the
    // high byte of the row, byte 2 that of the column. The header must occur in the block exactly
    // as given.
    const auto at = std::search(block.begin(), block.end(), header.begin(), header.end());
    ASSERT_NE(at, block.end());
    at[byte] |= 0x80;
  };
  flag({0x00, 20, 0x00, 11, 2}, 0);
  flag({0x00, 22, 0x00, 10, 1}, 2);
  flag({0x00, 23, 0x00, 12, 2}, 0);
  // The call before has already turned this header's first byte into 0x80, so the search has to
  // look for the changed bytes.
  flag({0x80, 23, 0x00, 12, 2}, 2);
  ASSERT_EQ(Decode(block, true), S_OK);
  LONG width = 0, height = 0, x = 0, y = 0;
  ASSERT_EQ(image->GetSize(&width, &height), S_OK);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  image->GetOrigin(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  // Row 0 has its top bit set but is the first row, so it stays 0. Row 1 has no chunk and reads 1.
  // Row 2 holds the first chunk off the first row, so its bit does not count yet. Row 3 comes
  // after it, and its two bits together give 6.
  const BYTE status[] = {0, 1, 0, 6};
  for (LONG row = 0; row < 4; ++row) EXPECT_EQ(object->GetRowStatus(row), status[row]) << row;
  VARIANT raw;
  VariantInit(&raw);
  ASSERT_EQ(image->GetRawData(&raw), S_OK);
  // Chunk columns count from the window's left edge: column 11 is index 1 of row 0, and column 12
  // is index 2 of row 3. Pixels that no chunk covers are 0.
  EXPECT_EQ(Array(raw), (Bytes{0, 1, 2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 5}));
  VARIANT column;
  VariantInit(&column);
  ASSERT_EQ(image->GetColumn(2, &column), S_OK);
  // Index 2 of each row above, from top to bottom.
  EXPECT_EQ(Array(column), (Bytes{2, 0, 0, 4}));
  ULONG counter = 0, marker = 0;
  LONG trigger = 0;
  image->GetImageMarker(&marker);
  image->GetTriggerCount(&trigger);
  EXPECT_EQ(marker, 43u);
  EXPECT_EQ(trigger, 42);
  (void)counter;
}

TEST_F(ScannerImageKeskD, Format1BlocksSetTheImageType) {
  scansim::FrameInfo f = Window(0, 0, 2, 1);
  const std::uint8_t pixels[] = {9, 8, 7, 6, 5, 4};
  std::vector<std::uint8_t> block;
  scansim::ImageBlockEncoder::EncodeRaw(f, scansim::BlockLayout::Raw1, pixels, block);
  ASSERT_EQ(Decode(block), S_OK);
  // Starts at a value other than the expected one, so that a getter which writes nothing is
  // noticed. The same holds for has in the next test.
  ULONG type = 7;
  internal->_GetImageType(&type);
  EXPECT_EQ(type, 1u);
  VARIANT row;
  VariantInit(&row);
  ASSERT_EQ(image->GetRow(1, &row), S_OK);
  // The window is three columns by two rows, so row 1 is the second half of the six pixels.
  EXPECT_EQ(Array(row), (Bytes{6, 5, 4}));
  EXPECT_EQ(object->GetRowStatus(0), 1);
  // The compressed-image entry reads format 0 only.
  EXPECT_EQ(Decode(block, true), M_IMGG_DECOMPRESS);
}

TEST_F(ScannerImageKeskD, RefusedBlocksLeaveAnEmptyImage) {
  ASSERT_EQ(internal->_InitStorage(8, 8), S_OK);
  std::vector<std::uint8_t> block(64, 0);
  block[0] = 'X';
  EXPECT_EQ(Decode(block), M_IMGG_DECOMPRESS);
  VARIANT_BOOL has = VARIANT_TRUE;
  // Asking for the status succeeds even without an image; the answer is in the flag. GetRawData,
  // in contrast, fails.
  ASSERT_EQ(image->GetStatus(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  VARIANT data;
  VariantInit(&data);
  EXPECT_EQ(image->GetRawData(&data), E_FAIL);
  EXPECT_EQ(internal->_SetDataFromImage(nullptr, 0, 0, 0, 1, 1), E_POINTER);
}

TEST_F(ScannerImageKeskD, DimensionsRowsAndColumns) {
  EXPECT_EQ(image->SetDimensions(5, 4, 0, 1), E_INVALIDARG);
  // The upper ends are exclusive in this class: 6 - 2 = 4 columns and 5 - 3 = 2 rows. The same
  // call on CCoMScannerImageM counts them in.
  ASSERT_EQ(image->SetDimensions(2, 6, 3, 5), S_OK);  // 4 x 2 at (2, 3)
  LONG rows = 0, columns = 0, x = 0, y = 0;
  image->GetNumRows(&rows);
  image->GetNumColumns(&columns);
  image->GetOrigin(&x, &y);
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  VARIANT data;
  VariantInit(&data);
  // With 4 columns and 2 rows the valid indexes are 0 to 3 and 0 to 1. The cases try the last
  // valid one, the one after it and, for rows, -1.
  const struct {
    bool row;
    LONG index;
    HRESULT hr;
  } cases[] = {{true, -1, E_INVALIDARG}, {true, 2, E_INVALIDARG}, {true, 1, S_OK},
               {false, 4, E_INVALIDARG}, {false, 3, S_OK}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.row ? image->GetRow(c.index, &data) : image->GetColumn(c.index, &data), c.hr) << c.index;
    // Frees the array of a successful call before the variant is used again. After a refusal it is
    // still empty, and clearing it does nothing.
    VariantClear(&data);
  }
  // Row 0 exists, so the null pointer is the only thing left to refuse.
  EXPECT_EQ(image->GetRow(0, nullptr), E_POINTER);
  EXPECT_EQ(image->SetRawData(data), E_NOTIMPL);
  BYTE level = 0;
  EXPECT_EQ(internal->_GetBlackLevel(&level), E_NOTIMPL);
  // The storage grows and never shrinks; the size follows the last set-up.
  ASSERT_EQ(internal->_InitStorage(1, 1), S_OK);
  // _InitStorage also sets the size, so the two rows from SetDimensions become one.
  image->GetNumRows(&rows);
  EXPECT_EQ(rows, 1);
}

}  // namespace
