// Every control keeps the stock Caption and Text properties the host writes.
#include <gtest/gtest.h>

#include <string>

#include "framework/controls/testing/controlhost.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/olectl/olectl.h"

namespace {

// Each control gets a host of its own, so nothing carries over from one ProgID to the next. A BSTR
// variant goes in through each stock dispid and another comes back, and type and text are
// compared.
TEST(StockProperties, CaptionAndTextReadBackAsWritten) {
  for (const char16_t* progId : {u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"KeskDScannerCtrls.RoiSettingsCtrl.1",
                                 u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", u"KeskDScannerCtrls.DiagnosticsCtrl.1"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(progId));
    controls_test::ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 420, 320);
    ASSERT_EQ(host.Create(progId, {0, 0, 400, 300}), S_OK);
    for (const auto& [dispid, text] : {std::pair{DISPID_CAPTION, u"Laser"}, {DISPID_TEXT, u"Field of View"}}) {
      VARIANT written = controls_test::Text(text);
      ASSERT_EQ(host.Put(dispid, written), S_OK) << dispid;
      // The written string is freed before the read, so the text compared below cannot come from
      // the test's own variant.
      VariantClear(&written);
      VARIANT read;
      VariantInit(&read);
      ASSERT_EQ(host.Get(dispid, &read), S_OK) << dispid;
      // The type is asserted first, because bstrVal means nothing for another vt.
      ASSERT_EQ(read.vt, VT_BSTR);
      EXPECT_EQ(std::u16string(read.bstrVal), text);
      VariantClear(&read);
    }
  }
}

}  // namespace
