// The inspection picture, drawn on a surface of the platform's and written as a PNG file.
#include "harness/scene/demo_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/chars/utf.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/png.h"
#include "platform/ui/gdi/surface.h"

namespace scene {
namespace {

using Rgb = std::array<double, 3>;

constexpr int kPanel = 560;     // pixels on a panel's long side
constexpr int kMargin = 16;     // around and between the panels
constexpr int kHeader = 92;     // the title's lines
constexpr int kFooter = 112;    // under the panels: legends, axes, scale bar
constexpr int kSplat = 2;       // each point covers the pixels this far around its own
constexpr Rgb kBackground{58, 58, 62};
constexpr Rgb kPanelGround{28, 28, 32};
constexpr Rgb kText{238, 238, 238};
constexpr Rgb kDim{170, 170, 176};

using Raster = platform::gdi::Surface;

void Put(Raster& r, int x, int y, const Rgb& c) {
  if (!r.Contains(x, y)) return;
  const auto channel = [&](int k) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(c[k], 0.0, 255.0)));
  };
  r.Row(y)[x] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
}

void Box(Raster& r, int x0, int y0, int x1, int y1, const Rgb& c) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) Put(r, x, y, c);
  }
}

void Line(Raster& r, double x0, double y0, double x1, double y1, const Rgb& c) {
  const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
    const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
    Box(r, x, y, x + 2, y + 2, c);
  }
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Text in the proportional face (FreeType over DejaVu Sans, the fixed-metric engine where its
// faces are missing), `height` pixels from ascender to descender.
class Writer {
 public:
  explicit Writer(Raster& r) : m_r(r) {
    platform::gdi::FontEngine* engine = platform::gdi::FreeTypeEngine();
    m_engine = engine ? engine : &platform::gdi::FixedMetricEngine();
  }
  int Width(const std::string& text, int height, bool bold = false) {
    const LOGFONTW font = Font(height, bold);
    int width = 0;
    for (char16_t c : platform::Utf8ToUtf16(text)) width += m_engine->Advance(font, c);
    return width;
  }
  // Top left at (x, y); the x after the text.
  int Write(int x, int y, const std::string& text, int height, const Rgb& colour,
            bool bold = false) {
    const LOGFONTW font = Font(height, bold);
    for (char16_t c : platform::Utf8ToUtf16(text)) {
      m_engine->Draw(font, c, x, y, [&](int px, int py) { Put(m_r, px, py, colour); });
      x += m_engine->Advance(font, c);
    }
    return x;
  }

 private:
  static LOGFONTW Font(int height, bool bold) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = bold ? 700 : 400;
    const std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
  }
  Raster& m_r;
  platform::gdi::FontEngine* m_engine;
};

// Signed distance on the diverging scale: blue inside, white on the surface, red outside.
Rgb DeviationColour(double distance, double span) {
  constexpr Rgb kInside{40, 95, 215}, kOn{245, 245, 245}, kOutside{215, 45, 40};
  const double t = std::clamp(distance / span, -1.0, 1.0);
  return t < 0 ? Mix(kOn, kInside, -t) : Mix(kOn, kOutside, t);
}

// Depth from near (1) to far (0): warm to cool.
Rgb DepthColour(double near) {
  return {60 + 195 * near, 90 + 80 * (1 - std::fabs(2 * near - 1)), 255 - 195 * near};
}

std::string Number(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

const Measure* MeasureNamed(const Accuracy& accuracy, const std::string& name) {
  for (const Measure& m : accuracy.measures) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

struct View {
  std::vector<Vec3> seen;  // the points in the viewer's frame
  Vec3 low{}, high{};
  double scale = 1;        // pixels per mm
  int width = 0, height = 0;
};

View Project(const Inspection& in) {
  View v;
  const Rigid toViewer = in.view.Inverse();
  v.low = {1e300, 1e300, 1e300};
  v.high = {-1e300, -1e300, -1e300};
  for (const Vec3& p : in.points) {
    v.seen.push_back(toViewer.Apply(p));
    for (int k = 0; k < 3; ++k) {
      v.low[k] = std::min(v.low[k], v.seen.back()[k]);
      v.high[k] = std::max(v.high[k], v.seen.back()[k]);
    }
  }
  const double extent = std::max({v.high[0] - v.low[0], v.high[1] - v.low[1], 1e-6});
  v.scale = (kPanel - 20) / extent;
  v.width = static_cast<int>((v.high[0] - v.low[0]) * v.scale) + 21;
  v.height = static_cast<int>((v.high[1] - v.low[1]) * v.scale) + 21;
  return v;
}

// Splats every point into the panel at (left, top), the nearest one kept per pixel.
template <class Colour>
void DrawPoints(Raster& r, const View& v, int left, int top, Colour colour) {
  std::vector<double> depth(static_cast<size_t>(v.width) * v.height,
                            std::numeric_limits<double>::infinity());
  for (size_t i = 0; i < v.seen.size(); ++i) {
    const int cx = static_cast<int>((v.seen[i][0] - v.low[0]) * v.scale) + 10;
    const int cy = static_cast<int>((v.seen[i][1] - v.low[1]) * v.scale) + 10;
    const Rgb c = colour(i);
    for (int y = cy - kSplat; y <= cy + kSplat; ++y) {
      for (int x = cx - kSplat; x <= cx + kSplat; ++x) {
        if (x < 0 || y < 0 || x >= v.width || y >= v.height) continue;
        double& nearest = depth[static_cast<size_t>(y) * v.width + x];
        if (v.seen[i][2] >= nearest) continue;
        nearest = v.seen[i][2];
        Put(r, left + x, top + y, c);
      }
    }
  }
}

// The arm frame's axes as the view shows them, from (x, y).
void DrawAxes(Raster& r, Writer& w, const Rigid& view, int x, int y) {
  const Rigid toViewer = view.Inverse();
  const char* names[] = {"X", "Y", "Z"};
  const Rgb colours[] = {{230, 80, 70}, {90, 200, 90}, {100, 150, 240}};
  for (int k = 0; k < 3; ++k) {
    Vec3 axis{0, 0, 0};
    axis[k] = 1;
    const Vec3 d = toViewer.Turn(axis);
    const double ex = x + 30 * d[0], ey = y + 30 * d[1];
    Line(r, x, y, ex, ey, colours[k]);
    w.Write(static_cast<int>(ex + 4 * d[0]) - 4, static_cast<int>(ey + 4 * d[1]) - 8, names[k], 14,
            colours[k], true);
  }
  w.Write(x - 14, y + 36, "arm axes", 12, kDim);
}

// A bar of a round length near a fifth of the panel, its length written under it.
void DrawScaleBar(Raster& r, Writer& w, double pixelsPerMm, int x, int y, int panelWidth) {
  const double wanted = panelWidth / 5.0 / pixelsPerMm;
  const double base = std::pow(10.0, std::floor(std::log10(wanted)));
  double length = base;
  for (double step : {2.0, 5.0}) {
    if (base * step <= wanted) length = base * step;
  }
  const int bar = std::max(1, static_cast<int>(length * pixelsPerMm));
  Box(r, x, y + 6, x + bar, y + 9, kText);
  Box(r, x, y, x + 2, y + 15, kText);
  Box(r, x + bar - 2, y, x + bar, y + 15, kText);
  w.Write(x, y + 18, Number(length >= 10 ? "%.0f mm" : "%.1f mm", length), 14, kText);
}

// The smallest of 1, 2 and 5 times a power of ten that is at least `value`.
double RoundUp(double value) {
  const double base = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (base * step >= value * (1 - 1e-9)) return base * step;
  }
  return 10 * base;
}

// The deviation scale from -span to +span micrometres; the bound marked at +-bound where it lies
// on the scale, else named under it.
void DrawDeviationLegend(Raster& r, Writer& w, int x, int y, int width, double span, double bound) {
  for (int i = 0; i < width; ++i) {
    const double d = span * (2.0 * i / (width - 1) - 1);
    Box(r, x + i, y, x + i + 1, y + 14, DeviationColour(d, span));
  }
  const auto at = [&](double d) { return x + static_cast<int>((d / span + 1) / 2 * (width - 1)); };
  for (double d : {-span, -span / 2, 0.0, span / 2, span}) {
    const int px = at(d);
    Box(r, px - 1, y + 14, px + 1, y + 20, kText);
    const std::string label = d == 0 ? "0" : Number("%+g", d * 1000);
    w.Write(px - w.Width(label, 13) / 2, y + 21, label, 13, kText);
  }
  std::string caption = "signed distance to the true surface in \u00b5m (inside \u2212, outside +); ";
  if (bound <= span) {
    for (double d : {-bound, bound}) Box(r, at(d) - 1, y - 3, at(d) + 1, y + 14, {20, 20, 20});
    caption += "marks: the RMS bound";
  } else {
    caption += "RMS bound " + Number("%.0f", bound * 1000) + " \u00b5m";
  }
  w.Write(x, y + 40, caption, 13, kDim);
}

// What the right panel colours: the depth along the view, or for a step the height along the
// true normal (its levels then differ whatever the view's tilt).
struct Depth {
  bool alongNormal = false;
  double low = 0, high = 0;
  std::vector<double> values;  // per point: larger is nearer the viewer or higher
};

Depth DepthOf(const Inspection& in, const View& v) {
  Depth d;
  d.alongNormal = in.object->kind() == SceneObject::Kind::kStep;
  for (size_t i = 0; i < in.points.size(); ++i) {
    const Vec3& p = in.points[i];
    const Vec3& o = in.object->point();
    const Vec3& n = in.object->normal();
    d.values.push_back(d.alongNormal
                           ? (p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2]
                           : -v.seen[i][2]);
  }
  const auto [low, high] = std::minmax_element(d.values.begin(), d.values.end());
  d.low = *low;
  d.high = std::max(*high, *low + 1e-6);
  return d;
}

void DrawDepthLegend(Raster& r, Writer& w, int x, int y, int width, const Depth& d) {
  for (int i = 0; i < width; ++i) {
    Box(r, x + i, y, x + i + 1, y + 14, DepthColour(1 - static_cast<double>(i) / (width - 1)));
  }
  const std::string range = Number("%.1f mm", d.high - d.low);
  w.Write(x, y + 21, d.alongNormal ? "high" : "near", 13, kText);
  const std::string far = d.alongNormal ? "low: " + range + " lower" : "far: " + range + " deeper";
  w.Write(x + width - w.Width(far, 13), y + 21, far, 13, kText);
  w.Write(x, y + 40,
          d.alongNormal ? "height along the true surface normal, shaded by the points' normals"
                        : "depth along the view, shaded by the points' normals",
          13, kDim);
}

std::string Title(const Inspection& in) {
  std::string name = in.sceneName;
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name + " scan against the scene's true " + in.sceneName;
}

std::string Verdict(const Accuracy& a) {
  std::string text = std::to_string(a.points) + " points";
  if (const Measure* rms = MeasureNamed(a, "rms distance to the true surface")) {
    text += "   RMS " + Number("%.1f", rms->value * 1000) + " \u00b5m (bound " +
            Number("%.0f", rms->bound * 1000) + " \u00b5m)";
  }
  if (const Measure* max = MeasureNamed(a, "largest distance to the true surface")) {
    text += "   largest " + Number("%.1f", max->value * 1000) + " \u00b5m (bound " +
            Number("%.0f", max->bound * 1000) + " \u00b5m)";
  }
  return text + "   fit: " + (a.Within() ? "pass" : "FAIL");
}

}  // namespace

bool WriteInspectionPicture(const Inspection& in, const std::string& path, std::string* reason) {
  if (in.points.empty() || !in.object || !in.accuracy || in.normals.size() != in.points.size()) {
    *reason = "no points to draw";
    return false;
  }
  const View v = Project(in);
  Raster r(3 * kMargin + 2 * v.width, kHeader + v.height + kFooter);
  Box(r, 0, 0, r.width(), r.height(), kBackground);
  const int left = kMargin, right = 2 * kMargin + v.width, top = kHeader;
  Box(r, left, top, left + v.width, top + v.height, kPanelGround);
  Box(r, right, top, right + v.width, top + v.height, kPanelGround);

  Writer w(r);
  w.Write(kMargin, 10, Title(in), 22, kText, true);
  w.Write(kMargin, 40, Verdict(*in.accuracy), 15, in.accuracy->Within() ? kText : Rgb{255, 120, 110});
  w.Write(kMargin, 62,
          "Seen along the scanner's view axis at the middle of the arm's path. Left: deviation from "
          "the true surface; right: the shape.",
          13, kDim);

  const Measure* rms = MeasureNamed(*in.accuracy, "rms distance to the true surface");
  const double bound = rms ? rms->bound : 0.02;  // mm
  // The scale spans three times the scan's RMS, rounded up, so that its deviations show.
  const double span = RoundUp(std::max(3 * (rms ? rms->value : bound), 0.0005));
  const Rigid toViewer = in.view.Inverse();
  const Vec3 light = [] {
    const double n = std::sqrt(0.3 * 0.3 + 0.4 * 0.4 + 1.0);
    return Vec3{0.3 / n, -0.4 / n, -1.0 / n};  // towards the viewer, from the upper left
  }();
  const auto shade = [&](size_t i) {
    const Vec3 n = toViewer.Turn(in.normals[i]);
    return 0.2 + 0.8 * std::max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
  };
  DrawPoints(r, v, left, top, [&](size_t i) {
    return DeviationColour(in.object->SurfaceDistance(in.points[i]), span);
  });
  const Depth depth = DepthOf(in, v);
  DrawPoints(r, v, right, top, [&](size_t i) {
    const Rgb c = DepthColour((depth.values[i] - depth.low) / (depth.high - depth.low));
    const double s = shade(i);
    return Rgb{c[0] * s, c[1] * s, c[2] * s};
  });

  const int legendTop = top + v.height + 12;
  const int legendWidth = std::min(v.width - 140, 360);
  DrawDeviationLegend(r, w, left, legendTop, legendWidth, span, bound);
  DrawDepthLegend(r, w, right, legendTop, legendWidth, depth);
  for (int panel : {left, right}) {
    DrawAxes(r, w, in.view, panel + v.width - 40, legendTop + 34);
  }
  DrawScaleBar(r, w, v.scale, right, legendTop + 62, v.width);
  const platform::gdi::ImageResult written = platform::gdi::WritePng(r, path);
  if (!written.ok) *reason = "cannot write " + path + ": " + written.reason;
  return written.ok;
}

}  // namespace scene
