/*
 * Signals a wizard event either by starting a wave file or by sounding a row of beeps in the
 * calling thread. One process-wide state behind a mutex holds the folder and the choice of output:
 * ConfigureWizardSounds replaces it, PlayWizardSound reads it, and a wave that fails to start
 * switches it to beeps until the next configuration.
 */
#include "localisers/CoQuorinZeq/zeqsounds.h"

#include <mutex>

#include "platform/time/clock.h"
#include "platform/ui/sound.h"

namespace {

struct Beeps {
  DWORD frequency, duration;
};

struct SoundFile {
  const TCHAR* file;
  Beeps beeps[10];  // ends at a zero frequency or duration
};

// The WizardSound value is the index, so the rows must stay in the order of its enumerators.
// Unlisted beeps are zero, which ends a row early.
const SoundFile kSounds[] = {
    {_T("EndStop.wav"), {{1500, 80}}},
    {_T("AlignmentPlaneFinish.wav"),
     {{440, 25}, {880, 25}, {1320, 25}, {1760, 25}, {2200, 25}, {2640, 25}, {3080, 25}, {3520, 25}, {440, 100}}},
    {_T("CaptureFailed.wav"), {{530, 100}}},
    {_T("CaptureOK.wav"), {{960, 100}}},
};

struct SoundState {
  std::mutex lock;
  bool disabled = false;
  bool useSoundCard = true;
  MString folder;
};

SoundState& State() {
  static SoundState state;
  return state;
}

}  // namespace

void ConfigureWizardSounds(const MString& soundsFolder, bool useSoundCard, bool disabled) {
  SoundState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.folder = soundsFolder;
  s.useSoundCard = useSoundCard;
  // An empty folder turns the beeps off as well, not just the wave files.
  s.disabled = disabled || soundsFolder.IsEmpty();
}

void PlayWizardSound(WizardSound sound) {
  SoundState& s = State();
  const SoundFile& entry = kSounds[static_cast<int>(sound)];
  MString path;
  {
    // The lock covers only the reading of the state; a row of beeps, 300 ms for the second entry
    // (8 x 25 + 100), then delays no other thread's call.
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.disabled) return;
    if (s.useSoundCard) path = s.folder + entry.file;
  }
  if (!path.IsEmpty()) {
    if (!PlaySound(static_cast<const TCHAR*>(path), nullptr, SND_FILENAME | SND_ASYNC)) {
      std::lock_guard<std::mutex> hold(s.lock);
      s.useSoundCard = false;  // later sounds beep; this one stays silent
    }
    return;
  }
  for (const Beeps& beep : entry.beeps) {
    if (beep.frequency == 0 || beep.duration == 0) break;
    if (beep.frequency == static_cast<DWORD>(-1)) {
      Sleep(beep.duration);
    } else {
      Beep(beep.frequency, beep.duration);
    }
  }
}
