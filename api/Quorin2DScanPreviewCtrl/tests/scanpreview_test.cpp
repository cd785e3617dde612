// Purpose: the 2D scan preview control's identity, registration, properties, polygons, record
// arrays and cycles. The control is created by ProgID in a host window and reached through
// its dispatch interface (by dispid, as a script does) and its dual interface's direct methods;
// its cycles are the API's own scanning and tactile cycle objects. The growth of the arrays a
// cycle fills is seen through a wrapper of a real cycle that records the sizes it is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"
#include "api/Quorin2DScanPreviewCtrl/tests/previewhost.h"
#include "framework/controls/testing/scenecycles.h"
#include "platform/com/errorinfo.h"
#include "platform/registry/registry.h"

using controls_test::Bool;
using controls_test::ByRef;
using controls_test::Long;
using controls_test::MakeScanningCycle;
using controls_test::MakeTactileCycle;
using controls_test::ScanSpec;
using controls_test::Unknown;
using preview_test::Doubles;
using preview_test::PreviewTest;

namespace {

using ScanPreview = PreviewTest;

// Returns the default value of a key under HKEY_CLASSES_ROOT. Whatever makes the read fail (no
// such key, a type other than REG_SZ, text that does not fit the 512 characters) comes back as
// "<missing>", so a comparison fails with readable text instead of stopping the test here.
std::u16string RegistryText(const std::u16string& key) {
  char16_t value[512] = {};
  DWORD size = sizeof value;
  // The null value name selects the key's default value. The size goes in as bytes, 1024 here, not
  // as characters. RegGetValueW ends the text with a null, which the conversion to a string on
  // return relies on.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return u"<missing>";
  }
  return value;
}

// A scanning cycle over a real one that records the sizes its sized accessors are asked for,
// and can ask for more points than any array can hold.
class RecordingCycle : public CComObjectRootEx<CComSingleThreadModel>, public ICycleScanning {
 public:
  // ICycle is reached through ICycleScanning, the one interface base. An interface outside this
  // map is refused even if the inner cycle has it.
  BEGIN_COM_MAP(RecordingCycle)
    COM_INTERFACE_ENTRY(ICycleScanning)
    COM_INTERFACE_ENTRY(ICycle)
  END_COM_MAP()
  HRESULT GetCycleNumber(ULONG* n) override { return inner->GetCycleNumber(n); }
  HRESULT GetPatchNumber(ULONG* n) override { return inner->GetPatchNumber(n); }
  HRESULT GetToolPose(CycleItem6D* pose) override { return inner->GetToolPose(pose); }
  HRESULT GetMountPose(CycleItem6D* pose) override { return inner->GetMountPose(pose); }
  HRESULT GetChannelNumber(ULONG* n) override { return inner->GetChannelNumber(n); }
  HRESULT GetPoints(ULONG size, ULONG* length, ScanPoint3D* points, ULONG* required) override {
    return inner->GetPoints(size, length, points, required);
  }
  HRESULT GetAttitude(ULONG size, ULONG* length, CycleItem1D* items, ULONG* required) override {
    return inner->GetAttitude(size, length, items, required);
  }
  // The capacity is noted before anything can fail, so refused calls appear in the record too.
  HRESULT GetScannerPoints(ULONG size, ULONG* length, ScanPoint2D* points, ULONG* required) override {
    pointSizes.push_back(size);
    // Plays a cycle whose points do not fit: nothing is delivered and 4294967280 records are
    // demanded. The inner cycle is not asked, and the other accessors keep answering normally.
    if (askTooMuch) {
      *length = 0;
      *required = 0xFFFFFFF0u;
      return E_INVALIDARG;
    }
    return inner->GetScannerPoints(size, length, points, required);
  }
  HRESULT GetFieldOfView(FieldOfView* fov) override { return inner->GetFieldOfView(fov); }
  // Records the capacity offered for the region's vertices. askTooMuch has no effect here, so just
  // the point array can be driven to fail.
  HRESULT GetRegionOfInterest(ULONG size, ULONG* length, Position2D* vertices, ULONG* required) override {
    regionSizes.push_back(size);
    return inner->GetRegionOfInterest(size, length, vertices, required);
  }
  // Must be set before a forwarding accessor is called, since none of them checks for null. It may
  // be exchanged between calls, which lets one wrapper present a large cycle and then a small one.
  CComPtr<ICycleScanning> inner;
  // Capacities in the order of the calls. The wrapper just appends, so a test that wants the calls
  // of a single SetCycle has to clear them first.
  std::vector<ULONG> pointSizes, regionSizes;
  bool askTooMuch = false;
};

// Builds a scan whose region is a rectangle of four vertices, x from -50 to 50 and y from 100 to
// 150, with the points on its middle line y = 125. They start at x = -40 and are 80 / points
// apart, so 10 points lie at -40, -32 and so on up to 32; x = 40 itself is not reached.
ScanSpec RectangleScan(int points) {
  ScanSpec spec;
  spec.region = {{-50, 100}, {50, 100}, {50, 150}, {-50, 150}};
  for (int i = 0; i < points; ++i) spec.points.push_back({{-40.0 + 80.0 * i / points, 125.0}, 0.5, 1.0});
  return spec;
}

}  // namespace

TEST_F(ScanPreview, RegistersItsClassWithItsTypeLibraryAndMiscStatus) {
  const std::u16string clsid = u"{8182F53E-AA02-4C9E-A124-75D878B4A1E3}";
  EXPECT_EQ(RegistryText(u"QuorinAPICtrls.2DScanPreviewCtrl.1\\CLSID"), clsid);
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid), u"Quorin.2DScanPreview Control");
  // The registry holds the bits as decimal text. Subkey 1 stands for DVASPECT_CONTENT, the aspect
  // the running object is asked for below, so both answers have to agree.
  EXPECT_EQ(RegistryText(u"CLSID\\" + clsid + u"\\MiscStatus\\1"), u"147857");  // 0x24191
  const std::u16string toolbox = RegistryText(u"CLSID\\" + clsid + u"\\ToolboxBitmap32");
  // The text before the resource number depends on where the module is installed, so just the last
  // five characters are compared. "<missing>" is longer than that, so an absent key fails the
  // comparison rather than making substr throw.
  EXPECT_EQ(toolbox.substr(toolbox.size() - 5), u", 201");
  EXPECT_NE(RegistryText(u"TypeLib\\{7CADBD49-2975-49D7-BBBC-BAD819923CAA}\\1.0"), u"<missing>");
  CComQIPtr<IOleObject> object(host.unknown());
  DWORD misc = 0;
  ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x24191u);
}

TEST_F(ScanPreview, AnswersItsDispatchAndDualInterfacesWithErrorInformationForTheDual) {
  CComPtr<IUnknown> dispatchOnly;
  EXPECT_EQ(host.unknown()->QueryInterface(IID_I2DScanPreview, reinterpret_cast<void**>(&dispatchOnly.p)), S_OK);
  CComQIPtr<ISupportErrorInfo> errors(host.unknown());
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID__D2DScanPreview), S_OK);
  // S_FALSE is a success code, so the exact value is compared; a SUCCEEDED test could not tell
  // this answer from a yes.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IOleObject), S_FALSE);
  CComQIPtr<IConnectionPointContainer> points(host.unknown());
  CComPtr<IConnectionPoint> events;
  ASSERT_TRUE(points);
  EXPECT_EQ(points->FindConnectionPoint(DIID__D2DScanPreviewEvents, &events.p), S_OK);
}

TEST_F(ScanPreview, PropertiesStartAtTheirDefaultsAndReadBackWhatWasStored) {
  struct Flag {
    DISPID dispid;
    bool initial;
  } flags[] = {{DISPID_2DScanPreview_DisplayScanPoints, true},  {DISPID_2DScanPreview_DisplayFieldOfView, true},
               {DISPID_2DScanPreview_DisplayRegionOfInterest, true}, {DISPID_2DScanPreview_DisplayUserPolygons, true},
               {DISPID_2DScanPreview_DisplayQualityBar, true},  {DISPID_2DScanPreview_EnableStatusIcon, true},
               {DISPID_2DScanPreview_KeepProportions, true},    {DISPID_2DScanPreview_DisplayBackgroundImage, false}};
  // Each flag is read, stored inverted and read again. Because the stored value differs from the
  // default, a property that ignored the put would be caught. The variant needs no clearing
  // between reads, as a VT_BOOL owns nothing.
  for (const Flag& f : flags) {
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(host.Get(f.dispid, &value), S_OK) << f.dispid;
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, f.initial ? VARIANT_TRUE : VARIANT_FALSE) << f.dispid;
    ASSERT_EQ(host.Put(f.dispid, Bool(!f.initial)), S_OK);
    ASSERT_EQ(host.Get(f.dispid, &value), S_OK);
    EXPECT_EQ(value.boolVal, f.initial ? VARIANT_FALSE : VARIANT_TRUE) << f.dispid;
  }
  LONG margins = 0, highlight = 0;
  ASSERT_EQ(preview->get_DisplayMargins(&margins), S_OK);
  EXPECT_EQ(margins, 8);
  ASSERT_EQ(preview->get_HighlightFOVArea(&highlight), S_OK);
  EXPECT_EQ(highlight, -1);
  // Stored through the dispatch interface and read through the dual one, which shows that both
  // work on the same value.
  ASSERT_EQ(host.Put(DISPID_2DScanPreview_DisplayMargins, Long(-5)), S_OK);
  ASSERT_EQ(preview->get_DisplayMargins(&margins), S_OK);
  EXPECT_EQ(margins, 0) << "a negative margin is stored as 0";
  ASSERT_EQ(preview->put_HighlightFOVArea(7), S_OK);
  ASSERT_EQ(preview->get_HighlightFOVArea(&highlight), S_OK);
  EXPECT_EQ(highlight, 7);
  EXPECT_EQ(preview->get_DisplayMargins(nullptr), E_POINTER);

  // Stock Caption and Text are kept.
  VARIANT caption = controls_test::Text(u"Preview");
  ASSERT_EQ(host.Put(DISPID_CAPTION, caption), S_OK);
  // Frees the caller's string before the caption is read back, so the text compared below cannot
  // come from this variant. It also leaves the variant empty for Get to fill.
  VariantClear(&caption);
  ASSERT_EQ(host.Get(DISPID_CAPTION, &caption), S_OK);
  EXPECT_EQ(std::u16string(caption.bstrVal), u"Preview");
  VariantClear(&caption);
}

TEST_F(ScanPreview, PolygonIdentifiersOnlyMoveForwardAndSkipThoseInUse) {
  // Starts at a value that is not expected, so the first identifier, 0, is seen to have been
  // written.
  ULONG id = 99;
  for (ULONG expected : {0u, 1u, 2u}) {
    ASSERT_EQ(host.Call(DISPID_2DScanPreview_CreatePolygon, {ByRef(&id)}), S_OK);
    EXPECT_EQ(id, expected);
  }
  EXPECT_EQ(preview->DeletePolygon(1), S_OK);
  EXPECT_EQ(preview->DeletePolygon(1), E_FAIL) << "already gone";
  ASSERT_EQ(preview->CreatePolygon(&id), S_OK);
  // With 0 and 2 still present and 1 deleted, the next identifier is 3: a freed number is not
  // handed out again.
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(preview->CreatePolygon(nullptr), E_POINTER);
  // Every operation on an identifier no polygon has fails.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(preview->SetPolygonPoints(1, empty, VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(preview->SetPolygonBorderColor(1, 1, 2, 3), E_FAIL);
  EXPECT_EQ(preview->SetPolygonFillColor(1, 1, 2, 3), E_FAIL);
  EXPECT_EQ(preview->SetPolygonFilled(1, VARIANT_FALSE), E_FAIL);
  // The same empty variant succeeds on polygon 2, which exists, so the failure for polygon 1 above
  // comes from the identifier and not from the argument.
  EXPECT_EQ(preview->SetPolygonPoints(2, empty, VARIANT_TRUE), S_OK);
}

TEST_F(ScanPreview, ReadsRecordArraysByTheirBytes) {
  ULONG id = 0;
  ASSERT_EQ(preview->CreatePolygon(&id), S_OK);
  // The same 64 bytes are read by the size of the record: four vertices of 16 bytes or two scan
  // points of 32.
  const Doubles eight({1, 2, 3, 4, 5, 6, 7, 8});
  // 56 bytes are a whole number of neither record: three vertices leave 8 bytes over, one scan
  // point leaves 24.
  const Doubles seven({1, 2, 3, 4, 5, 6, 7});
  const Doubles four({1, 2, 0.5, 1});
  const Doubles none(std::vector<double>{});
  EXPECT_EQ(preview->SetPolygonPoints(id, eight.get(), VARIANT_TRUE), S_OK) << "4 vertices";
  EXPECT_EQ(preview->SetPolygonPoints(id, seven.get(), VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(preview->SetRegionOfInterest(seven.get()), E_INVALIDARG);
  EXPECT_EQ(preview->SetScanPoints(four.get()), S_OK) << "1 point";
  EXPECT_EQ(preview->SetScanPoints(eight.get()), S_OK) << "2 points";
  EXPECT_EQ(preview->SetScanPoints(seven.get()), E_INVALIDARG);
  EXPECT_EQ(preview->SetScanPoints(none.get()), E_INVALIDARG) << "no bytes";

  // Two dimensions, an array by reference and a value that is no array are refused.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {4, 0}};
  VARIANT square;
  VariantInit(&square);
  square.vt = VT_ARRAY | VT_R8;
  // Two by four doubles are 64 bytes, which pass as two points in a one-dimensional array, so it
  // is the number of dimensions that is refused.
  square.parray = SafeArrayCreate(VT_R8, 2, bounds);
  EXPECT_EQ(preview->SetScanPoints(square), E_INVALIDARG);
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_ARRAY | VT_R8;
  reference.pparray = &square.parray;
  EXPECT_EQ(preview->SetScanPoints(reference), E_INVALIDARG);
  // Cleared after the call with the reference, which points at this variant's array pointer. The
  // reference owns nothing and is not cleared itself.
  VariantClear(&square);
  EXPECT_EQ(preview->SetScanPoints(Long(4)), E_INVALIDARG);

  // Records of another element type serve as well: 16 bytes of a byte array are one vertex.
  VARIANT bytes;
  VariantInit(&bytes);
  bytes.vt = VT_ARRAY | VT_UI1;
  // The lower bound is 5, so the array is accepted whatever index its first element has.
  bytes.parray = SafeArrayCreateVector(VT_UI1, 5, 16);
  EXPECT_EQ(preview->SetRegionOfInterest(bytes), S_OK);
  VariantClear(&bytes);

  // Through the dispatch interface the array arrives as the same variant.
  EXPECT_EQ(host.Call(DISPID_2DScanPreview_SetPolygonPoints, {Long(static_cast<LONG>(id)), eight.get(), Bool(true)}), S_OK);
  EXPECT_EQ(host.Call(DISPID_2DScanPreview_SetScanPoints, {seven.get()}), E_INVALIDARG);
}

TEST_F(ScanPreview, TakesItsCycleThroughTheSizeRuleWithItsOwnGrowthSteps) {
  CComObject<RecordingCycle>* recording = nullptr;
  ASSERT_EQ(CComObject<RecordingCycle>::CreateInstance(&recording), S_OK);
  // CreateInstance returns an object with a reference count of zero. This pointer takes the first
  // reference, and the raw pointer stays valid as long as it is held.
  CComPtr<IUnknown> holder(recording->GetUnknown());
  recording->inner = MakeScanningCycle(RectangleScan(2000));
  ASSERT_EQ(preview->SetCycle(holder), S_OK);
  // The first call at the first capacity, then one at the size the cycle asked for.
  EXPECT_EQ(recording->pointSizes, (std::vector<ULONG>{1536, 2000}));
  // Four vertices fit the first capacity of 16, so the region needs no second call.
  EXPECT_EQ(recording->regionSizes, (std::vector<ULONG>{16}));
  // The arrays keep their storage: a smaller cycle is read in one call at the same capacity.
  recording->inner = MakeScanningCycle(RectangleScan(100));
  // Drops the two sizes of the first cycle, so what follows shows just the calls of the second
  // SetCycle.
  recording->pointSizes.clear();
  ASSERT_EQ(host.Call(DISPID_2DScanPreview_SetCycle, {Unknown(holder)}), S_OK);
  EXPECT_EQ(recording->pointSizes, (std::vector<ULONG>{2000}));
}

TEST_F(ScanPreview, AnArrayThatCannotGrowBecomesTheDualMethodsErrorResult) {
  CComObject<RecordingCycle>* recording = nullptr;
  ASSERT_EQ(CComObject<RecordingCycle>::CreateInstance(&recording), S_OK);
  CComPtr<IUnknown> holder(recording->GetUnknown());
  recording->inner = MakeScanningCycle(RectangleScan(10));
  recording->askTooMuch = true;
  // Empties the thread's error object, so the one found below must come from this SetCycle.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(preview->SetCycle(holder), E_OUTOFMEMORY);
  CComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when there is no error object, hence the exact comparison. It
  // also takes the object off the thread.
  ASSERT_EQ(GetErrorInfo(0, &info.p), S_OK);
  ASSERT_TRUE(info);
  GUID source{};
  ASSERT_EQ(info->GetGUID(&source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, IID__D2DScanPreview));
  // Late bound, the same failure is the exception's code.
  EXPECT_EQ(host.Call(DISPID_2DScanPreview_SetCycle, {Unknown(holder)}), E_OUTOFMEMORY);
}

TEST_F(ScanPreview, RefusesWhatIsNoScanningCycle) {
  CComPtr<ICycleTactile> tactile = MakeTactileCycle({1, 2, 3, 0}, {4, 5, 6, 0}, {});
  EXPECT_EQ(preview->SetCycle(tactile), E_NOINTERFACE);
  EXPECT_EQ(host.Call(DISPID_2DScanPreview_SetCycle, {Unknown(tactile)}), E_NOINTERFACE);
  // A null cycle is accepted, unlike an object of the wrong kind.
  EXPECT_EQ(preview->SetCycle(nullptr), S_OK);
  // A scanning cycle that holds no stripe yet fails its field of view.
  CComObject<CCoMCycleHandheldScanning>* empty = nullptr;
  ASSERT_EQ(CComObject<CCoMCycleHandheldScanning>::CreateInstance(&empty), S_OK);
  CComPtr<IUnknown> holder(empty->GetUnknown());
  EXPECT_EQ(preview->SetCycle(holder), E_FAIL);
}

TEST_F(ScanPreview, RefusesAPlaneThatIsNotAPositiveFiniteSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(preview->SetFieldOfView(0, 0, 0, 50), E_INVALIDARG);
  EXPECT_EQ(preview->SetFieldOfView(0, 0, 100, -1), E_INVALIDARG);
  // NaN compares false with every number, so a plain "less than or equal to zero" test would let
  // it through; the sizes and the position are therefore tried with it separately.
  EXPECT_EQ(preview->SetFieldOfView(0, 0, nan, 50), E_INVALIDARG);
  EXPECT_EQ(preview->SetFieldOfView(0, 0, 100, inf), E_INVALIDARG);
  EXPECT_EQ(preview->SetFieldOfView(nan, 0, 100, 50), E_INVALIDARG);
  EXPECT_EQ(preview->SetFieldOfView(0, -inf, 100, 50), E_INVALIDARG);
  EXPECT_EQ(host.Call(DISPID_2DScanPreview_SetFieldOfView,
                      {controls_test::Double(0), controls_test::Double(0), controls_test::Double(0),
                       controls_test::Double(0)}),
            E_INVALIDARG);
  // Any positive finite plane lays out, however narrow.
  EXPECT_EQ(preview->SetFieldOfView(-3, 4, 1e-300, 1e300), S_OK);
  // Draws a frame so that the layout really runs on this plane. The ratio of its sides, 1e600,
  // exceeds the range of a double, and the swapped plane below gives the opposite extreme. The
  // pixels are not examined.
  Frame();
  EXPECT_EQ(preview->SetFieldOfView(-3, 4, 1e300, 1e-300), S_OK);
  Frame();
}
