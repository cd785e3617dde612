// Test frames: renders laser lines of known geometry (a Gaussian profile across the line,
// centre row a + b c + k c^2 in column c) over a background with deterministic noise, laid
// out as the capture thread lays out sensor frames (each column one buffer line). Shared by
// the tests and the benchmarks, hence header-only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/scandata/mscanimage.h"

namespace laserimage {

struct Line {
  double row0 = 0.0;       // centre row at column 0
  double slope = 0.0;      // rows per column
  double curvature = 0.0;  // rows per column squared
  double sigma = 1.5;      // rows
  double peak = 200.0;     // grey levels above the background
  int firstColumn = 0;     // columns outside [firstColumn, endColumn) show no line
  int endColumn = 1 << 30;

  double Row(double column) const { return row0 + slope * column + curvature * column * column; }
};

// Deterministic uniform noise in [-1, 1].
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
  double Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return (m_state & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
  }

 private:
  std::uint32_t m_state;
};

struct Frame {
  int columns = 64;
  int rows = 64;
  double background = 10.0;
  double noise = 0.0;  // amplitude of the uniform noise, grey levels
  std::uint32_t seed = 1;
  bool mirrored = false;  // the capture thread's orientation for CCD orientation 1
  std::vector<Line> lines;
};

// The grey value that frame f shows at (row, column) before noise and rounding.
inline double Intensity(const Frame& f, double row, int column) {
  double v = f.background;
  for (const Line& line : f.lines) {
    if (column < line.firstColumn || column >= line.endColumn) continue;
    const double d = row - line.Row(column);
    v += line.peak * std::exp(-0.5 * d * d / (line.sigma * line.sigma));
  }
  return v;
}

inline void Render(const Frame& f, MScanImage& image) {
  image.SetFormat(f.rows, f.columns, 1, false, false);
  if (f.mirrored) image.SetOrientation(1, true);
  Noise noise(f.seed);
  for (int c = 0; c < f.columns; ++c) {
    for (int r = 0; r < f.rows; ++r) {
      const double v = Intensity(f, r, c) + f.noise * noise.Next();
      *image.Image.GetPixelAddress(r, c) = static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
}

inline MScanImage Render(const Frame& f) {
  MScanImage image;
  Render(f, image);
  return image;
}

// Frame i of the extraction benchmark: 1280 columns of 1024 rows, one curved line over a
// noisy background.
inline MScanImage BenchmarkFrame(int i) {
  Frame f;
  f.columns = 1280;
  f.rows = 1024;
  f.background = 12;
  f.noise = 3.0;
  f.seed = 11 + i;
  Line line;
  line.row0 = 300 + 40 * i;
  line.slope = 0.25;
  line.curvature = -1.5e-4;
  line.sigma = 1.5;
  line.peak = 200;
  f.lines.push_back(line);
  return Render(f);
}

// An image whose column c holds the given rows, every column alike (rows top to bottom).
inline MScanImage FromColumn(const std::vector<int>& column, int columns = 7) {
  MScanImage image;
  image.SetFormat(static_cast<int>(column.size()), columns, 1, false, false);
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < static_cast<int>(column.size()); ++r) {
      *image.Image.GetPixelAddress(r, c) = static_cast<BYTE>(column[r]);
    }
  }
  return image;
}

}  // namespace laserimage
