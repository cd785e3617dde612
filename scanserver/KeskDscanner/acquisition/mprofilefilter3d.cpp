/*
 * Smooths a stream of scan stripes with local least-squares fits that stop at detected jumps and
 * bends. FilterStripe queues a stripe, and AddStripe moves a set of frame counters on by one frame
 * and runs the stages in a fixed order: profile, jumps along the line, jumps in time, bends along
 * the line, bends in time, smoothing. A stage works on the frame its own counter names and reads
 * what earlier stages left in ring buffers indexed by frame modulo kFrames, so it lags behind the
 * newest frame by the half windows it needs. Configure allocates the buffers and builds the fit
 * weights; FilterStripe calls it if that has not happened yet.
 */
#include "scanserver/KeskDscanner/acquisition/mprofilefilter3d.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "framework/core/mexception.h"
#include "framework/math/msvd.h"

namespace {

// A jump lies between two neighbours and is stored on both: JumpRight on column c - 1 with
// JumpLeft on c, JumpAfter on frame t - 1 with JumpBefore on t. A break lies on the column or
// frame itself, so a fit window may end on it but not pass it.
enum FlagBits : BYTE {
  JumpLeft = 1,
  JumpRight = 2,
  JumpBefore = 4,
  JumpAfter = 8,
  BreakAlong = 16,
  BreakInTime = 32,
};

// The weights that estimate coefficient `which` of a least-squares fit from the m samples
// whose design rows (n values each, row after row) are given: row `which` of the
// pseudo-inverse, through the normal equations; a rank-deficient design takes the
// minimum-norm fit.
std::vector<double> FitWeights(const std::vector<double>& design, int m, int n, int which,
                               MSingularValueDecomposition& svd) {
  // The matrix is the n x n product of the design with its own transpose, so the decomposition
  // stays small however many samples there are.
  svd.SetSize(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double g = 0.0;
      for (int k = 0; k < m; ++k) g += design[k * n + i] * design[k * n + j];
      svd.ElementRef(i, j) = g;
    }
  }
  std::vector<double> weights(m, 0.0);
  if (!svd.Decompose()) return weights;
  const MVectorDense& s = svd.GetS();
  // Row `which` of pinv(G) = sum over l of V(which, l) / s_l U(., l)^T.
  std::vector<double> row(n, 0.0);
  // The cut-off is relative to the first singular value, so directions that the samples do not
  // determine are left out instead of being blown up. A window of one sample with design row (1,
  // 0, 0) keeps a single direction and gets weight 1: the fit returns the sample itself.
  const double floor = s.GetAt(0) * 1e-11;
  for (int l = 0; l < n; ++l) {
    if (!(s.GetAt(l) > floor)) continue;
    const double f = svd.GetV().GetElement(which, l) / s.GetAt(l);
    for (int j = 0; j < n; ++j) row[j] += f * svd.GetU().GetElement(j, l);
  }
  // The weights come out in the order of the design rows; whoever applies them must walk the
  // samples in that same order.
  for (int k = 0; k < m; ++k) {
    double w = 0.0;
    for (int j = 0; j < n; ++j) w += row[j] * design[k * n + j];
    weights[k] = w;
  }
  return weights;
}

}  // namespace

int MSpeckleFilter3D::ColumnOf(double x) {
  const double r = x < 0.0 ? -std::trunc(-x + 0.5) : std::trunc(x + 0.5);
  const double c = r + 6.0;
  if (!(c >= 0.0 && c < kColumns)) return -1;
  return static_cast<int>(c);
}

// A counter of -1 means that the stage has not reached frame 0, and the largest int in m_end means
// that the stream is still open. Once a drain has fixed m_end, later stripes would fall outside
// the stream, so a new stream needs a Reset. The ring buffers need no clearing because
// BuildProfile refills a slot before it is read.
void MSpeckleFilter3D::Reset() {
  m_profile = m_jumpLine = m_jumpResponse = m_jumpMarks = -1;
  m_breakLine = m_breakResponse = m_breakMarks = m_smooth = -1;
  m_end = 2147483647;
  m_lastNumber = -1;
  m_lastPixels.SetSize(0);
  m_stripes.Clear();
  m_output.Clear();
}

void MSpeckleFilter3D::Configure(const MSpeckle3DSettings& settings) {
  Reset();
  m_spareBridges.reserve(kSpareBridges);
  m_settings = settings;
  const bool valid = settings.WindowSizeSmooth >= 1 &&
                     settings.WindowSizeSmooth <= kMaxSmoothWindow &&
                     settings.WindowSizeC0 >= 2 && settings.WindowSizeC0 <= kMaxDetectorWindow &&
                     settings.WindowSizeC1 >= 3 && settings.WindowSizeC1 <= kMaxDetectorWindow;
  m_active = valid && settings.Enable;
  // Sizes out of range leave the window members as they were: the counters still need usable
  // windows to time the delay of an inactive filter.
  if (valid) {
    m_smoothWindow = settings.WindowSizeSmooth;
    m_jumpWindow = settings.WindowSizeC0;
    m_breakWindow = settings.WindowSizeC1;
  }
  // The halves round down, so a jump window of 7 works like 6 (three samples on either side), and
  // a smooth window of 10 like 9.
  m_h = (m_smoothWindow - 1) / 2;
  m_g0 = m_jumpWindow / 2;
  m_g1 = (m_breakWindow - 1) / 2;
  m_quadric = settings.Degree == 2;
  const std::size_t size = static_cast<std::size_t>(kFrames) * kColumns;
  if (!m_profiles) {
    // Each frame's slot is written when its stripe comes in, before it is read.
    m_profiles.reset(new double[size]);
    m_flags.reset(new BYTE[size]);
    m_jumpResponses.reset(new double[size]);
    m_breakResponses.reset(new double[size]);
  }
  m_out.assign(kColumns, 0.0);
  m_raw.assign(kColumns, 0.0);
  m_suppressed.assign(kColumns, 0.0);
  // Kernels and tables depend on the windows and the degree alone.
  const int shape[] = {m_smoothWindow, m_jumpWindow, m_breakWindow, m_quadric ? 2 : 1};
  // BuildTables runs (h + 1)^4 decompositions, 1296 for a window of 11, so a Configure that
  // changes only thresholds skips it.
  if (std::equal(shape, shape + 4, m_tableShape)) return;
  std::copy(shape, shape + 4, m_tableShape);
  BuildKernels();
  BuildTables();
}

// Both kernels give zero on a straight line, apart from a jump kernel with one sample per side.
// The jump kernel extrapolates a line from each half to the midpoint between them and takes the
// difference. For g0 = 3 the samples lie at -2.5, -1.5 and -0.5, the left weights are about
// -0.417, 0.333 and 1.083, and the right half is their negated mirror image, so a clean step
// yields its height.
void MSpeckleFilter3D::BuildKernels() {
  MSingularValueDecomposition svd(2, 2);
  const int g0 = m_g0;
  std::vector<double> design;
  for (int i = 0; i < g0; ++i) {
    design.push_back(1.0);
    design.push_back(-g0 + 0.5 + i);
  }
  const std::vector<double> left = g0 > 0 ? FitWeights(design, g0, 2, 0, svd) : std::vector<double>();
  m_jumpKernel.assign(2 * g0, 0.0);
  for (int i = 0; i < g0; ++i) {
    m_jumpKernel[i] = left[i];
    m_jumpKernel[2 * g0 - 1 - i] = -left[i];
  }
  // The break kernel is the slope of the left half minus the slope of the right half. Mirroring
  // turns the sign of a slope, so the mirrored weights are added. Both halves contain the centre
  // sample, hence the += : for g1 = 3 the slope weights -0.3, -0.1, 0.1, 0.3 give -0.3, -0.1, 0.1,
  // 0.6, 0.1, -0.1, -0.3.
  const int g1 = m_g1;
  design.clear();
  for (int i = 0; i <= g1; ++i) {
    design.push_back(1.0);
    design.push_back(-g1 + i);
  }
  const std::vector<double> slope = FitWeights(design, g1 + 1, 2, 1, svd);
  m_breakKernel.assign(2 * g1 + 1, 0.0);
  for (int j = 0; j <= g1; ++j) {
    m_breakKernel[j] += slope[j];
    m_breakKernel[2 * g1 - j] += slope[j];
  }
}

// Precomputes weights for every window shape that marks can leave, from 0 to h steps on a side.
// The designs are centred on the point to be smoothed, so coefficient 0 is the fitted value there.
void MSpeckleFilter3D::BuildTables() {
  const int h = m_h;
  const int k = h + 1;
  MSingularValueDecomposition svd(3, 3);
  // Windows differ in length, so the weights lie end to end in one array and the index holds where
  // each starts. With h = 5, the window p = 2, q = 1 has index 2 * 6 + 1 = 13 and owns 4 weights.
  m_index1D.assign(k * k, 0);
  m_table1D.clear();
  std::vector<double> design;
  for (int p = 0; p <= h; ++p) {
    for (int q = 0; q <= h; ++q) {
      design.clear();
      for (int c = -p; c <= q; ++c) {
        // The fit along the line is quadratic whatever the Degree setting; m_quadric affects the
        // 2D table alone.
        design.insert(design.end(), {1.0, double(c), double(c) * c});
      }
      m_index1D[p * k + q] = static_cast<int>(m_table1D.size());
      const std::vector<double> w = FitWeights(design, p + q + 1, 3, 0, svd);
      m_table1D.insert(m_table1D.end(), w.begin(), w.end());
    }
  }
  const int n = m_quadric ? 6 : 3;
  m_index2D.assign(k * k * k * k, 0);
  m_table2D.clear();
  for (int p = 0; p <= h; ++p) {
    for (int q = 0; q <= h; ++q) {
      for (int r = 0; r <= h; ++r) {
        for (int s = 0; s <= h; ++s) {
          design.clear();
          // Frames run in the outer loop and columns in the inner one. SmoothColumn reads the
          // weights through a running pointer in this order, so the two must change together.
          for (int f = -r; f <= s; ++f) {
            for (int c = -p; c <= q; ++c) {
              design.insert(design.end(), {1.0, double(c), double(f)});
              if (m_quadric) design.insert(design.end(), {double(c) * f, double(c) * c, double(f) * f});
            }
          }
          m_index2D[((p * k + q) * k + r) * k + s] = static_cast<int>(m_table2D.size());
          const std::vector<double> w = FitWeights(design, (p + q + 1) * (r + s + 1), n, 0, svd);
          m_table2D.insert(m_table2D.end(), w.begin(), w.end());
        }
      }
    }
  }
}

// Returns p + q + 1 weights for columns -p to q. Both arguments must lie in 0 .. m_h; nothing is
// checked here.
const double* MSpeckleFilter3D::Table1D(int p, int q) const {
  return m_table1D.data() + m_index1D[p * (m_h + 1) + q];
}

// Here p and q count columns to the left and right, r and s frames back and ahead.
const double* MSpeckleFilter3D::Table2D(int p, int q, int r, int s) const {
  const int k = m_h + 1;
  return m_table2D.data() + m_index2D[((p * k + q) * k + r) * k + s];
}

int MSpeckleFilter3D::FilterStripe(std::unique_ptr<MScanStripePixel>& out,
                                   std::unique_ptr<MScanStripePixel> stripe) {
  out.reset();
  try {
    // Without an earlier Configure, the first call builds buffers and tables from the settings as
    // they stand.
    if (!m_profiles) Configure(m_settings);
    if (stripe) {
      const LONG n = stripe->GetImageNumber();
      // A number of -1 on either side switches the check off. With step 1, frame 7 after 5 gets a
      // bridge averaged from its neighbours. Other deviations, such as 9 after 5 or a repeated
      // number, get one empty bridge, whose missing columns keep fits from reaching across the
      // gap.
      if (m_lastNumber != -1 && n != -1 && n != m_lastNumber + m_frameNumberStep) {
        std::unique_ptr<MScanStripePixel> bridge;
        if (n == m_lastNumber + 2 * m_frameNumberStep) {
          bridge = MakeBridge(*stripe);
        } else {
          bridge = SpareBridge();
        }
        // The bridge enters before the stripe, so it takes the missing frame's place in the
        // history. Such a call pushes two results but returns one at most; the rest waits in
        // m_output for later calls.
        m_output.Push(AddStripe(std::move(bridge), true));
      }
      m_lastNumber = n;
      // Taken before the stripe moves into the queue, because MakeBridge needs its unsmoothed
      // points if the next frame is missing.
      m_lastPixels = stripe->GetPixels();
    }
    // Must be read before the move in the next line, which leaves stripe null.
    const bool drain = stripe == nullptr;
    m_output.Push(AddStripe(std::move(stripe), false));
    for (;;) {
      while (!m_output.IsEmpty()) {
        Queued next = m_output.Pop();
        // A bridge never leaves; at the end of the stream, neither does the code of a call
        // that handed nothing out.
        if (next.bridge && next.stripe && m_spareBridges.size() < kSpareBridges) {
          m_spareBridges.push_back(std::move(next.stripe));
        }
        if (next.bridge || (drain && !next.stripe)) continue;
        out = std::move(next.stripe);
        return next.code;
      }
      // At the end the schedule runs on until every queued stripe is out (a stream shorter
      // than the delay, or a bridge that came out in place of a stripe).
      if (!drain || m_stripes.IsEmpty() || m_smooth >= m_end) return drain ? Empty : Filling;
      m_output.Push(AddStripe(nullptr, false));
    }
  } catch (const MException&) {
    return Failed;
  } catch (const std::exception&) {
    return Failed;
  }
}

// For every point of the last stripe with a point in the same column of the next one: the
// next point with the mean of both coordinates.
std::unique_ptr<MScanStripePixel> MSpeckleFilter3D::SpareBridge() {
  // Reuse spares an allocation per missing frame; FilterStripe puts released bridges back, up to
  // kSpareBridges of them.
  if (m_spareBridges.empty()) return std::make_unique<MScanStripePixel>();
  std::unique_ptr<MScanStripePixel> bridge = std::move(m_spareBridges.back());
  m_spareBridges.pop_back();
  bridge->Clear();  // a bridge's other fields are never set
  return bridge;
}

// Fits a gap of exactly one frame, where the mean is the halfway point: rows 10 and 14 give 12.
// Points without a partner in their column are skipped and leave that column to the gap filling of
// BuildProfile.
std::unique_ptr<MScanStripePixel> MSpeckleFilter3D::MakeBridge(const MScanStripePixel& next) {
  auto bridge = SpareBridge();
  const MArray<MScanPixel>& points = next.GetPixels();
  m_byColumn.assign(kColumns, -1);
  // Running backwards leaves the first point of a column in m_byColumn.
  for (int i = points.GetSize() - 1; i >= 0; --i) {
    const int c = ColumnOf(points[i].GetCoordinate().x);
    if (c >= 0) m_byColumn[c] = i;
  }
  for (int i = 0; i < m_lastPixels.GetSize(); ++i) {
    const MPoint2D& a = m_lastPixels[i].GetCoordinate();
    const int c = ColumnOf(a.x);
    if (c < 0 || m_byColumn[c] < 0) continue;
    // Starting from a copy of the next stripe's point carries its other fields over into the
    // bridge.
    MScanPixel p = points[m_byColumn[c]];
    const MPoint2D& b = p.GetCoordinate();
    p.SetCoordinate(MPoint2D((a.x + b.x) / 2.0, (a.y + b.y) / 2.0));
    bridge->GetPixels().Add(p);
  }
  return bridge;
}

// One tick of the schedule, with a new stripe or, when draining, without. The stripe that comes
// out is the one that became due, not the one passed in.
MSpeckleFilter3D::Queued MSpeckleFilter3D::AddStripe(std::unique_ptr<MScanStripePixel> stripe,
                                                      bool bridge) {
  const bool given = stripe != nullptr;
  if (given) {
    m_stripes.Push(Queued{std::move(stripe), Released, bridge});
  } else if (m_end == 2147483647) {
    // The first tick without a stripe fixes the end of the stream one past the last frame: after 4
    // stripes m_profile is 3 and m_end becomes 4. The counters then run on past it, and InStream
    // keeps the stages off frames that do not exist.
    m_end = m_profile + 1;
  }
  Advance();
  if (m_active) {
    // The order matters: BreakAlongLine rejects windows with jump flags, BreakInTimeResponse reads
    // jump responses, and Smooth needs the finished marks.
    if (InStream(m_profile) && given) BuildProfile(m_profile, *m_stripes.Back().stripe);
    if (InStream(m_jumpLine)) JumpAlongLine(m_jumpLine);
    if (InStream(m_jumpResponse)) JumpInTimeResponse(m_jumpResponse);
    if (InStream(m_jumpMarks)) JumpInTimeMarks(m_jumpMarks);
    if (InStream(m_breakLine)) BreakAlongLine(m_breakLine);
    if (InStream(m_breakResponse)) BreakInTimeResponse(m_breakResponse);
    if (InStream(m_breakMarks)) BreakInTimeMarks(m_breakMarks);
    // Once m_smooth has started, one stripe is popped per tick, so the front of the queue is frame
    // m_smooth.
    if (InStream(m_smooth) && !m_stripes.IsEmpty()) Smooth(m_smooth, *m_stripes.Front().stripe);
  }
  if (m_smooth == -1) return Queued{nullptr, given ? Filling : Empty, false};
  // This also runs for an inactive filter, so its stripes come out unchanged but with the same
  // delay.
  if (m_smooth < m_end && !m_stripes.IsEmpty()) {
    Queued oldest = m_stripes.Pop();
    oldest.code = Released;
    return oldest;
  }
  return Queued{nullptr, Empty, false};
}

// Moves each counter on as soon as the frames its window looks ahead to are there. With the
// default windows 11, 6 and 7 and newest frame p, jump responses are at p - 2, jump marks at p -
// 4, break responses at p - 3, break marks at p - 6 and smoothing at p - 11. The first stripe
// therefore leaves with the twelfth. The updates must stay in this order, because each test uses
// the counter raised just before it.
void MSpeckleFilter3D::Advance() {
  ++m_profile;
  m_jumpLine = m_breakLine = m_profile;
  if (m_profile >= m_jumpWindow / 2 - 1) ++m_jumpResponse;
  if (m_jumpResponse >= m_jumpWindow / 2 - 1) ++m_jumpMarks;
  if (m_profile >= (m_breakWindow - 1) / 2) ++m_breakResponse;
  if (m_breakResponse >= (m_breakWindow - 1) / 2) ++m_breakMarks;
  const int h = (m_smoothWindow - 1) / 2;
  if (m_jumpMarks >= h && m_breakMarks >= h) ++m_smooth;
}

// Fills the ring slot of frame t, which may still hold the frame kFrames earlier. Points are
// written in order, so the last one in a column wins.
void MSpeckleFilter3D::BuildProfile(int t, const MScanStripePixel& stripe) {
  double* profile = Profile(t);
  std::fill(profile, profile + kColumns, kMissing);
  std::fill(Flags(t), Flags(t) + kColumns, BYTE{0});
  // Responses of frames not computed yet read as 0.
  std::fill(JumpResponse(t), JumpResponse(t) + kColumns, 0.0);
  std::fill(BreakResponse(t), BreakResponse(t) + kColumns, 0.0);
  const MArray<MScanPixel>& points = stripe.GetPixels();
  for (int i = 0; i < points.GetSize(); ++i) {
    const int c = ColumnOf(points[i].GetCoordinate().x);
    if (c >= 0) profile[c] = points[i].GetCoordinate().y;
  }
  // Gaps of up to 5 columns with a step of at most 2 C0Gap across are interpolated; a larger
  // step ends the filling.
  for (int i = 1; i < kColumns; ++i) {
    if (profile[i] != kMissing || profile[i - 1] == kMissing) continue;
    int j = i + 1;
    // With row 10 in column 20 and row 16 in column 23, columns 21 and 22 become 12 and 14, if 2
    // C0Gap is at least 6. Filled columns support the fits but add no points to the stripe.
    const int last = std::min(i + 5, kColumns - 1);
    while (j <= last && profile[j] == kMissing) ++j;
    if (j > last) continue;
    const double a = profile[i - 1];
    const double b = profile[j];
    if (std::fabs(a - b) > 2.0 * m_settings.C0Gap) break;
    for (int c = i; c < j; ++c) profile[c] = a + (b - a) * (c - (i - 1)) / (j - (i - 1));
    i = j;
  }
}

void MSpeckleFilter3D::SuppressNonMaxima(const double* r, double* out, int left, int right) const {
  for (int c = 0; c < kColumns; ++c) {
    double top = 0.0;
    for (int d = std::max(0, c - left); d <= std::min(kColumns - 1, c + right); ++d) top = std::max(top, r[d]);
    out[c] = top < 1.2 * r[c] ? top : 0.0;
  }
}

// The window of column c covers c - g0 to c + g0 - 1, so its response measures a jump between c -
// 1 and c. A window with a missing column counts as 0.
void MSpeckleFilter3D::JumpAlongLine(int t) {
  const double* profile = Profile(t);
  BYTE* flags = Flags(t);
  const int g0 = m_g0;
  double* r = m_raw.data();
  std::fill(r, r + kColumns, 0.0);
  for (int c = g0; c <= kColumns - 1 - g0; ++c) {
    double sum = 0.0;
    bool complete = true;
    for (int k = 0; k < 2 * g0 && complete; ++k) {
      const double v = profile[c - g0 + k];
      complete = v != kMissing;
      sum += m_jumpKernel[k] * v;
    }
    r[c] = complete ? std::fabs(sum) : 0.0;
  }
  SuppressNonMaxima(r, m_suppressed.data(), g0, g0 - 1);
  for (int c = 1; c <= kColumns - 2; ++c) {
    if (m_suppressed[c] > m_settings.C0Gap) {
      flags[c] |= JumpLeft;
      flags[c - 1] |= JumpRight;
    }
    // A hole acts like a jump on both sides, which stops fit windows at its edge.
    if (profile[c] == kMissing) {
      flags[c - 1] |= JumpRight;
      flags[c + 1] |= JumpLeft;
    }
  }
}

// The kernel of JumpAlongLine applied across frames t - g0 to t + g0 - 1 of one column. Near the
// start and end of the stream the window is cut off and the response stays 0.
void MSpeckleFilter3D::JumpInTimeResponse(int t) {
  const int g0 = m_g0;
  double* response = JumpResponse(t);
  std::fill(response, response + kColumns, 0.0);
  if (!InStream(t - g0) || !InStream(t + g0 - 1) || t + g0 - 1 > m_profile) return;
  for (int c = 0; c < kColumns; ++c) {
    double sum = 0.0;
    bool complete = true;
    for (int k = 0; k < 2 * g0 && complete; ++k) {
      const double v = Profile(t - g0 + k)[c];
      complete = v != kMissing;
      sum += m_jumpKernel[k] * v;
    }
    if (complete) response[c] = std::fabs(sum);
  }
}

// Marks a jump between frames t - 1 and t where the response is a near-maximum over the kernel's
// span in time.
void MSpeckleFilter3D::JumpInTimeMarks(int t) {
  const int g0 = m_g0;
  const double* profile = Profile(t);
  const double* response = JumpResponse(t);
  const int first = std::max(0, t - g0);
  // Responses past m_jumpResponse are not computed yet, and frames from m_end on do not exist.
  const int last = std::min({t + g0 - 1, m_end - 1, m_jumpResponse});
  for (int c = 1; c <= kColumns - 2; ++c) {
    if (profile[c] == kMissing) {
      // The slot of a frame not built yet still belongs to an older frame, and BuildProfile would
      // clear the mark anyway.
      if (InStream(t + 1) && t + 1 <= m_profile) Flags(t + 1)[c] |= JumpBefore;
      if (t >= 1) Flags(t - 1)[c] |= JumpAfter;
      continue;
    }
    // The raised value is used for the threshold as well: with a C0Gap of 6, a response of 5.5
    // counts as 6.6 and passes.
    const double r = 1.2 * response[c];
    if (!(r > m_settings.C0Gap)) continue;
    bool highest = true;
    for (int f = first; f <= last && highest; ++f) highest = r > JumpResponse(f)[c];
    if (!highest) continue;
    Flags(t)[c] |= JumpBefore;
    if (t >= 1) Flags(t - 1)[c] |= JumpAfter;
  }
}

// Requires a window without holes or flags, since a jump would also look like a change of slope.
// The BreakAlong flags are set in a second loop, after the responses of the whole row, so they do
// not disturb neighbouring windows.
void MSpeckleFilter3D::BreakAlongLine(int t) {
  const double* profile = Profile(t);
  BYTE* flags = Flags(t);
  const int g1 = m_g1;
  double* r = m_raw.data();
  std::fill(r, r + kColumns, 0.0);
  for (int c = g1; c <= kColumns - 1 - g1; ++c) {
    double sum = 0.0;
    bool clean = true;
    for (int k = 0; k <= 2 * g1 && clean; ++k) {
      const int column = c - g1 + k;
      clean = profile[column] != kMissing && flags[column] == 0;
      sum += m_breakKernel[k] * profile[column];
    }
    r[c] = clean ? std::fabs(sum) : 0.0;
  }
  SuppressNonMaxima(r, m_suppressed.data(), g1, g1);
  for (int c = g1; c <= kColumns - 1 - g1; ++c) {
    if (m_suppressed[c] > m_settings.C1Gap) flags[c] |= BreakAlong;
  }
}

// Looks at jump responses instead of jump flags because the flags of the later frames in the
// window may not be set yet. Responses still to come read as 0 and do not block the window.
void MSpeckleFilter3D::BreakInTimeResponse(int t) {
  const int g1 = m_g1;
  double* response = BreakResponse(t);
  std::fill(response, response + kColumns, 0.0);
  if (!InStream(t - g1) || !InStream(t + g1) || t + g1 > m_profile) return;
  for (int c = 0; c < kColumns; ++c) {
    double sum = 0.0;
    bool clean = true;
    for (int k = 0; k <= 2 * g1 && clean; ++k) {
      const int f = t - g1 + k;
      const double v = Profile(f)[c];
      clean = v != kMissing && !(JumpResponse(f)[c] > m_settings.C0Gap);
      sum += m_breakKernel[k] * v;
    }
    if (clean) response[c] = std::fabs(sum);
  }
}

// Same near-maximum rule as JumpInTimeMarks, but over a symmetric window and with one flag, as the
// bend lies on frame t itself.
void MSpeckleFilter3D::BreakInTimeMarks(int t) {
  const int g1 = m_g1;
  const double* response = BreakResponse(t);
  const int first = std::max(0, t - g1);
  const int last = std::min({t + g1, m_end - 1, m_breakResponse});
  for (int c = 0; c < kColumns; ++c) {
    const double r = 1.2 * response[c];
    if (!(r > m_settings.C1Gap)) continue;
    bool highest = true;
    for (int f = first; f <= last && highest; ++f) highest = r > BreakResponse(f)[c];
    if (highest) Flags(t)[c] |= BreakInTime;
  }
}

// Results go to m_out and not into the profile, because neighbouring columns and later frames must
// still fit the unsmoothed rows. Columns closer than m_h to the border keep their row; the loop
// limits also keep SmoothColumn's column indices in range.
void MSpeckleFilter3D::Smooth(int t, MScanStripePixel& stripe) {
  const double* profile = Profile(t);
  std::copy(profile, profile + kColumns, m_out.begin());
  for (int s = m_h; s <= kColumns - 1 - m_h; ++s) {
    if (profile[s] != kMissing) m_out[s] = SmoothColumn(t, s, profile[s]);
  }
  // The profile holds one row per column, that of the column's last point: a point at another
  // row of the same column (a second peak, another sub-pixel position) was not part of the fit
  // and keeps its row.
  MArray<MScanPixel>& points = stripe.GetPixels();
  for (int i = 0; i < points.GetSize(); ++i) {
    MScanPixel& p = points[i];
    const int c = ColumnOf(p.GetCoordinate().x);
    if (c >= 0 && p.GetCoordinate().y == profile[c]) p.SetCoordinate(MPoint2D(p.GetCoordinate().x, m_out[c]));
  }
}

// Finds how far a window around column s of frame t can grow without crossing a mark or a hole,
// fits the best-scoring one and returns the new row, or v if no fit lies close enough.
double MSpeckleFilter3D::SmoothColumn(int t, int s, double v) {
  const int h = m_h;
  // Column ranges [s - left[k], s + right[k]] reachable in frame t (k = 0), in the k nearest
  // earlier frames (k = 1 .. earlier) and the k nearest later ones, each within the last.
  int leftE[kMaxSmoothWindow / 2 + 1];
  int rightE[kMaxSmoothWindow / 2 + 1];
  int leftL[kMaxSmoothWindow / 2 + 1];
  int rightL[kMaxSmoothWindow / 2 + 1];
  const BYTE* flags = Flags(t);
  const double* own = Profile(t);
  int left = 0;
  // The flag is tested on the column already reached, so a break column is included as the last
  // one. If s itself is a break, left and right stay 0 and the point keeps its row.
  while (left < h && !(flags[s - left] & (JumpLeft | BreakAlong)) && own[s - left - 1] != kMissing) {
    ++left;
  }
  int right = 0;
  while (right < h && !(flags[s + right] & (JumpRight | BreakAlong)) &&
         own[s + right + 1] != kMissing) {
    ++right;
  }
  leftE[0] = leftL[0] = left;
  rightE[0] = rightL[0] = right;

  // Walks away from frame t in one direction. The flag in apart marks the side of frame f that
  // faces t, so a jump between the two ends the walk.
  auto walk = [&](int direction, BYTE apart, int* l, int* r) {
    int count = 0;
    if (flags[s] & BreakInTime) return count;
    for (int k = 1; k <= h; ++k) {
      const int f = t + direction * k;
      if (f < std::max(0, t - h) || f > std::min(m_end - 1, t + h) || f > m_profile) break;
      const double* p = Profile(f);
      const BYTE* fl = Flags(f);
      auto admissible = [&](int c) { return p[c] != kMissing && !(fl[c] & apart); };
      if (!admissible(s)) break;
      // A frame reaches no further than the one before it, so the range of frame k is present in
      // all nearer frames and the window is a full rectangle.
      int a = 0;
      while (a < l[k - 1] && !(fl[s - a] & (JumpLeft | BreakAlong)) && admissible(s - a - 1)) ++a;
      int b = 0;
      while (b < r[k - 1] && !(fl[s + b] & (JumpRight | BreakAlong)) && admissible(s + b + 1)) ++b;
      l[k] = a;
      r[k] = b;
      count = k;
      // A frame with a bend in time may be the last of the window but is not passed.
      if (fl[s] & BreakInTime) break;
    }
    return count;
  };
  const int earlier = walk(-1, JumpAfter, leftE, rightE);
  const int later = walk(1, JumpBefore, leftL, rightL);

  // The window of the highest frames x columns score that has at least as many columns as
  // frames: (left, right) columns, (back, ahead) frames.
  int bestLeft = left, bestRight = right, bestBack = 0, bestAhead = 0;
  int best = left + right + 1;
  // Eleven columns by 11 frames score 121, while 3 columns by 5 frames are refused. On equal
  // scores the earlier candidate stays.
  auto consider = [&](int l, int r, int back, int ahead) {
    const int columns = l + r + 1;
    const int frames = back + ahead + 1;
    if (columns < frames || columns * frames <= best) return;
    best = columns * frames;
    bestLeft = l;
    bestRight = r;
    bestBack = back;
    bestAhead = ahead;
  };
  for (int k = 1; k <= earlier; ++k) consider(leftE[k], rightE[k], k, 0);
  for (int k = 1; k <= later; ++k) consider(leftL[k], rightL[k], 0, k);
  // A window to both sides has to fit the narrower reach of the two.
  for (int k = 1; k <= std::min(earlier, later); ++k) {
    consider(std::min(leftE[k], leftL[k]), std::min(rightE[k], rightL[k]), k, k);
  }

  const double* w = Table2D(bestLeft, bestRight, bestBack, bestAhead);
  double estimate = 0.0;
  for (int f = t - bestBack; f <= t + bestAhead; ++f) {
    const double* p = Profile(f);
    for (int c = s - bestLeft; c <= s + bestRight; ++c) estimate += *w++ * p[c];
  }
  // With a NoiseLevel of 2 and v = 100, an estimate of 103 is refused; the fit along the line is
  // tried next, and its 101.5 would be returned. The comparison is strict, so a level of 0 leaves
  // points where they are.
  const double noise = m_settings.NoiseLevel;
  if (std::fabs(v - estimate) < noise) return estimate;
  const double* w1 = Table1D(left, right);
  double alone = 0.0;
  for (int c = s - left; c <= s + right; ++c) alone += *w1++ * own[c];
  return std::fabs(v - alone) < noise ? alone : v;
}
