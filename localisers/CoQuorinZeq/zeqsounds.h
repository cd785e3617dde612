// The wizard's sounds: wave files from the sounds folder through the sound card, or beeps of
// the system speaker when there is none (or a file failed to play once). Process-wide; each
// wizard configures them as it is built.
#pragma once

#include "framework/core/mstring.h"

enum class WizardSound { kEndStop, kDirectionFinished, kCaptureFailed, kCaptureOk };

// Without a folder (empty) the sounds are off.
void ConfigureWizardSounds(const MString& soundsFolder, bool useSoundCard, bool disabled);
void PlayWizardSound(WizardSound sound);
