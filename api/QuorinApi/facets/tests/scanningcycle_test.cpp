// The scanning cycle object: poses, points converted on demand, the size protocol of its
// arrays, the field of view, and the stripe in its binary form.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"
#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "platform/oleaut/safearray.h"

using namespace pipelinetest;

namespace {

// A stripe of n points at (i, 0, 100), intensity 255, seen at a valid pose translated by x.
MScanStripe2D* PosedStripe(int n, DWORD toolStatus = 0, LONG trigger = 7) {
  // Every point shares y = 0.5 and z = 100, while x and the capture time grow with i, so a test
  // can tell from the values which point it got back: point 2 has x = 2 and time 0.25 * 2 = 0.5.
  MScanStripe2D* stripe = Stripe(trigger, 100.0, 0, 0);
  for (int i = 0; i < n; ++i) {
    stripe->AddPoint(MScanPoint2D(MPoint3D(i, 0.5, 100.0), 255.0f, 0.75f, 0, 0, 0.25 * i));
  }
  // The same translation serves as machine location and laser plane location. With both poses
  // usable, a point just shifts by (10, 20, 30).
  MTransform3D mount;
  mount.SetTranslation(10.0, 20.0, 30.0);
  stripe->SetMachineLocation(mount, 0);
  // The status goes in with the laser plane pose alone; the machine location always gets 0. A test
  // can therefore spoil one pose and leave the other usable.
  stripe->SetLaserPlaneLocation(mount, toolStatus);
  return stripe;
}

// Wraps the stripe in a cycle object that takes it over: the stripe returns to the pipeline when
// the cycle is released, so callers must not delete it. A patch of 0 gives a plain cycle, any test
// that wants a trigger cycle passes 1.
CComPtr<ICycleScanningRawInternal> MakeCycle(MScanStripe2D* stripe, ULONG patch = 0) {
  CComObject<CCoMCycleHandheldScanning>* object = nullptr;
  EXPECT_EQ(CComObject<CCoMCycleHandheldScanning>::CreateInstance(&object), S_OK);
  object->SetCycle(stripe, nullptr, patch);
  CComPtr<ICycleScanningRawInternal> cycle;
  // CreateInstance hands out an object nobody has a reference to yet, as in ATL. This
  // QueryInterface takes the first one, which makes the returned pointer the only owner.
  EXPECT_EQ(object->QueryInterface(IID_ICycleScanningRawInternal,
                                   reinterpret_cast<void**>(&cycle)),
            S_OK);
  return cycle;
}

}  // namespace

// A caller may ask for the size first and fetch afterwards. The start value 99 shows that the
// method writes the length even when it fails.
TEST(ScanningCycle, PointsFollowTheSizeProtocol) {
  CComPtr<ICycleScanningRawInternal> cycle = MakeCycle(PosedStripe(500));
  std::vector<ScanPoint3D> points(500);
  ULONG length = 99, required = 0;
  // A capacity of 0 for 500 points is refused, yet required still gets 500, the number to allocate
  // for the second call. The length is 0 because no point was delivered.
  EXPECT_EQ(cycle->GetPoints(0, &length, points.data(), &required), E_INVALIDARG);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(required, 500u);
  ASSERT_EQ(cycle->GetPoints(500, &length, points.data(), &required), S_OK);
  EXPECT_EQ(length, 500u);
  // The scanner frame seen through a translated mount with the same tool pose: translated.
  EXPECT_DOUBLE_EQ(points[3].position[0], 13.0);
  // Point 3 is (3, 0.5, 100) in the scanner frame; adding the mount's (10, 20, 30) gives (13,
  // 20.5, 130).
  EXPECT_DOUBLE_EQ(points[3].position[1], 20.5);
  EXPECT_DOUBLE_EQ(points[3].position[2], 130.0);
  EXPECT_EQ(points[3].intensity, 1.0) << "255 is exactly 1";
  EXPECT_EQ(points[3].quality, 0.75);
  // The stripe has no normals or draw radius to offer, and NaN marks them as absent where 0 could
  // pass for a measured value.
  EXPECT_TRUE(std::isnan(points[3].normal[0]) && std::isnan(points[3].drawRadius));
}

// Converted points need a usable tool pose; the scanner's own points and the stored poses do not.
// A bad status therefore empties GetPoints only, and it does so with S_OK, not as an error.
TEST(ScanningCycle, UnusablePosesGiveNoPointsButTheRestStays) {
  CComPtr<ICycleScanningRawInternal> cycle = MakeCycle(PosedStripe(4, 0xF0380000));
  ULONG length = 99, required = 99;
  // A null buffer of capacity 0 is accepted here because there is nothing to write: required comes
  // back as 0.
  EXPECT_EQ(cycle->GetPoints(0, &length, nullptr, &required), S_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(required, 0u);
  ScanPoint2D scanner[4];
  ASSERT_EQ(cycle->GetScannerPoints(4, &length, scanner, &required), S_OK);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(scanner[2].position[0], 2.0);
  EXPECT_EQ(scanner[2].position[1], 100.0) << "x and z of the laser plane";
  ScanPointRaw raw[4];
  ASSERT_EQ(cycle->GetScannerPointsRaw(4, &length, raw, &required), S_OK);
  EXPECT_EQ(raw[2].position[1], 0.5);
  EXPECT_EQ(raw[2].timestamp, 0.5);
  CycleItem6D tool{};
  ASSERT_EQ(cycle->GetToolPose(&tool), S_OK);
  // The status is passed on as it was set, together with the position, so a client can see for
  // itself why the points are missing.
  EXPECT_EQ(tool.status, 0xF0380000u);
  EXPECT_EQ(tool.position[2], 30.0);
}

// Patch 1 makes the difference to the other conversion tests. Such a cycle cannot be converted
// from the poses alone, and the failure must reach the client as an HRESULT, since an exception
// may not cross a COM call.
TEST(ScanningCycle, ATriggerCycleWithoutVelocityInformationFailsInsteadOfThrowing) {
  MScanStripe2D* stripe = PosedStripe(3);
  MPositionInfoScanning position = stripe->GetPositionInfo();
  // This changes a local copy, so the derivatives are gone from the stripe only once
  // SetPositionInfo has written the copy back.
  position.ResetDerivatives(0);
  stripe->SetPositionInfo(position);
  CComPtr<ICycleScanningRawInternal> cycle = MakeCycle(stripe, 1);
  ScanPoint3D points[3];
  ULONG length = 0;
  EXPECT_EQ(cycle->GetPoints(3, &length, points, nullptr), E_FAIL);
  EXPECT_EQ(length, 0u);
}

// The counts come from the result of the conversion and not from the stripe's size: three points
// go in, none comes out, and required says 0, not 3.
TEST(ScanningCycle, AChannelTheConverterSkipsGivesNoPoints) {
  MScanStripe2D* stripe = PosedStripe(3);
  stripe->SetChannelNumber(9);
  CComPtr<ICycleScanningRawInternal> cycle = MakeCycle(stripe);
  ScanPoint3D points[3];
  ULONG length = 99, required = 99;
  EXPECT_EQ(cycle->GetPoints(3, &length, points, &required), S_OK);
  EXPECT_EQ(length, 0u) << "only converted points are reported";
  EXPECT_EQ(required, 0u);
}

TEST(ScanningCycle, NumbersAndTheFieldOfView) {
  // The trigger number is a signed LONG, while the cycle number is a ULONG: -1 comes out as 2^32 -
  // 1 = 4294967295.
  MScanStripe2D* stripe = PosedStripe(0, 0, -1);
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 5.0}, {0.0, 5.0}}) {
    // The order of insertion matters below: the third corner added, (10, 5), is expected back as
    // vertices[2]. The corners span 0 to 10 and 0 to 5, hence the centre (5, 2.5), width 10 and
    // height 5.
    stripe->GetRegionOfInterest().Add(MPoint2D(x, y));
  }
  CComPtr<ICycleScanningRawInternal> cycle = MakeCycle(stripe);
  ULONG number = 0;
  ASSERT_EQ(cycle->GetCycleNumber(&number), S_OK);
  EXPECT_EQ(number, 4294967295u);
  ASSERT_EQ(cycle->GetPatchNumber(&number), S_OK);
  EXPECT_EQ(number, 0u);
  FieldOfView fov{};
  ASSERT_EQ(cycle->GetFieldOfView(&fov), S_OK);
  EXPECT_EQ(fov.center[0], 5.0);
  EXPECT_EQ(fov.center[1], 2.5);
  EXPECT_EQ(fov.width, 10.0);
  EXPECT_EQ(fov.height, 5.0);
  CComPtr<ICycleScanningRawInternal> empty = MakeCycle(PosedStripe(0, 0, -1));
  // Filled with sevens first, so that the zeros checked below must have been written by the call
  // and cannot be left over from the initialisation.
  fov = FieldOfView{{7, 7}, 7, 7};
  ASSERT_EQ(empty->GetFieldOfView(&fov), S_OK);
  EXPECT_EQ(fov.center[0], 0.0) << "no region of interest";
  EXPECT_EQ(fov.center[1], 0.0);
  EXPECT_EQ(fov.width, 0.0);
  EXPECT_EQ(fov.height, 0.0);
  ULONG length = 99, required = 99;
  // A missing buffer with a capacity of 4 is a pointer error, and it clears both counts. This
  // differs from a buffer that is too small, where required reports the size needed.
  EXPECT_EQ(cycle->GetRegionOfInterest(4, &length, nullptr, &required), E_POINTER);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(required, 0u);
  Position2D vertices[4];
  ASSERT_EQ(cycle->GetRegionOfInterest(4, &length, vertices, &required), S_OK);
  EXPECT_EQ(vertices[2].x, 10.0);
  EXPECT_EQ(vertices[2].y, 5.0);
  ScanPoint2D none[1];
  EXPECT_EQ(cycle->GetScannerPoints(0, &length, none, &required), S_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(required, 0u);
  EXPECT_EQ(cycle->GetCycleNumber(nullptr), E_POINTER);
  EXPECT_EQ(cycle->GetPoints(0, nullptr, nullptr, nullptr), E_POINTER);
}

TEST(ScanningCycle, TheBlobReadsBackAsTheSameStripe) {
  CComPtr<ICycleScanningRawInternal> cycle = MakeCycle(PosedStripe(5));
  CComPtr<ICycleScanningInternal> internal;
  ASSERT_EQ(cycle->QueryInterface(IID_ICycleScanningInternal, reinterpret_cast<void**>(&internal)),
            S_OK);
  EXPECT_EQ(internal->GetStripeAsBlob(nullptr), E_POINTER);
  VARIANT blob;
  VariantInit(&blob);
  ASSERT_EQ(internal->GetStripeAsBlob(&blob), S_OK);
  ASSERT_EQ(blob.vt, VT_ARRAY | VT_UI1);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(blob.parray, &data), S_OK);
  LONG upper = 0;
  SafeArrayGetUBound(blob.parray, 1, &upper);
  // The upper bound is inclusive and the array starts at 0, so the number of bytes is upper + 1.
  // The reader works on the locked array's memory, which has to stay accessible until ReadBinary
  // is done.
  IInFilerStreamBinary reader(data, static_cast<size_t>(upper) + 1);
  MFiler filer(&reader, nullptr);
  MScanStripe2D read;
  EXPECT_TRUE(read.ReadBinary(filer));
  // Unlocking has to come before VariantClear, which refuses to destroy an array that is still
  // locked.
  SafeArrayUnaccessData(blob.parray);
  VariantClear(&blob);
  EXPECT_EQ(read.GetSize(), 5);
  EXPECT_EQ(read.GetTriggerNumber(), 7);
  CComPtr<IUnknown> none;
  EXPECT_EQ(cycle->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

// A trigger cycle made by the cycle creator carries the velocity information's own kind and
// parameters: each point is posed at the mount's pose its delay later. The stripe of PosedStripe
// (scanner frame = mount frame, translated by (10, 20, 30)) moves at v = (100, -50, 20) mm/s with
// a = (0, 0, 1000) mm/s^2; formula 4 gives point i (capture time 0.25 i) the delay
// t = Delay + Slope 0.25 i, so it lies at (10 + i, 20.5, 130) + v t + a t^2 / 2.
TEST(ScanningCycle, ATriggerCyclePosesEachPointAtItsDelay) {
  MParametersCompensatorVelocity set;
  set.Formula = 4;
  set.Delay = 0.002;
  set.Slope = 0.004;
  // A delay of a whole second makes a wrong choice of channel obvious: point 0 would land at x =
  // 10 + 100 * 1 = 110 where 10.2 is expected.
  MParametersCompensatorVelocity other;  // a Brio's sets of the channels not used
  other.Formula = 4;
  other.Delay = 1.0;
  MVelocityInfoVinta vinta(set);
  MVelocityInfoBrio brio;
  brio.parameters[0] = brio.parameters[2] = other;
  brio.parameters[1] = set;
  const struct {
    const char* name;
    const MVelocityInfo* velocity;
    LONG channel;
  } rows[] = {{"Vinta", &vinta, 0}, {"Brio, the second channel", &brio, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MScanStripe2D* stripe = PosedStripe(4);
    stripe->SetChannelNumber(row.channel);
    MPositionInfoScanning position = stripe->GetPositionInfo();
    // The identity quaternion and the two zero ones keep the orientation still, so only the linear
    // velocity and acceleration enter the expected positions.
    position.SetDerivatives(MPoint3D(100.0, -50.0, 20.0), MPoint3D(0.0, 0.0, 1000.0),
                            MQuaternion(1.0, 0.0, 0.0, 0.0), MQuaternion(0.0, 0.0, 0.0, 0.0),
                            MQuaternion(0.0, 0.0, 0.0, 0.0), 0);
    stripe->SetPositionInfo(position);
    MPipeline::MThreadSafeFifoSink<CComPtr<ICycleScanning>> fifo;
    {
      // Sink, patch number and velocity information are set before Add, which builds the cycle
      // from them. The creator is gone by the time the points are converted, so the cycle cannot
      // lean on it.
      MHandheldScanningCycleCreator creator;
      creator.SetSink(&fifo);
      creator.SetPatchNumber(1);
      creator.SetVelocityInfo(row.velocity);
      creator.Add(stripe);
    }
    CComPtr<ICycleScanning> cycle;
    ASSERT_TRUE(fifo.Pop(cycle));
    ScanPoint3D points[4];
    ULONG length = 0;
    ASSERT_EQ(cycle->GetPoints(4, &length, points, nullptr), S_OK);
    ASSERT_EQ(length, 4u);
    // Point 3: t = 0.002 + 0.004 * 0.75 = 0.005 s.
    EXPECT_NEAR(points[3].position[0], 13.5, 1e-12);
    EXPECT_NEAR(points[3].position[1], 20.25, 1e-12);
    // In z both terms count: 130 + 20 * 0.005 + 1000 * 0.005^2 / 2 = 130 + 0.1 + 0.0125.
    EXPECT_NEAR(points[3].position[2], 130.1125, 1e-12);
    // Point 0: t = 0.002 s.
    EXPECT_NEAR(points[0].position[0], 10.2, 1e-12);
    EXPECT_NEAR(points[0].position[1], 20.4, 1e-12);
    EXPECT_NEAR(points[0].position[2], 130.042, 1e-12);
  }
}

TEST(ScanningCycle, AReleasedCycleGivesItsStripeBackToThePipeline) {
  MScanStripe2D* stripe = MPipeline::NewStripe();
  stripe->AddPoint(MScanPoint2D(MPoint3D(1, 0.5, 100.0), 255.0f, 0.75f, 0, 0, 0));
  // The temporary holds the only reference, so Release destroys the cycle at once. Release also
  // clears the pointer, which keeps the temporary's destructor from releasing a second time.
  MakeCycle(stripe).Release();
  // The stripe kept last comes back first, emptied.
  MScanStripe2D* again = MPipeline::NewStripe();
  // Only the address is compared before the stripe is known to be the recycled one; a new
  // allocation here would mean that the cycle had not returned it.
  EXPECT_EQ(again, stripe);
  EXPECT_EQ(again->GetSize(), 0);
  MPipeline::DeleteStripe(again);
}
