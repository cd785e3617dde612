// The arm model of a serial number: its code, the string id of its display name and the lowest
// run-code version the driver accepts of it.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinCimcoreDriver/mcimcoredriver.h"

namespace {

using testtext::T;
using testtext::Utf8;

TEST(CimcoreArmModels, TheSerialNumberNamesTheModel) {
  const struct {
    const char* serial;
    const char* code;
    UINT displayNameId;
    ULONG minimumRunCode;
  } cases[] = {
      {"5000sc01", "Infinite (7)", 1001, 85},  {"5000xx01", "Infinite (6)", 1002, 85},
      {"5100scn1", "Arvo II (7)", 1005, 6},    {"5100scx1", "Infinite 2.0 (7)", 1003, 6},
      {"5100n001", "Arvo II (6)", 1006, 6},    {"5100x001", "Infinite 2.0 (6)", 1004, 6},
      {"5200sc01", "", 1007, 0},               {"50", "Infinite (6)", 1002, 85},
      {"", "", 1007, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const MCimcoreArmModel model = CimcoreArmModel(T(c.serial));
    EXPECT_EQ(Utf8(MString(model.code)), c.code);
    EXPECT_EQ(model.displayNameId, c.displayNameId);
    EXPECT_EQ(model.minimumRunCode, c.minimumRunCode);
  }
}

}  // namespace
