/*
 * Keeps a log of sound requests instead of making any sound. Both PlaySound forms bring the name
 * to UTF-8 and share Play, which accepts or refuses it by the file's header; Beep logs its tone
 * and then waits as long as the tone would last. The log is shared by all threads under one lock,
 * while the device count is a separate atomic.
 */
#include "platform/ui/sound.h"

#include <atomic>
#include <fstream>
#include <mutex>

#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/time/clock.h"

namespace platform::ui {
namespace {

std::mutex g_soundLock;
// Hold g_soundLock while using the returned reference.
std::vector<SoundEvent>& Log() {
  static auto* const log = new std::vector<SoundEvent>;  // outlives every static destructor
  return *log;
}
std::atomic<UINT> g_devices{1};

void Record(SoundEvent event) {
  std::lock_guard lock(g_soundLock);
  Log().push_back(std::move(event));
}

// Bytes 4 to 7, between the two tags, are not looked at. A missing file or one under 12 bytes
// fails the read and so is no wave.
bool IsWave(const std::string& file) {
  std::ifstream in(platform::MapPath(file), std::ios::binary);
  char header[12] = {};
  return in.read(header, sizeof header) && std::string_view(header, 4) == "RIFF" &&
         std::string_view(header + 8, 4) == "WAVE";
}

// A refused request is logged too, but a stop leaves no entry. Without SND_FILENAME the file is
// not opened.
BOOL Play(const std::string* file, DWORD flags) {
  if (!file) return TRUE;  // stops the sound
  const bool ok = (flags & SND_FILENAME) && IsWave(*file);
  Record({ok ? SoundEvent::kPlayed : SoundEvent::kRefused, *file, 0, 0, GetTickCount64()});
  return ok ? TRUE : FALSE;
}

}  // namespace

std::vector<SoundEvent> SoundLog() {
  std::lock_guard lock(g_soundLock);
  return Log();
}

void ClearSoundLog() {
  std::lock_guard lock(g_soundLock);
  Log().clear();
}

void SetWaveOutDeviceCount(UINT count) { g_devices.store(count); }

}  // namespace platform::ui

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
  if (!sound) return platform::ui::Play(nullptr, flags);
  const std::string file(sound);
  return platform::ui::Play(&file, flags);
}

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  if (!sound) return platform::ui::Play(nullptr, flags);
  const std::string file = platform::Utf16ToUtf8(sound);
  return platform::ui::Play(&file, flags);
}

BOOL Beep(DWORD frequency, DWORD duration) {
  if (frequency < 37 || frequency > 32767) return FALSE;
  // Logged before the wait and with the lock released again, so other threads can read the entry
  // while this one sleeps.
  platform::ui::Record({platform::ui::SoundEvent::kBeep, "", frequency, duration, GetTickCount64()});
  Sleep(duration);
  return TRUE;
}

UINT waveOutGetNumDevs() { return platform::ui::g_devices.load(); }
