/*
 * Lists the built-in window classes, tying each name to its procedure, class styles and extra
 * window bytes. The dialog class has its own extra size, while the controls share kControlExtra.
 */
#include "platform/ui/core/system_classes.h"

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialogs/dialog_state.h"

namespace platform::ui {

const std::vector<SystemClass>& SystemClasses() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<SystemClass> classes = {
      {u"#32770", &DialogClassProc, 0, DLGWINDOWEXTRA, 0x8002},
      {u"Button", &ButtonProc, CS_DBLCLKS, kControlExtra, 0},
      {u"Static", &StaticProc, 0, kControlExtra, 0},
      {u"Edit", &EditProc, CS_DBLCLKS, kControlExtra, 0},
      {u"ComboBox", &ComboBoxProc, CS_DBLCLKS, kControlExtra, 0},
      {TRACKBAR_CLASSW, &TrackbarProc, 0, kControlExtra, 0},
      {UPDOWN_CLASSW, &UpDownProc, 0, kControlExtra, 0},
      {PROGRESS_CLASSW, &ProgressProc, 0, kControlExtra, 0},
      {STATUSCLASSNAMEW, &StatusBarProc, 0, kControlExtra, 0},
      {TOOLTIPS_CLASSW, &TooltipProc, 0, kControlExtra, 0},
      {WC_LISTVIEWW, &ListViewProc, CS_DBLCLKS, kControlExtra, 0},
      {WC_TREEVIEWW, &TreeViewProc, CS_DBLCLKS, kControlExtra, 0},
  };
  return classes;
}

}  // namespace platform::ui

// Nothing to register here, because the common controls are already in the table above.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
void InitCommonControls() {}
