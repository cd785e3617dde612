// Critical sections: recursive locks that live in the caller's memory. The owning thread may
// enter again and must leave as often as it entered.
#pragma once

#include <pthread.h>

#include "platform/types/wintypes.h"

struct CRITICAL_SECTION {
  CRITICAL_SECTION() = default;
  CRITICAL_SECTION(const CRITICAL_SECTION&) = delete;
  CRITICAL_SECTION& operator=(const CRITICAL_SECTION&) = delete;

  pthread_mutex_t lock;  // valid between Initialize... and DeleteCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* section);
// The spin count is accepted and ignored; always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spin_count);
void EnterCriticalSection(CRITICAL_SECTION* section);
// TRUE when the section is now held by the caller (also when it already was).
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
