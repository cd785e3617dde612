// Formatted debugger output: both forms format their arguments, a long text is cut at 2047
// characters, a null format writes nothing, and nothing is written while no debugger listens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/QuorinApi/root/outputdebugformat.h"

namespace {

// The variable is set or removed on each call, so no test depends on what an earlier one left
// behind. Pass nullptr to run with it unset.
std::string Written(void (*write)(), const char* listening = "1") {
  if (listening) {
    setenv("QUORIN_DEBUG_OUTPUT", listening, 1);
  } else {
    unsetenv("QUORIN_DEBUG_OUTPUT");
  }
  // The debugger output channel writes to standard error here, so capturing that stream shows what
  // was sent.
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

// The character type of the format picks the wide or narrow overload.
template <class C>
void Format(const C* format, ...) {
  va_list args;
  va_start(args, format);
  OutputDebugFormatV(format, args);
  va_end(args);
}

TEST(OutputDebugFormat, BothFormsFormatTheirArguments) {
  EXPECT_EQ(Written([] { Format(u"fit %d: %.3f \u00b5m\n", 3, 0.5); }), "fit 3: 0.500 \u00b5m\n");
  // The bytes C2 B5 are UTF-8 for U+00B5, so the output matches the wide form only if the format
  // was converted as UTF-8.
  EXPECT_EQ(Written([] { Format("fit %d: %.3f \xc2\xb5m\n", 4, 1.25); }),
            "fit 4: 1.250 \u00b5m\n");
}

TEST(OutputDebugFormat, LongTextIsCutAtTheBuffer) {
  const std::string written = Written([] {
    const std::u16string fill(3000, u'x');
    Format(u"%s|end", fill.c_str());
  });
  // The buffer has 2048 places and one goes to the terminator, which leaves 2047 of the 3000 x's
  // and nothing of "|end".
  EXPECT_EQ(written, std::string(2047, 'x'));
}

TEST(OutputDebugFormat, NothingIsWrittenWhileNoDebuggerListens) {
  for (const char* listening : {static_cast<const char*>(nullptr), "", "0"}) {
    EXPECT_EQ(Written([] { Format(u"fit %d\n", 3); }, listening), "")
        << (listening ? listening : "unset");
  }
}

TEST(OutputDebugFormat, NullFormatWritesNothing) {
  EXPECT_EQ(Written([] { Format(static_cast<LPCWSTR>(nullptr)); }), "");
  EXPECT_EQ(Written([] { Format(static_cast<LPCSTR>(nullptr)); }), "");
}

}  // namespace
