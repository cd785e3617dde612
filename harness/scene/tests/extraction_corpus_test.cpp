// Purpose: the stripes that both image interpolators make of a fixed corpus of frames (the
// three scenes over a sweep, the extraction benchmark's frames, frames with a reflection, two
// crossing lines, a run list, a mirrored readout, EALP values and a clipping polygon) stay the
// ones recorded in the table below, so that a faster extraction cannot change a result. Each
// stripe is named by its fingerprint; a mismatch prints the row to compare.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mscanstripepixel.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"
#include "harness/scene/scene_road.h"

namespace scene {
namespace {

// A stripe's fingerprint. The fields that are whole numbers are hashed (64-bit FNV-1a); each
// real field is summed twice, plainly and weighted by the point's position, so a change of a
// value or of the order shows. The real sums are compared to a relative 1e-12: the extraction's
// smoothing coefficients come from an SVD whose last bits depend on the BLAS kernel the machine
// picks, so its points agree across machines to rounding only.
constexpr int kRealFields = 5;  // x, y, intensity, quality, relative capture time

struct Fingerprint {
  int points = 0;
  std::uint64_t hash = 0;
  double sums[2 * kRealFields] = {};
};

struct Recorded {
  const char* name;
  Fingerprint print;
};

// Recorded with the extraction as it stood before it was made faster.
const Recorded kRecorded[] = {
#include "harness/scene/tests/extraction_corpus.inc"
};

class Hash {
 public:
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) m_value = (m_value ^ b) * 0x100000001B3ull;
  }
  std::uint64_t value() const { return m_value; }

 private:
  std::uint64_t m_value = 0xCBF29CE484222325ull;
};

Fingerprint FingerprintOf(const MScanStripePixel& stripe) {
  Hash h;
  long double sums[2 * kRealFields] = {};
  const MArray<MScanPixel>& pixels = stripe.GetPixels();
  for (int i = 0; i < pixels.GetSize(); ++i) {
    const MScanPixel& p = pixels[i];
    const double reals[kRealFields] = {p.GetCoordinate().x, p.GetCoordinate().y, p.GetIntensity(),
                                       p.GetQuality(), p.GetRelativeCaptureTime()};
    for (int f = 0; f < kRealFields; ++f) {
      sums[2 * f] += reals[f];
      sums[2 * f + 1] += static_cast<long double>(i + 1) * reals[f];
    }
    h.Add(p.GetEALP());
    h.Add(p.GetReflectivity());
    h.Add(p.GetBackgroundLevel());
    h.Add(p.GetInfo());
  }
  h.Add(stripe.GetEALP());
  h.Add(stripe.GetDLPC());
  Fingerprint print;
  print.points = pixels.GetSize();
  print.hash = h.value();
  for (int k = 0; k < 2 * kRealFields; ++k) print.sums[k] = static_cast<double>(sums[k]);
  return print;
}

struct CorpusFrame {
  std::string name;
  MScanImage image;
  bool clipped = false;
};

MScanImage SceneFrame(SceneImageSource& source, const Scene& s, std::uint32_t number, double t) {
  std::vector<std::uint8_t> block;
  MScanImage image;
  RenderScanImage(source, s, number, t, block, image);
  image.ImageNumber = static_cast<LONG>(number);
  return image;
}

std::vector<CorpusFrame> Corpus() {
  std::vector<CorpusFrame> corpus;
  for (const char* name : {"plane", "sphere", "step"}) {
    const auto s = std::make_shared<Scene>(*Scene::Named(name));
    SceneImageSource source(s);
    constexpr int kTimes = 6;
    for (int k = 0; k < kTimes; ++k) {
      const double t = s->duration() * k / (kTimes - 1);
      char label[64];
      std::snprintf(label, sizeof label, "%s-%d", name, k);
      corpus.push_back({label, SceneFrame(source, *s, static_cast<std::uint32_t>(k + 1), t)});
      corpus.push_back({std::string(label) + "-clipped", corpus.back().image, true});
    }
    // Runs of 17 rows around the line's true row in every column it crosses.
    const double t = s->duration() / 2;
    CorpusFrame chunked{std::string(name) + "-runs", SceneFrame(source, *s, 100, t)};
    chunked.image.IsChunked = true;
    for (const LinePoint& p : s->LaserLine(t)) {
      const int row = static_cast<int>(std::lround(p.row));
      chunked.image.Chunks.Add(MScanImageChunk{row - 8, row + 8, p.column});
    }
    corpus.push_back(chunked);
  }
  for (int i = 0; i < 4; ++i) corpus.push_back({"benchmark-" + std::to_string(i), laserimage::BenchmarkFrame(i)});

  laserimage::Frame f;
  f.columns = 640;
  f.rows = 512;
  f.background = 14;
  f.noise = 4.0;
  f.seed = 5;
  laserimage::Line line;
  line.row0 = 200;
  line.slope = 0.1;
  line.peak = 190;
  f.lines = {line};
  laserimage::Line reflection = line;  // a weaker copy 25 rows below, over part of the width
  reflection.row0 = 225;
  reflection.peak = 90;
  reflection.sigma = 2.5;
  reflection.firstColumn = 100;
  reflection.endColumn = 420;
  f.lines.push_back(reflection);
  corpus.push_back({"reflection", laserimage::Render(f)});

  laserimage::Line crossing = line;  // crosses the line near column 300
  crossing.row0 = 380;
  crossing.slope = -0.5;
  crossing.peak = 150;
  f.lines = {line, crossing};
  corpus.push_back({"crossing", laserimage::Render(f)});

  laserimage::Line broken = line;  // gaps, a saturated stretch and a wide line
  broken.firstColumn = 40;
  broken.endColumn = 250;
  laserimage::Line bright = line;
  bright.peak = 400;
  bright.sigma = 3.0;
  bright.firstColumn = 260;
  bright.endColumn = 600;
  f.lines = {broken, bright};
  corpus.push_back({"gaps-saturated", laserimage::Render(f)});

  f.lines = {line, reflection};
  f.mirrored = true;
  corpus.push_back({"mirrored", laserimage::Render(f)});

  CorpusFrame ealp{"ealp", laserimage::BenchmarkFrame(1)};
  ealp.image.HasEALP = true;
  ealp.image.DynamicSettings.SetDLPC(true);
  ealp.image.DynamicSettings.SetRSW(3);
  for (int c = 0; c < ealp.image.EALPValues.GetSize(); ++c) ealp.image.EALPValues[c] = 40 + c % 200;
  corpus.push_back(ealp);
  return corpus;
}

struct Result {
  std::string name;
  Fingerprint print;
};

// wholeSensor: frames without clipping get a polygon beyond the sensor, which clips nothing,
// as an interpolator keeps the polygon of an earlier frame.
std::vector<Result> Extract(const std::function<MImageInterpolator&()>& make, const char* path,
                        bool wholeSensor = false) {
  std::vector<Result> rows;
  for (CorpusFrame& frame : Corpus()) {
    MImageInterpolator& ip = make();
    if (frame.clipped) {
      ip.SetFieldOfViewPolygon(MPoint2D(0, 1100), MPoint2D(1023, 1150), MPoint2D(0, 150),
                               MPoint2D(1023, 100));
    } else if (wholeSensor) {
      ip.SetFieldOfViewPolygon(MPoint2D(0, 1e6), MPoint2D(1e6, 1e6), MPoint2D(0, -1e6),
                               MPoint2D(1e6, -1e6));
    }
    MScanStripePixel output;
    ip.SetScanImage(&frame.image);
    ip.SetOutput(&output);
    EXPECT_TRUE(ip.Execute()) << frame.name;
    rows.push_back({std::string(path) + "/" + frame.name, FingerprintOf(output)});
  }
  return rows;
}

std::string RowOf(const Result& row) {
  std::string line = "{\"" + row.name + "\", {" + std::to_string(row.print.points) + ", ";
  char text[40];
  std::snprintf(text, sizeof text, "0x%016" PRIX64 "ull, {", row.print.hash);
  line += text;
  for (int k = 0; k < 2 * kRealFields; ++k) {
    std::snprintf(text, sizeof text, "%s%.17g", k ? ", " : "", row.print.sums[k]);
    line += text;
  }
  return line + "}}},";
}

bool SameSum(double recorded, double sum) {
  return std::fabs(recorded - sum) <= 1e-12 * std::fabs(recorded) + 1e-12;
}

void Compare(const std::vector<Result>& rows) {
  for (const Result& row : rows) {
    const Recorded* recorded = nullptr;
    for (const Recorded& r : kRecorded) {
      if (row.name == r.name) recorded = &r;
    }
    const std::string line = RowOf(row);
    if (recorded == nullptr) {
      ADD_FAILURE() << "not recorded: " << line;
      continue;
    }
    EXPECT_EQ(recorded->print.points, row.print.points) << line;
    EXPECT_EQ(recorded->print.hash, row.print.hash) << line;
    for (int k = 0; k < 2 * kRealFields; ++k) {
      EXPECT_PRED2(SameSum, recorded->print.sums[k], row.print.sums[k]) << "sum " << k << ": " << line;
    }
  }
}

TEST(ExtractionCorpus, ColumnBasedStripesAreUnchanged) {
  const MInterpolatorSettings settings = GetDefaultProcessingSettings().GetInterpolatorSettings();
  std::unique_ptr<MColumnInterpolatorWeighedAverage> wa;
  std::unique_ptr<MImageInterpolatorColumnBased> ip;
  Compare(Extract(
      [&]() -> MImageInterpolator& {
        wa = std::make_unique<MColumnInterpolatorWeighedAverage>();
        wa->SetRowMargin(0);
        ip = std::make_unique<MImageInterpolatorColumnBased>();
        ip->SetColumnInterpolator(wa.get());
        wa->SetOwner(ip.get());
        ip->SetSettings(settings);
        return *ip;
      },
      "column"));
}

TEST(ExtractionCorpus, ImageBasedStripesAreUnchanged) {
  const MInterpolatorSettings settings = GetDefaultProcessingSettings().GetInterpolatorSettings();
  std::unique_ptr<MImageInterpolatorImageBased> ip;
  Compare(Extract(
      [&]() -> MImageInterpolator& {
        ip = std::make_unique<MImageInterpolatorImageBased>();
        ip->SetSettings(settings);
        return *ip;
      },
      "image"));
}

// One interpolator through the whole corpus, as the conversion thread keeps its own.
TEST(ExtractionCorpus, ReusedInterpolatorGivesTheSameStripes) {
  const MInterpolatorSettings settings = GetDefaultProcessingSettings().GetInterpolatorSettings();
  MImageInterpolatorImageBased image;
  image.SetSettings(settings);
  Compare(Extract([&]() -> MImageInterpolator& { return image; }, "image", true));
}

}  // namespace
}  // namespace scene
