// Message boxes: answered by the responder, else by the person on the display, else by their
// default button.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/ui/dialogs/dialog_state.h"
#include "platform/ui/display.h"
#include "platform/ui/render.h"

namespace platform::ui {

void EnterModal();
void LeaveModal();

namespace {

std::atomic<MessageBoxResponder> g_responder{nullptr};

struct BoxButton {
  int id;
  const char16_t* text;
};

// The buttons of each kind of box, left to right.
std::vector<BoxButton> ButtonsOf(UINT type) {
  // The order must match the rows in DefaultButton, since MB_DEFMASK picks a button by position in
  // both. An unknown kind gets a lone OK.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"Yes"}, {IDNO, u"No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
  }
}

int DefaultButton(UINT type) {
  // Rows are indexed by the MB_TYPEMASK value, from MB_OK as 0 to MB_RETRYCANCEL as 5; zeros mark
  // places without a button.
  static const int buttons[][3] = {
      {IDOK, 0, 0},        {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},    {IDRETRY, IDCANCEL, 0},
  };
  const UINT kind = type & MB_TYPEMASK;
  const int* row = buttons[kind < 6 ? kind : 0];
  const UINT which = (type & MB_DEFMASK) >> 8;
  // MB_YESNO with MB_DEFBUTTON2 reads row 4, place 1, and gives IDNO. MB_OK with MB_DEFBUTTON3
  // finds a zero and falls back to IDOK.
  return which < 3 && row[which] ? row[which] : row[0];
}

// The box's buttons end it with their id; Escape and the close box end it as Cancel does,
// and as OK does in a box that has only OK, and do nothing in the others.
INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return FALSE;
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  int id = LOWORD(wParam);
  // Escape in IsDialogMessageW and WM_CLOSE in DefDlgProcW send IDCANCEL even when the box has no
  // such button, so its meaning is settled here. In a Yes/No box the id becomes 0 and the box
  // stays open.
  if (id == IDCANCEL && !GetDlgItem(box, IDCANCEL)) id = GetDlgItem(box, IDOK) ? IDOK : 0;
  if (id) EndDialog(box, id);
  return TRUE;
}

// The box as a modal window on the display: the text above a row of buttons, centred on the
// screen, the default button focused.
int ShowBoxWindow(const MessageBoxRequest& request) {
  // At 96 DPI these come to a margin of 11, a gap of 6 and buttons of 75 by 23 pixels.
  const int margin = DluToPixelsX(7), gap = DluToPixelsX(4);
  const int buttonWidth = DluToPixelsX(50), buttonHeight = DluToPixelsY(14);
  const std::vector<BoxButton> buttons = ButtonsOf(request.type);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Owned by the owner's top-level window, which the box disables while it shows.
  HWND owner = request.owner && (GetWindowLongW(request.owner, GWL_STYLE) & WS_CHILD)
                   ? GetAncestor(request.owner, GA_ROOT)
                   : request.owner;
  // The size is a placeholder: measuring the text needs the window's device context, so the real
  // size is set further down.
  HWND box = CreateWindowExW(0, WC_DIALOG, request.caption.c_str(), style, 0, 0, 100, 100, owner, nullptr,
                             nullptr, nullptr);
  if (!box) return 0;
  // Messages sent during creation found no dialog procedure and got the default handling; BoxProc
  // takes part from here on.
  SetWindowLongPtrW(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&BoxProc));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The text's size in the box's font, lines broken at a third of the screen's width.
  RECT text{0, 0, kScreenWidth / 3, 0};
  HDC dc = GetDC(box);
  // The font must be selected before measuring, and the old one put back before the context is
  // released.
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextW(dc, request.text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  const int count = static_cast<int>(buttons.size());
  // Three buttons at 96 DPI take 3 * 75 + 2 * 6 = 237 pixels; with narrower text the client area
  // is 237 + 22 = 259 wide.
  const int row = count * buttonWidth + (count - 1) * gap;
  const int width = std::max<int>(text.right, row) + 2 * margin;
  // One margin above the text, two between text and buttons, one below. Text 13 pixels high gives
  // 11 + 13 + 22 + 23 + 11 = 80 at 96 DPI.
  const int height = margin + text.bottom + 2 * margin + buttonHeight + margin;
  // SS_NOPREFIX matches the DT_NOPREFIX used in measuring, so an ampersand is shown as itself and
  // the measured size fits.
  HWND label = CreateWindowExW(0, u"Static", request.text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, margin,
                               margin, text.right, text.bottom, box, nullptr, nullptr, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const UINT which = (request.type & MB_DEFMASK) >> 8;
  // A position past the last button falls back to the first, as in DefaultButton.
  const int defaultId = buttons[which < buttons.size() ? which : 0].id;
  HWND focus = nullptr;
  for (int k = 0; k < count; ++k) {
    const bool isDefault = buttons[k].id == defaultId;
    // The id travels in the menu argument, as for any child window. In the 259-pixel example the
    // buttons start at x = 11, 92 and 173.
    HWND button = CreateWindowExW(0, u"Button", buttons[k].text,
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                  (width - row) / 2 + k * (buttonWidth + gap), height - margin - buttonHeight,
                                  buttonWidth, buttonHeight, box,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[k].id)), nullptr, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (isDefault) focus = button;
  }
  // IsDialogMessageW asks for this id when Enter is pressed while the focus is not on a push
  // button.
  SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  RECT frame{0, 0, width, height};
  // Width and height so far are the client area; this adds the caption and borders before centring
  // above the task bar.
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  SetWindowPos(box, nullptr, (kScreenWidth - outerWidth) / 2, (kScreenHeight - kTaskBarHeight - outerHeight) / 2,
               outerWidth, outerHeight, SWP_NOZORDER);
  SetFocus(focus);
  const INT_PTR answer = RunModalLoop(box, owner, [box](MSG& msg) { return IsDialogMessageW(box, &msg) != FALSE; });
  // Button ids are positive, so anything else means the loop ended without a choice.
  return answer > 0 ? static_cast<int>(answer) : DefaultButton(request.type);
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { g_responder.store(responder); }

int ShowMessageBox(const MessageBoxRequest& request) {
  // Read once, so a responder replaced during the call does not change who answers this box.
  MessageBoxResponder responder = g_responder.load();
  if (!responder) {
    if (DisplayPresent()) return ShowBoxWindow(request);
    std::fprintf(stderr, "MessageBox \"%s\": %s\n", Narrow(request.caption).c_str(), Narrow(request.text).c_str());
    return DefaultButton(request.type);
  }
  // An owner that was already disabled, perhaps by another modal window, must stay so afterwards.
  const bool ownerWasEnabled = request.owner && IsWindowEnabled(request.owner);
  if (ownerWasEnabled) EnableWindow(request.owner, FALSE);
  EnterModal();
  int answer = 0;
  // Zero means "no answer yet": one message is handled and the responder is asked again.
  // GetMessageW blocks, so it is not asked again until a message arrives.
  while ((answer = responder(request)) == 0) {
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      // GetMessageW has taken WM_QUIT off the queue, so it is posted again with its exit code for
      // the outer loop to end too.
      if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
      answer = DefaultButton(request.type);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  LeaveModal();
  if (ownerWasEnabled) EnableWindow(request.owner, TRUE);
  return answer;
}

}  // namespace platform::ui

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // A null caption takes the default one, while an empty caption stays empty.
  return platform::ui::ShowMessageBox(
      {owner, text ? text : u"", caption ? caption : kDefaultMessageBoxCaption, type});
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return platform::ui::ShowMessageBox({owner, platform::ui::Widen(text ? text : ""),
                                       caption ? platform::ui::Widen(caption) : kDefaultMessageBoxCaption, type});
}
