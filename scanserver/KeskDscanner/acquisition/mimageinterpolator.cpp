/*
 * Collects laser-line points from one frame, either by following the line from column to column or
 * by taking the segments chosen from all its peaks. Both Execute methods need a scan image and an
 * output set beforehand. They call SetUpFrame for the pixel base and steps, gather points in
 * m_pixels through AddPixel, and end in PostProcess, which edits that array in place and assigns
 * it to the output. The point array, segment bounds and frame fields are members reused by the
 * next run, so one object handles one frame at a time.
 */
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

#include "framework/core/mexception.h"

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, not a negative number.
SHORT ClampToShort(LONGLONG v) {
  return static_cast<SHORT>(std::clamp<LONGLONG>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

MImageInterpolator::MImageInterpolator() : m_segmentBounds(100, 1) {}

void MImageInterpolator::SetSettings(const MInterpolatorSettings& settings) {
  m_settings = settings;
  m_speckle.SetSettings(m_settings.GetImageInterpolatorSettings().GetSpeckleSettings());
}

void MImageInterpolator::SetFieldOfViewPolygon(const MPoint2D& lu, const MPoint2D& ru,
                                               const MPoint2D& lb, const MPoint2D& rb) {
  m_lu = lu;
  m_ru = ru;
  m_lb = lb;
  m_rb = rb;
  m_clipping = true;
}

double MImageInterpolator::Reflectivity(double value, double ealp) const {
  const LONG rsw = m_image ? m_image->DynamicSettings.GetRSW() : 0;
  const double c = rsw > 0 ? 1.0 / (rsw * 511.0) : 1.0;
  const double d = value / ealp;
  // The negated test also catches NaN, as from 0 / 0, which would pass a plain d < c. With RSW 1,
  // c is 1/511: d = c gives 1 and d = MaxReflectivity gives 120.
  if (!(d >= c)) return 0.0;
  const double top = m_settings.GetImageInterpolatorSettings().MaxReflectivity;
  return 1.0 + 119.0 * (std::log(d) - std::log(c)) / (std::log(top) - std::log(c));
}

bool MImageInterpolator::SetUpFrame() {
  if (!m_image->Image.GetPixelBuffer(&m_origin, &m_columnStep, &m_rowStride)) return false;
  m_columns = m_image->Image.GetColumns();
  m_rows = m_image->Image.GetRows();
  return true;
}

bool MImageInterpolator::ClippedRows(int& first, int& end) const {
  if (!m_clipping || m_settings.GetImageInterpolatorSettings().NoClipping) return false;
  int ox = 0;
  int oy = 0;
  m_image->GetWindowOrigin(&ox, &oy);
  // The polygon is in full image coordinates while rows count from the window's origin, hence the
  // subtraction. With lb.y 120, rb.y 130 and oy 100, the first row is 120 - 100 - 10 = 10.
  first = std::max<LONG>(0, ScanTruncateToLong(std::min(m_lb.y, m_rb.y) - oy - 10.0));
  end = std::min<LONG>(m_rows, ScanTruncateToLong(std::max(m_lu.y, m_ru.y) - oy + 10.0));
  return true;
}

void MImageInterpolator::AddPixel(double x, double y, int column, double quality,
                                  double intensity, BYTE black) {
  MScanPixel pixel;
  pixel.SetCoordinate(MPoint2D(x, y));
  pixel.SetQuality(static_cast<float>(quality));
  pixel.SetIntensity(static_cast<float>(intensity));
  pixel.SetBackgroundLevel(black);
  const MCaptureTimeParameters& time = m_image->CaptureTimeParameters;
  pixel.SetRelativeCaptureTime(column * time.TimePerColumn + time.TimeOffset);
  // Time and EALP go by the integer column, not by x, which may be fractional. Reflectivity uses
  // the EALP value before it is clamped to a SHORT.
  if (m_image->HasEALP && column >= 0 && column < m_image->EALPValues.GetSize()) {
    const LONG ealp = m_image->EALPValues[column];
    pixel.SetEALP(ClampToShort(ealp));
    if (m_image->DynamicSettings.GetDLPC()) {
      pixel.SetReflectivity(ClampToShort(ScanTruncateToLong(Reflectivity(intensity - black, ealp))));
    }
  }
  m_pixels.Add(pixel);
}

// The order matters. Scaling precedes the window origin, so the origin is added unscaled. The gate
// removes points and so must run before BuildSegments stores indices, which Smooth then reads. The
// bounds are not rebuilt after the speckle filter.
void MImageInterpolator::PostProcess() {
  Scale();
  GateIntensity();
  AddWindowOrigin();
  BuildSegments();
  Smooth();
  m_speckle.Filter(m_pixels);
  m_output->GetPixels() = m_pixels;
  m_output->SetEALP(m_image->HasEALP);
  m_output->SetDLPC(m_image->DynamicSettings.GetDLPC());
}

void MImageInterpolator::Scale() {
  const double s1 = m_image->GetScaleU();
  const double s2 = m_image->GetScaleV();
  if (s1 == 1.0 && s2 == 1.0) return;
  // Organisation 1 swaps the axes: with ScaleU 2 and ScaleV 1, the point (10, 20) becomes (10,
  // 40).
  const bool transposed = m_image->Image.GetOrganisation() == 1;
  const double sx = transposed ? s2 : s1;
  const double sy = transposed ? s1 : s2;
  for (int i = 0; i < m_pixels.GetSize(); ++i) {
    MScanPixel& p = m_pixels[i];
    p.SetCoordinate(MPoint2D(p.GetCoordinate().x * sx, p.GetCoordinate().y * sy));
  }
}

void MImageInterpolator::GateIntensity() {
  const int threshold = m_settings.GetColumnInterpolatorSettings().MinThreshold;
  const bool reflectivity = m_image->HasEALP && m_image->DynamicSettings.GetDLPC();
  int kept = 0;
  for (int i = 0; i < m_pixels.GetSize(); ++i) {
    const MScanPixel& p = m_pixels[i];
    // A value equal to the limit is kept: with background 20 and threshold 10, intensity 29 goes
    // and 30 stays.
    const bool below = reflectivity ? p.GetReflectivity() < threshold
                                    : p.GetIntensity() < p.GetBackgroundLevel() + threshold;
    if (!below) {
      // Compacts in place; kept never exceeds i, so no point is overwritten before it has been
      // read.
      if (kept != i) m_pixels[kept] = p;
      ++kept;
    }
  }
  m_pixels.SetSize(kept);
}

void MImageInterpolator::AddWindowOrigin() {
  int u = 0;
  int v = 0;
  m_image->GetWindowOrigin(&u, &v);
  if (u == 0 && v == 0) return;
  for (int i = 0; i < m_pixels.GetSize(); ++i) {
    MScanPixel& p = m_pixels[i];
    p.SetCoordinate(MPoint2D(p.GetCoordinate().x + u, p.GetCoordinate().y + v));
  }
}

// Stores each segment's start and finally n, so neighbouring entries form half-open ranges: ten
// points with a jump before point 4 give 0, 4, 10. Without points the bounds stay empty.
void MImageInterpolator::BuildSegments() {
  m_segmentBounds.SetSize(0);
  const int n = m_pixels.GetSize();
  if (n == 0) return;
  auto at = [&](int i) { return m_pixels[i].GetCoordinate(); };
  m_segmentBounds.Add(0);
  // Stops at n - 2, so the last point never starts a segment of its own. In x only a forward jump
  // breaks a segment; a step back does so only through y.
  for (int i = 1; i <= n - 2; ++i) {
    if (at(i).x - 5.0 > at(i - 1).x || std::fabs(at(i).y - at(i - 1).y) > 5.0) {
      m_segmentBounds.Add(i);
    }
  }
  m_segmentBounds.Add(n);
  const MSpoilerSettings& other = m_settings.GetSpoilerSettings();
  // With AR set, the points keep the quality that AddPixel gave them.
  if (other.AR) return;
  // The quality grows with the distance to the segment's nearer end.
  const auto factor =
      static_cast<float>(m_mmPerPixel / std::max(1.0, other.BorderDistance) * 50.0);
  for (int b = 0; b + 1 < m_segmentBounds.GetSize(); ++b) {
    const int start = m_segmentBounds[b];
    const int length = m_segmentBounds[b + 1] - start;
    for (int k = 0; k < length; ++k) {
      // With 0.1 mm per pixel and BorderDistance 5 the factor is 1, so six points get 0, 1, 2, 2,
      // 1, 0.
      m_pixels[start + k].SetQuality(static_cast<float>(std::min(k, length - 1 - k)) * factor);
    }
  }
}

void MImageInterpolator::Smooth() {
  const double sigma = m_settings.GetImageInterpolatorSettings().Smooth;
  if (sigma == 0.0 || m_segmentBounds.GetSize() < 2) return;
  for (int b = 0; b + 1 < m_segmentBounds.GetSize(); ++b) {
    const int start = m_segmentBounds[b];
    const int end = m_segmentBounds[b + 1];
    if (end - start < 3) continue;
    double previous = m_pixels[start].GetCoordinate().y;
    for (int i = start + 1; i < end - 1; ++i) {
      MScanPixel& p = m_pixels[i];
      const double y = p.GetCoordinate().y;
      const double next = m_pixels[i + 1].GetCoordinate().y;
      // With sigma 0.5, a y of 14 between two of 10 becomes (14 + 0.5 * 20) / 2 = 12. A segment's
      // end points stay as they are.
      p.SetCoordinate(MPoint2D(p.GetCoordinate().x, (y + sigma * (previous + next)) / (1.0 + 2.0 * sigma)));
      // Keeps the unsmoothed y, so that smoothing does not feed back into the next point.
      previous = y;
    }
  }
}

// The base call must come first, since the pointer passed on refers to the copy it fills.
// SetColumnInterpolator passes no settings, so attach the interpolator before calling this.
void MImageInterpolatorColumnBased::SetSettings(const MInterpolatorSettings& settings) {
  MImageInterpolator::SetSettings(settings);
  if (m_columnInterpolator) {
    m_columnInterpolator->SetSettings(&m_settings.GetColumnInterpolatorSettings());
  }
}

bool MImageInterpolatorColumnBased::Execute() {
  if (m_image == nullptr || m_output == nullptr || m_columnInterpolator == nullptr) return false;
  if (!SetUpFrame()) return false;
  m_pixels.SetSize(0);
  int first = 0;
  int end = 0;
  if (ClippedRows(first, end)) m_columnInterpolator->SetRowWindow(first, end, true);
  MColumnInterpolator& ci = *m_columnInterpolator;
  // The search starts at the middle row, then at the row of the last point added; columns without
  // a new point leave it unchanged.
  int row = m_rows / 2;
  MPoint2D previous(-DBL_MAX, -DBL_MAX);
  for (int c = 2; c <= m_columns - 3; ++c) {
    // Set before Start and Run, because the column interpolator may read it through
    // GetCurrentColumn.
    m_column = c;
    BYTE* address = m_origin + static_cast<std::ptrdiff_t>(row) * m_rowStride +
                    static_cast<std::ptrdiff_t>(c) * m_columnStep;
    if (!ci.Start(address, row, m_rowStride, m_rows) || !ci.Run()) continue;
    // A column position of 0.0 means none was given, and the column index serves as x.
    const double x = m_columnPosition != 0.0 ? m_columnPosition : c;
    const double y = ci.GetPosition();
    if (x == previous.x && y == previous.y) continue;
    AddPixel(x, y, c, ci.GetSlope(), ci.GetIntensity(), ci.GetBlackLevel());
    previous = MPoint2D(x, y);
    row = ci.GetCurrentRow();
  }
  // Runs before PostProcess, so the break limits apply to unscaled columns and rows.
  if (m_settings.GetColumnInterpolatorSettings().MinRange != 0) RemoveFragments();
  PostProcess();
  return true;
}

// Fragments of one or two points after a break, and a first fragment of three or fewer, are
// dropped; a break is a step of more than 60 columns or 30 rows.
void MImageInterpolatorColumnBased::RemoveFragments() {
  auto at = [&](int i) { return m_pixels[i].GetCoordinate(); };
  int end = m_pixels.GetSize();
  // Going backwards keeps the indices still to be visited valid after a removal. With 12 points
  // and breaks before 5 and 7, points 7 to 11 stay, 5 and 6 go, and 0 to 4 stay.
  for (int i = end - 2; i >= 0; --i) {
    if (std::fabs(at(i).x - at(i + 1).x) > 60.0 || std::fabs(at(i).y - at(i + 1).y) > 30.0) {
      const int length = end - (i + 1);
      if (length <= 2) m_pixels.RemoveAt(i + 1, length);
      end = i + 1;
    }
  }
  if (end <= 3) m_pixels.RemoveAt(0, end);
}

void MImageInterpolatorImageBased::SetSettings(const MInterpolatorSettings& settings) {
  MImageInterpolator::SetSettings(settings);
  m_detection.SetSettings(m_settings.GetMultiplePeakDetectionSettings());
  m_reflection.SetSettings(m_settings.GetReflectionFilterSettings());
}

bool MImageInterpolatorImageBased::Execute() {
  if (m_image == nullptr || m_output == nullptr || !SetUpFrame()) return false;
  m_pixels.SetSize(0);
  // The peak store belongs to the calling thread, not to this object, so the previous frame's
  // peaks must be cleared before new indices are handed out.
  GetPeakStore().SetSize(0);
  GetSegmentPool().Clear();
  m_reflection.Reset();
  try {
    // Walk adds points only after its column loop, so an exception inside that loop leaves none;
    // PostProcess still runs and Execute returns true.
    Walk();
  } catch (const MException&) {
    // A failed frame leaves the points found so far.
  } catch (const std::exception&) {
  }
  PostProcess();
  return true;
}

void MImageInterpolatorImageBased::Walk() {
  int first = 0;
  int end = 0;
  if (ClippedRows(first, end)) m_detection.SetRowWindow(first, end);
  for (int c = 2; c <= m_columns - 3; ++c) {
    m_column = c;
    m_detection.SetColumn(m_origin + static_cast<std::ptrdiff_t>(c) * m_columnStep, m_image, c,
                          m_rowStride, m_rows);
    m_detection.Detect();
    // The found list covers the current column only and is emptied by the next SetColumn, so it
    // must be passed on here.
    m_reflection.AddColumn(m_detection.GetFoundList());
  }
  m_reflection.Finish(m_selected);
  const MIntensityPeakArray& peaks = GetPeakStore();
  MRFSegmentPool& segments = GetSegmentPool();
  // Selected entries index the segment pool, and each segment's list indexes the peak store.
  // Points are therefore added segment by segment, not in overall column order.
  for (int s = 0; s < m_selected.GetSize(); ++s) {
    const MIntegerArray& list = segments.GetAt(m_selected[s]).GetPeaks();
    for (int k = 0; k < list.GetSize(); ++k) {
      const MIntensityPeak& p = peaks.ElementAt(list[k]);
      AddPixel(p.PositionU, p.PositionV, p.Column, p.Quality, p.Intensity, p.Background);
    }
  }
}
