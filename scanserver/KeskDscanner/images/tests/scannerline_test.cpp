// The scan line object: its point arrays, the inverted point type, the read-only setters, the
// real-time flag and the stripe's binary form handed over by _GetScanStripe.
#include <gtest/gtest.h>

#include <vector>

#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"

namespace {

// Tests a scanner line through its COM interfaces, while a raw pointer to the implementing object
// reaches the stripe behind it. The fixture fills one stripe with five points whose values follow
// from their index, so an expected array element can be worked out by hand. The getters return
// arrays in a VARIANT, which the helper copies into a vector and clears, leaving the same VARIANT
// ready for the next getter. The last test drops the line's reference and looks for its stripe in
// the shared pool.
template <class T>
std::vector<T> Values(VARIANT& v) {
  // Both bounds are inclusive, so the count is upper - lower + 1: these start values give 0, and
  // bounds 0 and 4 give 5.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  std::vector<T> out(static_cast<T*>(data), static_cast<T*>(data) + (upper - lower + 1));
  // The lock is given up before VariantClear, because a locked array cannot be destroyed.
  SafeArrayUnaccessData(v.parray);
  VariantClear(&v);
  return out;
}

class ScannerLine : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CCoMScannerLineKeskD>* object = nullptr;
    ASSERT_EQ(CComObject<CCoMScannerLineKeskD>::CreateInstance(&object), S_OK);
    // The smart pointer holds the reference that keeps the object alive; impl is a plain pointer
    // and is valid only as long as line is.
    line = object;
    auto* stripe = new MScanStripe2D;
    for (int i = 0; i < 5; ++i) {
      MScanPoint2D p;
      p.SetCoordinate(MPoint3D(i, 10.0 + i, 20.0 + i));
      p.SetIntensity(static_cast<float>(100 + i));
      p.SetQuality(0.5f);
      p.SetEALP(static_cast<SHORT>(7 * i));
      p.SetRelativeCaptureTime(3.9 + i);
      p.SetInfo(static_cast<BYTE>(i));
      stripe->AddPoint(p);
    }
    stripe->SetImageNumber(77);
    ASSERT_TRUE(object->SetScanStripe(stripe));
    // A null stripe is refused and the one set before stays, as the tests go on to read its five
    // points.
    EXPECT_FALSE(object->SetScanStripe(nullptr));
    impl = object;
  }
  CComPtr<DIScannerLine3> line;
  CCoMScannerLineKeskD* impl = nullptr;
};

TEST_F(ScannerLine, PointArrays) {
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(line->GetPointData(&v), S_OK);
  const auto points = Values<double>(v);
  ASSERT_EQ(points.size(), 15u);
  // Three doubles per point, in the order x, y, z: element 3 is x of point 1, and element 5 is its
  // z, 20 + 1.
  EXPECT_EQ(points[3], 1.0);
  EXPECT_EQ(points[5], 21.0);
  ASSERT_EQ(line->GetIntensity(&v), S_OK);
  EXPECT_EQ(Values<double>(v)[4], 104.0);
  ASSERT_EQ(line->GetEALP(&v), S_OK);
  EXPECT_EQ(Values<LONG>(v)[2], 14);
  ASSERT_EQ(line->GetTime(&v), S_OK);
  // The capture time 3.9 of point 0 comes out as 3: the fraction is cut off, not rounded.
  EXPECT_EQ(Values<LONG>(v)[0], 3);
  ASSERT_EQ(line->GetPointInfoBytes(&v), S_OK);
  EXPECT_EQ(Values<BYTE>(v)[3], 3);
  LONG n = 0;
  line->GetSize(&n);
  EXPECT_EQ(n, 5);
  line->get_FrameNumber(&n);
  EXPECT_EQ(n, 77);
  EXPECT_EQ(line->GetSize(nullptr), E_POINTER);
}

TEST_F(ScannerLine, PointTypeIsInverted) {
  ASSERT_EQ(line->put_PointType(1), S_OK);
  LONG t = -1;
  line->get_PointType(&t);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(impl->GetScanStripe()->GetPointType(), 0);
  EXPECT_EQ(line->put_PointType(2), E_FAIL);
  EXPECT_EQ(impl->GetScanStripe()->GetPointType(), 0);
  // A stored type with no outside counterpart leaves the caller's variable untouched, though the
  // call still returns S_OK.
  impl->GetScanStripe()->SetPointType(5);
  t = 42;
  EXPECT_EQ(line->get_PointType(&t), S_OK);
  EXPECT_EQ(t, 42);
}

TEST_F(ScannerLine, SettersRefuseAndRealTimeNeedsTrue) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(line->SetSize(3), E_FAIL);
  EXPECT_EQ(line->SetPointData(v), E_FAIL);
  CComPtr<DIScannerLineRealTime> realTime;
  ASSERT_EQ(line->QueryInterface(IID_DIScannerLineRealTime, reinterpret_cast<void**>(&realTime)), S_OK);
  VARIANT_BOOL b = VARIANT_TRUE;
  // VARIANT_TRUE is -1, so a plain 1 does not count as true here.
  realTime->put_RealTimeData(1);
  realTime->get_RealTimeData(&b);
  EXPECT_EQ(b, VARIANT_FALSE);
  realTime->put_RealTimeData(VARIANT_TRUE);
  realTime->get_RealTimeData(&b);
  EXPECT_EQ(b, VARIANT_TRUE);
}

TEST_F(ScannerLine, ScanStripeBytesReadBack) {
  CComPtr<DIScannerLineTransfer> transfer;
  ASSERT_EQ(line->QueryInterface(IID_DIScannerLineTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(transfer->_GetScanStripe(&v), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
  const auto bytes = Values<BYTE>(v);
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  MScanStripe2D back;
  ASSERT_TRUE(back.ReadBinary(filer));
  EXPECT_EQ(back.GetSize(), 5);
  EXPECT_EQ(back.GetImageNumber(), 77);
  // A stripe without points still has a binary form that is not empty.
  impl->SetScanStripe(new MScanStripe2D);
  ASSERT_EQ(transfer->_GetScanStripe(&v), S_OK);
  EXPECT_FALSE(Values<BYTE>(v).empty());
}

}  // namespace

TEST_F(ScannerLine, AReleasedLineGivesItsStripeBackToTheDriversPool) {
  MScanStripe2D* stripe = impl->GetScanStripe();
  // Cleared first, since the release on the next line ends the object's life.
  impl = nullptr;
  line.Release();
  // The stripe kept last comes back first, as a new stripe.
  MScanStripe2D* again = GetLineStripePool().Take();
  EXPECT_EQ(again, stripe);
  EXPECT_EQ(again->GetSize(), 0);
  EXPECT_EQ(again->GetImageNumber(), -1);
  GetLineStripePool().Give(again);
}
