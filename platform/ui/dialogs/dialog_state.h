// What the window manager keeps for each dialog besides its window: the loop state of a modal
// one and its default button. Guarded by the manager's lock.
#pragma once

#include "platform/ui/core/manager.h"
#include "platform/ui/dialog.h"

namespace platform::ui {

struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  int defaultId = IDOK;
  HWND lastFocus = nullptr;
};

// Under the lock; null when `dialog` is no dialog.
DialogState* StateOf(HWND dialog);
void AddState(HWND dialog);
void RemoveState(HWND dialog);

// Pixels of dialog units at the current DPI.
int DluToPixelsX(int x);
int DluToPixelsY(int y);

// The class procedure of "#32770".
LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
