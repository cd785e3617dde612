// Message boxes, answered by the responder.
#include <atomic>
#include <cstdio>

#include "platform/ui/dialogs/dialog_state.h"

namespace platform::ui {

void EnterModal();
void LeaveModal();

namespace {

std::atomic<MessageBoxResponder> g_responder{nullptr};

int DefaultButton(UINT type) {
  static const int buttons[][3] = {
      {IDOK, 0, 0},        {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},    {IDRETRY, IDCANCEL, 0},
  };
  const UINT kind = type & MB_TYPEMASK;
  const int* row = buttons[kind < 6 ? kind : 0];
  const UINT which = (type & MB_DEFMASK) >> 8;
  return which < 3 && row[which] ? row[which] : row[0];
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { g_responder.store(responder); }

int ShowMessageBox(const MessageBoxRequest& request) {
  MessageBoxResponder responder = g_responder.load();
  if (!responder) {
    std::fprintf(stderr, "MessageBox \"%s\": %s\n", Narrow(request.caption).c_str(), Narrow(request.text).c_str());
    return DefaultButton(request.type);
  }
  const bool ownerWasEnabled = request.owner && IsWindowEnabled(request.owner);
  if (ownerWasEnabled) EnableWindow(request.owner, FALSE);
  EnterModal();
  int answer = 0;
  while ((answer = responder(request)) == 0) {
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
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
  return platform::ui::ShowMessageBox(
      {owner, text ? text : u"", caption ? caption : kDefaultMessageBoxCaption, type});
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return platform::ui::ShowMessageBox({owner, platform::ui::Widen(text ? text : ""),
                                       caption ? platform::ui::Widen(caption) : kDefaultMessageBoxCaption, type});
}
