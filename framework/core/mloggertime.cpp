/*
 * Each function takes its own snapshot of the local clock and formats from that, so two calls can
 * fall on different seconds or days.
 */
#include "framework/core/mloggertime.h"

#include "platform/time/system_time.h"

MString LogTimeText() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  MString text;
  text.Format(_T("%.2d-%.2d-%.4d at %.2d:%.2d:%.2d"), now.wDay, now.wMonth, now.wYear, now.wHour,
              now.wMinute, now.wSecond);
  return text;
}

MString LogDatePrefix() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  MString text;
  text.Format(_T("%04d%02d%02d_"), now.wYear, now.wMonth, now.wDay);
  return text;
}
