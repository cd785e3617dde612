// The keyboard: each thread's key state, kept in step with the keyboard messages it retrieves,
// and the characters keys type through the keyboard layout.
#include <atomic>

#include "platform/ui/controls.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/messages.h"

namespace platform::ui {
namespace {

constexpr SHORT kDown = static_cast<SHORT>(0x8000);
constexpr SHORT kToggled = 0x0001;
constexpr LPARAM kExtended = 1 << 24;  // a key message's flag: the right Alt or Control

thread_local SHORT t_keys[256] = {};
std::atomic<KeyboardLayout> g_layout{nullptr};

bool Down(WPARAM key) { return key < 256 && (t_keys[key] & kDown) != 0; }

void Set(WPARAM key, bool down) {
  if (key < 256) t_keys[key] = static_cast<SHORT>((t_keys[key] & kToggled) | (down ? kDown : 0));
}

// The characters of a US keyboard, for keys that come without a scan code (the test driver's).
char16_t UsCharacter(WPARAM key, bool shift, bool capsLock) {
  if (key >= 'A' && key <= 'Z') return static_cast<char16_t>(shift != capsLock ? key : key - 'A' + 'a');
  if (key >= '0' && key <= '9') return shift ? u")!@#$%^&*("[key - '0'] : static_cast<char16_t>(key);
  struct Mark {
    WPARAM key;
    char16_t plain, shifted;
  };
  static constexpr Mark marks[] = {
      {VK_SPACE, u' ', u' '},     {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'},
      {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'},
      {VK_OEM_2, u'/', u'?'},     {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},
      {VK_OEM_5, u'\\', u'|'},    {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},
  };
  for (const Mark& m : marks) {
    if (m.key == key) return shift ? m.shifted : m.plain;
  }
  return 0;
}

// The character WM_KEYDOWN of `key` types with the thread's key state, or 0.
char16_t CharacterOf(WPARAM key, LPARAM flags) {
  if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) return static_cast<char16_t>(key);
  const bool altGr = Down(VK_RMENU) || (Down(VK_CONTROL) && Down(VK_MENU));
  if (Down(VK_CONTROL) && !altGr) {
    return key >= 'A' && key <= 'Z' ? static_cast<char16_t>(key - 'A' + 1) : 0;  // Ctrl+A is 1
  }
  if (Down(VK_MENU) && !altGr) return 0;  // a menu key, no character
  const bool shift = Down(VK_SHIFT), capsLock = (t_keys[VK_CAPITAL] & kToggled) != 0;
  const auto scanCode = static_cast<UINT>((flags >> 16) & 0xFF);
  const KeyboardLayout layout = g_layout.load();
  return scanCode && layout ? layout(scanCode, shift, capsLock, altGr) : UsCharacter(key, shift, capsLock);
}

}  // namespace

void SetKeyDown(int key, bool down) {
  if (key >= 0) Set(static_cast<WPARAM>(key), down);
}

void SetKeyboardLayout(KeyboardLayout layout) { g_layout.store(layout); }

void TakeKeyboardInput(const ThreadQueue& queue, MSG* msg, bool removed) {
  const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  if (!down && msg->message != WM_KEYUP && msg->message != WM_SYSKEYUP) return;
  if (!msg->hwnd) msg->hwnd = queue.focus ? queue.focus : queue.active;
  if (!removed) return;
  const WPARAM key = msg->wParam & 0xFF;
  if (key == VK_CAPITAL && down && !Down(key)) t_keys[key] ^= kToggled;  // the press, not its repeats
  Set(key, down);
  if (key == VK_MENU) Set((msg->lParam & kExtended) ? VK_RMENU : VK_LMENU, down);
}

}  // namespace platform::ui

SHORT GetKeyState(int key) { return key >= 0 && key < 256 ? platform::ui::t_keys[key] : 0; }
SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  const char16_t c = platform::ui::CharacterOf(msg->wParam, msg->lParam);
  if (!c) return FALSE;
  return PostMessageW(msg->hwnd, WM_CHAR, c, msg->lParam);
}
