// cSkyControl: a picture control over an existing static control. It paints a background
// picture centred in its client area with pictures and texts (items, found by id) on it, through
// an off-screen bitmap of the background's size.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "platform/ui/gdiplus/gdiplus.h"
#include "platform/ui/mfc/afxwnd.h"

struct stSkyItem {
  int id = -1;
  Gdiplus::Image* image = nullptr;
  bool sharedImage = false;
  std::u16string text;  // at most 256 characters; empty for a picture item
  Gdiplus::ARGB textColor = 0;
  Gdiplus::ARGB outlineColor = 0;
  bool outlined = false;
  Gdiplus::Font* font = nullptr;
  bool sharedFont = false;
  bool visible = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  stSkyItem() = default;
  stSkyItem(const stSkyItem&) = delete;
  stSkyItem& operator=(const stSkyItem&) = delete;
  ~stSkyItem();
};

class cSkyControl : public CWnd {
 public:
  cSkyControl();
  ~cSkyControl() override;

  // From a picture the caller keeps.
  bool SetBackground(Gdiplus::Image* image);
  // From a picture resource of `type` (for example "PNG") in `module`.
  bool SetBackground(UINT id, const TCHAR* type, HMODULE module);
  bool SetImageItem(int id, Gdiplus::Image* image, int x, int y, bool visible);
  bool SetImageItem(int id, UINT resource, const TCHAR* type, HMODULE module, int x, int y, bool visible);
  // An empty text is refused; without a family the control's default font (Arial 12 pt bold).
  bool SetTextItem(int id, const std::u16string& text, Gdiplus::ARGB color, bool outlined, Gdiplus::ARGB outline,
                   const std::u16string& family, float points, int x, int y, bool visible);
  bool RemoveItem(int id);
  bool ShowItem(int id, bool visible);
  bool IsItemVisible(int id) const;
  bool GetItemPosition(int id, POINT* position) const;
  SIZE GetBackgroundSize() const { return {m_backgroundWidth, m_backgroundHeight}; }

 protected:
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  stSkyItem* Find(int id);
  const stSkyItem* Find(int id) const;
  stSkyItem& Replace(int id);
  void InvalidateItem(const stSkyItem& item);
  void Recentre();
  Gdiplus::Font* DefaultFont();

  std::list<std::unique_ptr<stSkyItem>> m_items;
  stSkyItem m_background;
  int m_backgroundWidth = 0;
  int m_backgroundHeight = 0;
  int m_offsetX = 0;
  int m_offsetY = 0;
  ULONG_PTR m_gdiplusToken = 0;
  std::unique_ptr<Gdiplus::Font> m_defaultFont;
  std::unique_ptr<Gdiplus::StringFormat> m_format;
};

// Decodes a picture resource; null when it is missing or its decoding reports an error.
Gdiplus::Bitmap* LoadSkyPicture(UINT id, const TCHAR* type, HMODULE module);
