// Sensor information read while another thread re-initialises it: every read sees one whole
// table, the old one or the new one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/KeskDscanner/objects/ckeskdsensorinfo.h"

namespace {

// One thread rebuilds the table 2000 times while another reads keys and values from it, counting
// anything that fits neither record. The records alternate between having and lacking the factory
// entries, so a half-built table ends in an unexpected key.
SensorInfoRecord Record(std::uint32_t serial, bool withFactory) {
  SensorInfoRecord record;
  record.factory.SetSensorType("Kesk D50");
  record.factory.SetSerialNo(serial);
  if (!withFactory) record.factory.flags = 0;
  return record;
}

TEST(SensorInfoThreads, ReadersSeeWholeTables) {
  cKeskDSensorInfo info;
  info.Init(Record(1, true));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    // The deadline ends the reader even if done is not set in time, so join cannot wait on it
    // forever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until) {
      CComBSTR list;
      list.Attach(info.GetKeyList());
      const auto keys = list.View();
      const bool whole = keys.ends_with(u"img_max_height") ||
                         keys.ends_with(u"img_max_heightsensorTypeserialNo");
      if (!whole) ++torn;
      CComVariant value;
      // A missing serialNo is fine, as every second table lacks it; only a value of the wrong type
      // counts as torn.
      if (info.GetKeyValue(CComBSTR(u"serialNo"), &value) && value.vt != VT_UI4) ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) info.Init(Record(static_cast<std::uint32_t>(i), i % 2 == 0));
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
