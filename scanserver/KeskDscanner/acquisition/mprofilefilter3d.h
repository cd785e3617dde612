// MSpeckleFilter3D: the stripe filter of one scanner channel. It keeps a history of the
// channel's stripes as profiles (the row of the line per column), marks where the line jumps
// or bends along the line and from frame to frame, and replaces each point's row by a local
// least-squares fit (a quadric or a plane in column and frame) over the largest window of
// neighbouring columns and frames that crosses no such mark, provided the fit moves the point
// by less than NoiseLevel. Stripes leave in their order, delayed by the frames the windows
// need; a frame missing from the numbering is bridged by a stripe made from its two
// neighbours, used for the fits and never handed out.
//
// Columns: a point at x lies in profile column sign(x) trunc(|x| + 0.5) + 6, 0 .. 1199; points
// outside are handed out unfiltered, and so are points off the row that the profile holds for
// their column (the row of the column's last point).
#pragma once

#include <memory>
#include <vector>

#include "framework/core/mringqueue.h"
#include "framework/scandata/mfiltersettings.h"
#include "framework/scandata/mscanstripepixel.h"
#include "platform/types/wintypes.h"

class MSpeckleFilter3D {
 public:
  static constexpr int kFrames = 3000;
  static constexpr int kColumns = 1200;
  static constexpr double kMissing = -1000.0;
  static constexpr int kMaxSmoothWindow = 19;
  static constexpr int kMaxDetectorWindow = 100;

  // FilterStripe results.
  enum Code : int { Released = 0, Failed = 3, Filling = 6, Empty = 7 };

  MSpeckleFilter3D() = default;
  MSpeckleFilter3D(const MSpeckleFilter3D&) = delete;
  MSpeckleFilter3D& operator=(const MSpeckleFilter3D&) = delete;

  // Schedule back to the start of a stream; queued stripes are destroyed.
  void Reset();
  // A Reset, then window sizes, history, kernels and tables for the settings. Settings outside
  // their range
  // (WindowSizeSmooth 1 to 19, WindowSizeC0 2 to 100, WindowSizeC1 3 to 100) are not used:
  // the filter then passes stripes unchanged with the default windows' delay.
  void Configure(const MSpeckle3DSettings& settings);
  void SetFrameNumberStep(int step) { m_frameNumberStep = step; }

  // stripe (taken over) enters the filter, or none to drain it. Released: the next filtered
  // stripe is in out; Filling: taken, nothing out yet; Empty: nothing left; Failed: an
  // exception (the stripe is lost).
  int FilterStripe(std::unique_ptr<MScanStripePixel>& out, std::unique_ptr<MScanStripePixel> stripe);

  bool IsActive() const { return m_active; }
  // The profile and the flags of a frame of the history (valid while it is in the history).
  const double* GetProfile(int frame) const { return const_cast<MSpeckleFilter3D*>(this)->Profile(frame); }
  BYTE GetFlags(int frame, int column) const {
    return const_cast<MSpeckleFilter3D*>(this)->Flags(frame)[column];
  }

 private:
  struct Queued {
    std::unique_ptr<MScanStripePixel> stripe;
    int code;
    bool bridge;
  };
  static constexpr std::size_t kSpareBridges = 16;

  double* Profile(int t) { return m_profiles.get() + static_cast<std::size_t>(t % kFrames) * kColumns; }
  BYTE* Flags(int t) { return m_flags.get() + static_cast<std::size_t>(t % kFrames) * kColumns; }
  double* JumpResponse(int t) { return m_jumpResponses.get() + static_cast<std::size_t>(t % kFrames) * kColumns; }
  double* BreakResponse(int t) { return m_breakResponses.get() + static_cast<std::size_t>(t % kFrames) * kColumns; }
  bool InStream(int t) const { return t >= 0 && t < m_end; }
  static int ColumnOf(double x);

  void BuildKernels();
  void BuildTables();
  const double* Table1D(int p, int q) const;
  const double* Table2D(int p, int q, int r, int s) const;

  Queued AddStripe(std::unique_ptr<MScanStripePixel> stripe, bool bridge);
  void Advance();
  void BuildProfile(int t, const MScanStripePixel& stripe);
  void JumpAlongLine(int t);
  void JumpInTimeResponse(int t);
  void JumpInTimeMarks(int t);
  void BreakAlongLine(int t);
  void BreakInTimeResponse(int t);
  void BreakInTimeMarks(int t);
  void Smooth(int t, MScanStripePixel& stripe);
  double SmoothColumn(int t, int s, double v);
  // Keeps r(c) where it is a near-maximum of r over c - left .. c + right, else 0.
  void SuppressNonMaxima(const double* r, double* out, int left, int right) const;
  std::unique_ptr<MScanStripePixel> MakeBridge(const MScanStripePixel& next);
  // An empty stripe for a bridge: one that left the filter before, or a new one.
  std::unique_ptr<MScanStripePixel> SpareBridge();

  MSpeckle3DSettings m_settings;
  bool m_active = false;
  int m_smoothWindow = 11;
  int m_jumpWindow = 6;
  int m_breakWindow = 7;
  int m_h = 5;   // (smooth window - 1) / 2
  int m_g0 = 3;  // jump window / 2
  int m_g1 = 3;  // (break window - 1) / 2
  bool m_quadric = true;

  int m_profile = -1;
  int m_jumpLine = -1;
  int m_jumpResponse = -1;
  int m_jumpMarks = -1;
  int m_breakLine = -1;
  int m_breakResponse = -1;
  int m_breakMarks = -1;
  int m_smooth = -1;
  int m_end = 2147483647;

  int m_frameNumberStep = 1;
  LONG m_lastNumber = -1;
  MArray<MScanPixel> m_lastPixels;

  MRingQueue<Queued> m_stripes;
  MRingQueue<Queued> m_output;

  std::unique_ptr<double[]> m_profiles;
  std::unique_ptr<BYTE[]> m_flags;
  std::unique_ptr<double[]> m_jumpResponses;
  std::unique_ptr<double[]> m_breakResponses;

  int m_tableShape[4] = {0, 0, 0, 0};  // the windows and degree the tables were built for
  std::vector<double> m_jumpKernel;
  std::vector<double> m_breakKernel;
  std::vector<double> m_table1D;
  std::vector<int> m_index1D;
  std::vector<double> m_table2D;
  std::vector<int> m_index2D;

  std::vector<double> m_out;
  std::vector<double> m_raw;
  std::vector<double> m_suppressed;
  // Bridges that left the filter, kept for the next missing frames; a bridge's point by column.
  std::vector<std::unique_ptr<MScanStripePixel>> m_spareBridges;
  std::vector<int> m_byColumn;
};
