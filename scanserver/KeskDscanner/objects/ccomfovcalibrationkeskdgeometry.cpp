// The calibration object's geometry: the conversion of an image point, the channels' fields of
// view in millimetres and pixels, the channel transformation and the video-window helpers.
#include <cmath>

#include "framework/filers/mstreamfiler.h"
#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mcalibrationevaluatorinverse.h"
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

namespace {

// Turns the loaded calibration into geometry for clients: fields of view, a channel's
// transformation, conversions between image and scanner coordinates, and sensor windows. Methods
// that read a channel's data refuse an invalid channel before they touch m_scanner. The limit and
// corner methods in scanner coordinates share FieldOfViewLimits. The evaluators work on a map
// inside m_scanner, so they are created and used while the lock is held. The window methods start
// from CalibratedWindow, which copies the window out, and do their arithmetic without the lock.
bool IsChannel(LONG channel) { return MQuorinScanner::IsValidChannel(static_cast<int>(channel)); }

}  // namespace

HRESULT CCoMFOVCalibrationKeskD::FieldOfViewLimits(LONG channel, double* minX, double* maxX,
                                                   double* minZ, double* maxZ) {
  // GetRange takes the outputs as references, so all four pointers must be checked before they are
  // dereferenced below.
  if (!minX || !maxX || !minZ || !maxZ) return E_POINTER;
  if (!IsChannel(channel)) return E_INVALIDARG;
  ObjectLock lock(this);
  m_scanner.GetFieldOfView(static_cast<int>(channel)).GetRange(*minX, *maxX, *minZ, *maxZ);
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::Get2DFOVLimits(double* minX, double* maxX, double* minZ,
                                                double* maxZ) {
  return FieldOfViewLimits(0, minX, maxX, minZ, maxZ);
}

HRESULT CCoMFOVCalibrationKeskD::GetPreferredFOV2DCenteredChannel(LONG channel, double* minX,
                                                                  double* maxX, double* minZ,
                                                                  double* maxZ) {
  return FieldOfViewLimits(channel, minX, maxX, minZ, maxZ);
}

// Gives the same rectangle as GetPreferredFOV2DCenteredChannel: neither method shifts or shrinks
// the channel's field of view.
HRESULT CCoMFOVCalibrationKeskD::GetPreferredFOV2DChannel(LONG channel, double* minX,
                                                          double* maxX, double* minZ,
                                                          double* maxZ) {
  return FieldOfViewLimits(channel, minX, maxX, minZ, maxZ);
}

HRESULT CCoMFOVCalibrationKeskD::GetFOV2DChannel(LONG channel, double* vertex0X,
                                                 double* vertex0Z, double* vertex1X,
                                                 double* vertex1Z, double* vertex2X,
                                                 double* vertex2Z, double* vertex3X,
                                                 double* vertex3Z) {
  if (!vertex0X || !vertex0Z || !vertex1X || !vertex1Z || !vertex2X || !vertex2Z || !vertex3X ||
      !vertex3Z) {
    return E_POINTER;
  }
  double minX, maxX, minZ, maxZ;
  // The limits go to locals first, so a refused channel leaves the outputs untouched. The vertices
  // then run round the rectangle from its low corner: limits of -10 to 10 in X and 0 to 20 in Z
  // give (-10, 0), (10, 0), (10, 20) and (-10, 20).
  if (HRESULT hr = FieldOfViewLimits(channel, &minX, &maxX, &minZ, &maxZ); FAILED(hr)) return hr;
  *vertex0X = minX, *vertex0Z = minZ;
  *vertex1X = maxX, *vertex1Z = minZ;
  *vertex2X = maxX, *vertex2Z = maxZ;
  *vertex3X = minX, *vertex3Z = maxZ;
  return S_OK;
}

// The channel is ignored, even an invalid one, because GetFOV2DChannel builds its corners from a
// plain X and Z range and so yields a rectangle for every channel.
HRESULT CCoMFOVCalibrationKeskD::IsRectangular(LONG, VARIANT_BOOL* rectangular) {
  if (!rectangular) return E_POINTER;
  *rectangular = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetUpdateSigmaChannel(LONG channel, double* sigma) {
  if (!sigma) return E_POINTER;
  if (!IsChannel(channel)) return E_INVALIDARG;
  ObjectLock lock(this);
  *sigma = m_scanner.GetCalibrationMap(static_cast<int>(channel)).GetSigma();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetChannelTransformation(LONG channel, VARIANT* transformation) {
  if (!transformation) return E_POINTER;
  if (!IsChannel(channel)) return E_INVALIDARG;
  double elements[16];
  {
    // transform refers into m_scanner and must not outlive the lock, so the elements are copied
    // here and the array is allocated after the release.
    ObjectLock lock(this);
    const MTransform3D& transform = m_scanner.GetLaser2Scanner(static_cast<int>(channel));
    // Row by row: element 6 is row 1, column 2.
    for (int i = 0; i < 16; ++i) elements[i] = transform(i / 4, i % 4);
  }
  return AllocVariantArray(transformation, 16, VT_R8, elements);
}

HRESULT CCoMFOVCalibrationKeskD::GetFOVStreamChannel(LONG channel, VARIANT* stream) {
  if (!stream) return E_POINTER;
  if (!IsChannel(channel)) return E_INVALIDARG;
  MArray<unsigned char> bytes;
  {
    // The inner block ends the filer and the writer, as well as the lock, before bytes is read for
    // the result.
    ObjectLock lock(this);
    IOutFilerStream writer(&bytes);
    MFiler filer(nullptr, &writer);
    if (!m_scanner.GetFieldOfView(static_cast<int>(channel)).WriteBinary(filer)) return E_FAIL;
  }
  // An empty array has no first element to point at, so null is passed along with the length 0.
  return AllocVariantArray(stream, static_cast<ULONG>(bytes.GetSize()), VT_UI1,
                           bytes.GetSize() ? &bytes[0] : nullptr);
}

HRESULT CCoMFOVCalibrationKeskD::GetNumberOfChannels(LONG* channels) {
  if (!channels) return E_POINTER;
  ObjectLock lock(this);
  *channels = m_scanner.GetNumberOfChannels();
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::GetPixelFOVLimitsChannel(LONG channel, double* lux, double* rux,
                                                          double* rbx, double* lbx, double* luz,
                                                          double* ruz, double* rbz, double* lbz) {
  if (!lux || !rux || !rbx || !lbx || !luz || !ruz || !rbz || !lbz) return E_POINTER;
  if (!IsChannel(channel)) return E_INVALIDARG;
  ObjectLock lock(this);
  // The limits and the inverse mapping both come from this one map, so the corners belong to the
  // mapping that inverts them.
  const MCalibrationMap& map = m_scanner.GetCalibrationMap(static_cast<int>(channel));
  double minX, maxX, minZ, maxZ;
  map.GetFieldOfView().GetRange(minX, maxX, minZ, maxZ);
  // The order is left upper, right upper, right bottom, left bottom, with maxZ as the upper side;
  // the output assignments below rely on these indexes. The outputs ending in z receive the
  // pixel's y.
  const MPoint2D corners[4] = {{minX, maxZ}, {maxX, maxZ}, {maxX, minZ}, {minX, minZ}};
  MPoint2D pixels[4];
  MCalibrationEvaluatorInverse inverse(&map);
  for (int i = 0; i < 4; ++i) {
    // One corner that cannot be inverted fails the whole call, before any output has been written.
    if (!inverse.Invert(corners[i], pixels[i])) return E_FAIL;
  }
  *lux = pixels[0].x, *luz = pixels[0].y;
  *rux = pixels[1].x, *ruz = pixels[1].y;
  *rbx = pixels[2].x, *rbz = pixels[2].y;
  *lbx = pixels[3].x, *lbz = pixels[3].y;
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::CoordMapImageTo2D(double x, double y, double temperature,
                                                   double* resultX, double* resultZ) {
  MPoint3D point;
  {
    // The evaluator keeps to this block because it works on the map inside m_scanner, which a
    // reload may replace once the lock is free.
    ObjectLock lock(this);
    MCalibrationEvaluator evaluator(&m_scanner.GetCalibrationMap(0));
    if (!evaluator.ConvertPoint(MPoint2D(x, y), point, temperature, 0)) return E_FAIL;
  }
  if (resultX) *resultX = point.x;
  if (resultZ) *resultZ = point.z;
  return S_OK;
}

// Both threshold members appear in the dispatch table, yet they refuse every call and leave the
// argument untouched.
HRESULT CCoMFOVCalibrationKeskD::get_MinIntensityThreshold(LONG*) { return E_NOTIMPL; }

HRESULT CCoMFOVCalibrationKeskD::put_MinIntensityThreshold(LONG) { return E_NOTIMPL; }

void CCoMFOVCalibrationKeskD::CalibratedWindow(USHORT& x1, USHORT& y1, USHORT& width,
                                               USHORT& height) {
  MDeviceInfoKeskD info;
  // One call delivers all four values from a single copy of the profile, so a reload cannot mix
  // the old and the new window.
  GetDeviceInfo(info);
  const MDeviceInfoDigitalChannel& channel = info.GetChannelSettings();
  x1 = channel.VideoWin_x1;
  y1 = channel.VideoWin_y1;
  width = channel.VideoWin_W;
  height = channel.VideoWin_H;
}

// Centres a window of the given percentages in the calibrated one and returns inclusive edges.
// With left 8, width 1000 and 50 percent, w is 500, the start (8 + 250 + 3) & 0xFFFC = 260 and x2
// 759. With top 10, height 200 and 25 percent, h is 50, y1 85 and y2 134. Only the horizontal
// values are aligned to 4.
HRESULT CCoMFOVCalibrationKeskD::CalculateVideoWindowFromPercentage(BYTE percentageX,
                                                                    BYTE percentageY, USHORT* x1,
                                                                    USHORT* y1, USHORT* x2,
                                                                    USHORT* y2) {
  if (!x1 || !y1 || !x2 || !y2) return E_POINTER;
  // Zero is refused because it would leave a window with no columns or rows, and more than 100
  // because the window would outgrow the calibrated one.
  if (percentageX == 0 || percentageX > 100 || percentageY == 0 || percentageY > 100) {
    return E_FAIL;
  }
  USHORT left, top, width, height;
  CalibratedWindow(left, top, width, height);
  const auto w = static_cast<USHORT>(std::lround(width * percentageX / 100.0));
  const auto h = static_cast<USHORT>(std::lround(height * percentageY / 100.0));
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4, so the start may move
  // right of the exact centre by up to 3 pixels.
  auto start = static_cast<USHORT>((left + (width - w) / 2 + 3) & 0xFFFC);
  if (start == 0) start = 4;
  auto alignedWidth = static_cast<USHORT>((w + 3) & 0xFFFC);
  // The start pushed to 4, or the width rounded up, must not carry the window past the
  // calibrated window's right edge.
  const int room = left + width - start;
  // With left 0, width 640 and 100 percent, the start moves from 0 to 4, which leaves room for 636
  // of the 640 pixels, and x2 becomes 639. The room is rounded down to keep the width a multiple
  // of 4. It is signed because in a very narrow calibrated window the start can lie beyond the
  // right edge; the width is then 0.
  if (alignedWidth > room) alignedWidth = static_cast<USHORT>(room > 0 ? room & ~3 : 0);
  *x1 = start;
  *x2 = static_cast<USHORT>(alignedWidth + start - 1);
  *y1 = static_cast<USHORT>(top + (height - h) / 2);
  *y2 = static_cast<USHORT>(h + *y1 - 1);
  return S_OK;
}

HRESULT CCoMFOVCalibrationKeskD::CalculatePercentageFromVideoWindow(USHORT x1, USHORT y1,
                                                                    USHORT x2, USHORT y2,
                                                                    BYTE* percentageX,
                                                                    BYTE* percentageY) {
  if (!percentageX || !percentageY) return E_POINTER;
  VARIANT_BOOL valid = VARIANT_FALSE;
  // Validity guarantees x2 >= x1 and y2 >= y1, which keeps the unsigned width and height below
  // from wrapping.
  if (FAILED(IsVideoWindowValid(x1, y1, x2, y2, &valid)) || valid != VARIANT_TRUE) return E_FAIL;
  auto start = static_cast<USHORT>((x1 + 3) & 0xFFFC);
  if (start == 0) start = 4;
  // This is the inclusive width x2 - start + 1, rounded up to a multiple of 4: the window 260 to
  // 759 gives 503 & 0xFFFC = 500.
  const auto width = static_cast<USHORT>((x2 - start + 4) & 0xFFFC);
  const auto height = static_cast<USHORT>(y2 - y1 + 1);
  USHORT left, top, calibratedWidth, calibratedHeight;
  CalibratedWindow(left, top, calibratedWidth, calibratedHeight);
  // Protects the divisions. The validity check read the window in a separate call, so a reload in
  // between may have brought in other sizes.
  if (calibratedWidth == 0 || calibratedHeight == 0) return E_FAIL;
  // The division truncates: a width of 636 in a calibrated 640 gives 99, so a window computed for
  // 100 percent need not return as 100. Rounding the width up can also overshoot, as with 12 in a
  // calibrated 10, which gives 120; hence the cap at 100 below.
  const unsigned px = width * 100u / calibratedWidth;
  const unsigned py = height * 100u / calibratedHeight;
  *percentageX = static_cast<BYTE>(px > 100 ? 100 : px);
  *percentageY = static_cast<BYTE>(py > 100 ? 100 : py);
  return S_OK;
}

// The right and bottom limits are the last pixels inside the window: left 0 and width 640 give x2
// = 639, a value IsVideoWindowValid still accepts.
HRESULT CCoMFOVCalibrationKeskD::GetCalibrationLimits(USHORT* x1, USHORT* y1, USHORT* x2,
                                                      USHORT* y2) {
  if (!x1 || !y1 || !x2 || !y2) return E_POINTER;
  USHORT left, top, width, height;
  CalibratedWindow(left, top, width, height);
  *x1 = left;
  *y1 = top;
  *x2 = static_cast<USHORT>(left + width - 1);
  *y2 = static_cast<USHORT>(top + height - 1);
  return S_OK;
}

// An invalid window is an answer, not an error: the call returns S_OK with VARIANT_FALSE, so
// callers must look at both. The sums are formed as int, since left plus width can exceed the
// USHORT range. With left 0 and width 640, x2 = 639 passes and 640 does not; a calibrated width or
// height of 0 admits no window at all.
HRESULT CCoMFOVCalibrationKeskD::IsVideoWindowValid(USHORT x1, USHORT y1, USHORT x2, USHORT y2,
                                                    VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  USHORT left, top, width, height;
  CalibratedWindow(left, top, width, height);
  // Every edge lies within the calibrated window, the right and bottom ones included.
  const bool inside = x1 >= left && y1 >= top && x2 >= x1 && y2 >= y1 &&
                      int{x2} < int{left} + int{width} && int{y2} < int{top} + int{height};
  *valid = inside ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
