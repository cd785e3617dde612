// Sound, headless: nothing is heard; a recorder keeps what was played, for tests. PlaySound
// succeeds only for an existing RIFF/WAVE file; Beep waits its duration on the platform clock;
// the number of wave devices is a setting (1 by default).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/windef.h"

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_FILENAME = 0x00020000;

// A null sound stops what plays (TRUE). Only SND_FILENAME sounds exist: FALSE for any other.
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
inline BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags) { return PlaySoundA(sound, module, flags); }
inline BOOL PlaySound(LPCWSTR sound, HMODULE module, DWORD flags) { return PlaySoundW(sound, module, flags); }
BOOL Beep(DWORD frequency, DWORD duration);
UINT waveOutGetNumDevs();

namespace platform::ui {

struct SoundEvent {
  enum Kind { kPlayed, kRefused, kBeep } kind;
  std::string file;  // as given, UTF-8
  DWORD frequency;
  DWORD duration;    // ms
  ULONGLONG at;      // GetTickCount64 when it started
};

std::vector<SoundEvent> SoundLog();
void ClearSoundLog();
void SetWaveOutDeviceCount(UINT count);

}  // namespace platform::ui
