// The protocol's decimal integers: the echo reply's version and the client identity's numbers
// are read from the sign and digits their text starts with, a leading blank reading as none.
#include <string>

#include <gtest/gtest.h>

#include "localisers/QuorinOcmmDriver/orbis/kdoubleconnectionconnector.h"

namespace {

struct DecimalCase {
  const char* text;
  int value;
};

TEST(LeadingDecimal, ReadsTheSignAndDigitsTheTextStartsWith) {
  const DecimalCase cases[] = {
      {"2", 2},        {"153", 153},  {"-4", -4},       {"+7", 7},  {"12abc", 12},
      {"3 ", 3},       {"", 0},       {"x1", 0},        {"-", 0},   {" 2", 0},
      {"\t9", 0},      {"2.0", 2},    {"2147483647", 2147483647},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(KDoubleConnectionConnector::LeadingDecimal(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(LeadingDecimal, AnEchoReplyVersionWithALeadingBlankIsNoVersion) {
  EXPECT_EQ(KDoubleConnectionConnector::ReadEchoReplyVersion("<R><Version>2</Version></R>"), 2);
  EXPECT_EQ(KDoubleConnectionConnector::ReadEchoReplyVersion("<R><Version> 2</Version></R>"), 0);
  EXPECT_EQ(KDoubleConnectionConnector::ReadEchoReplyVersion(""), 1);
}

}  // namespace
