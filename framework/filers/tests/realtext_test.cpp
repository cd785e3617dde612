// Reals written as text by the tagged XML, tagged ASCII and registry writers read back as the
// same value at the edges of the double range, where the plain precision would round past the
// largest double; everywhere else the text keeps its precision.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mrealtext.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

using testtext::T;

// The double below the largest, whose 16-digit text rounds up past the largest too, and one
// whose text stays finite.
const double kRoundsUp = std::nextafter(DBL_MAX, 0.0);
constexpr double kStaysFinite = 1.797693134862315e308;

const double kValues[] = {DBL_MAX, -DBL_MAX, kRoundsUp, kStaysFinite, 1.5, -0.0};

TEST(RealText, DigitsGrowOnlyNearTheLargestDouble) {
  EXPECT_EQ(MRealTextDigits(DBL_MAX, 15), 16);
  EXPECT_EQ(MRealTextDigits(-DBL_MAX, 14), 16);
  EXPECT_EQ(MRealTextDigits(kStaysFinite, 15), 15);
  EXPECT_EQ(MRealTextDigits(1.5, 15), 15);
  EXPECT_EQ(MRealTextDigits(FLT_MAX, 8), 8);
}

TEST(RealText, TaggedXmlReadsBackTheLargestDoubles) {
  MOutFilerTaggedXml w(T("MFilerTaggedXml"));
  for (double v : kValues) ASSERT_TRUE(w.WriteDouble(T("D"), v));
  MString text;
  ASSERT_TRUE(w.GetDocument(&text));
  EXPECT_NE(testtext::Utf8(text).find("<D type=\"float\">1.500000000000000e+000</D>"),
            std::string::npos);
  MInFilerTaggedXml r(text, T("MFilerTaggedXml"));
  for (double v : kValues) {
    double d = 0;
    ASSERT_TRUE(r.ReadDouble(T("D"), &d, 0));
    EXPECT_EQ(d, v);
  }
}

TEST(RealText, TaggedAsciiReadsBackTheLargestDoubles) {
  const MString path = T(std::string(std::getenv("QUORIN_ROOT")) + "/reals.cfg");
  {
    IOutFilerTaggedAscii w(path);
    for (double v : kValues) ASSERT_TRUE(w.WriteDouble(T("D"), v));
  }
  IInFilerTaggedAsciiSeq r(path);
  for (double v : kValues) {
    double d = 0;
    ASSERT_TRUE(r.ReadDouble(T("D"), &d, 0));
    EXPECT_EQ(d, v);
  }
}

TEST(RealText, RegistryReadsBackTheLargestDoubles) {
  IOutFilerTaggedRegistry w(T("RealText"));
  IInFilerTaggedRegistry r(T("RealText"));
  for (double v : {DBL_MAX, -DBL_MAX, kRoundsUp}) {
    ASSERT_TRUE(w.WriteDouble(T("D"), v));
    double d = 0;
    ASSERT_TRUE(r.ReadDouble(T("D"), &d, 0));
    EXPECT_EQ(d, v);
  }
  MString text;
  ASSERT_TRUE(w.WriteDouble(T("D"), 0.5));
  ASSERT_TRUE(r.ReadString(T("D"), &text, MString()));
  EXPECT_EQ(testtext::Utf8(text), "5.00000000000000e-001");
}

}  // namespace
