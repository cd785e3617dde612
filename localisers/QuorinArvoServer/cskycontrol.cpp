/*
 * Draws a background picture with image and text items on top, centred in the window. Items are
 * kept in drawing order and found by id; a change to one invalidates only its own area, and
 * OnPaint then composes the whole picture off screen. Item coordinates are relative to the
 * background, and m_offsetX and m_offsetY move them into the window. Pictures passed in as objects
 * stay the caller's, while those loaded from resources belong to the control; the shared flags
 * record which.
 */
#include "localisers/QuorinArvoServer/cskycontrol.h"

#include <cstring>

#include "platform/resources/find_resource.h"
#include "platform/ui/gdiplus/hglobal.h"
#include "platform/ui/mfc/afxgdi.h"

namespace {

constexpr std::size_t kMaxItemText = 256;

}  // namespace

// A shared image or font belongs to someone else and must outlive the item.
stSkyItem::~stSkyItem() {
  if (!sharedImage) delete image;
  if (!sharedFont) delete font;
}

// Decodes a picture resource into a bitmap that the caller must delete; null when it is missing,
// empty or cannot be decoded. The bytes are copied into a movable memory block because the stream
// is built on one.
Gdiplus::Bitmap* LoadSkyPicture(UINT id, const TCHAR* type, HMODULE module) {
  HRSRC found = FindResource(module, MAKEINTRESOURCE(id), type);
  if (!found) return nullptr;
  const DWORD size = SizeofResource(module, found);
  const void* bytes = LockResource(LoadResource(module, found));
  if (!bytes || size == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE makes the stream free the block on its last release, so the block is freed by hand only
  // when there is no stream.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  Gdiplus::Bitmap* picture = Gdiplus::Bitmap::FromStream(stream);
  // Drops just this function's reference; the bitmap holds its own for as long as it needs the
  // data.
  stream->Release();
  // FromStream can return an object for data it could not decode, so the status has to be asked as
  // well.
  if (picture && picture->GetLastStatus() != Gdiplus::Ok) {
    delete picture;
    return nullptr;
  }
  return picture;
}

BEGIN_MESSAGE_MAP(cSkyControl, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

cSkyControl::cSkyControl() {
  Gdiplus::GdiplusStartupInput input;
  // GDI+ must be started before any of its objects is created, which is why the control does it on
  // construction.
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

cSkyControl::~cSkyControl() {
  // All GDI+ objects have to go before the shutdown at the end, so they are released here by hand
  // and not left to the members' destructors.
  m_items.clear();
  if (m_background.image && !m_background.sharedImage) delete m_background.image;
  // Cleared so that nothing reaches the picture after the shutdown.
  m_background.image = nullptr;
  m_format.reset();
  m_defaultFont.reset();
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

// Takes a picture that stays the caller's. Null is refused and the old background kept. An old
// background that the control owns is deleted.
bool cSkyControl::SetBackground(Gdiplus::Image* image) {
  if (!image) return false;
  if (!m_background.sharedImage) delete m_background.image;
  m_background.image = image;
  m_background.sharedImage = true;
  m_backgroundWidth = static_cast<int>(image->GetWidth());
  m_backgroundHeight = static_cast<int>(image->GetHeight());
  // Needs the new width and height, so it follows them.
  Recentre();
  if (m_hWnd) Invalidate();
  return true;
}

bool cSkyControl::SetBackground(UINT id, const TCHAR* type, HMODULE module) {
  Gdiplus::Bitmap* picture = LoadSkyPicture(id, type, module);
  if (!picture || !SetBackground(picture)) {
    delete picture;
    return false;
  }
  // The call above marked the picture as shared; from here on the control owns it and deletes it.
  m_background.sharedImage = false;
  return true;
}

stSkyItem* cSkyControl::Find(int id) {
  for (auto& item : m_items) {
    if (item->id == id) return item.get();
  }
  return nullptr;
}

const stSkyItem* cSkyControl::Find(int id) const {
  for (const auto& item : m_items) {
    if (item->id == id) return item.get();
  }
  return nullptr;
}

// Returns a fresh item for the id. An existing one is replaced at its place in the list and so
// keeps its drawing order; a new id goes to the end, on top of the others. The reference stays
// valid when the list grows, because the list holds pointers.
stSkyItem& cSkyControl::Replace(int id) {
  for (auto& item : m_items) {
    if (item->id == id) {
      // The old area must be invalidated while the old size is still known.
      InvalidateItem(*item);
      item = std::make_unique<stSkyItem>();
      item->id = id;
      return *item;
    }
  }
  m_items.push_back(std::make_unique<stSkyItem>());
  m_items.back()->id = id;
  return *m_items.back();
}

bool cSkyControl::SetImageItem(int id, Gdiplus::Image* image, int x, int y, bool visible) {
  if (!image) return false;
  stSkyItem& item = Replace(id);
  item.image = image;
  item.sharedImage = true;
  item.x = x;
  item.y = y;
  item.width = static_cast<int>(image->GetWidth());
  item.height = static_cast<int>(image->GetHeight());
  item.visible = visible;
  InvalidateItem(item);
  return true;
}

bool cSkyControl::SetImageItem(int id, UINT resource, const TCHAR* type, HMODULE module, int x, int y, bool visible) {
  Gdiplus::Bitmap* picture = LoadSkyPicture(resource, type, module);
  if (!picture) return false;
  SetImageItem(id, picture, x, y, visible);
  // Find cannot fail here, as the line above has just set this id. Clearing the flag hands the
  // bitmap to the item.
  Find(id)->sharedImage = false;
  return true;
}

// Creates the font and the text format together on first use, so m_format is there once this has
// been called.
Gdiplus::Font* cSkyControl::DefaultFont() {
  if (!m_defaultFont) {
    m_defaultFont = std::make_unique<Gdiplus::Font>(u"Arial", 12.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
    m_format = std::make_unique<Gdiplus::StringFormat>(Gdiplus::StringFormatFlagsNoClip);
  }
  return m_defaultFont.get();
}

// Sets a bold text item, replacing any item with that id. Empty text is refused and leaves the old
// item alone; an empty family name means the default font.
bool cSkyControl::SetTextItem(int id, const std::u16string& text, Gdiplus::ARGB color, bool outlined,
                              Gdiplus::ARGB outline, const std::u16string& family, float points, int x, int y,
                              bool visible) {
  if (text.empty()) return false;
  // Called for m_format, which InvalidateItem uses below even when the item brings its own font.
  DefaultFont();
  stSkyItem& item = Replace(id);
  // Longer text is cut to 256 UTF-16 units.
  item.text = text.substr(0, kMaxItemText);
  item.textColor = color;
  item.outlined = outlined;
  item.outlineColor = outline;
  if (!family.empty()) item.font = new Gdiplus::Font(family.c_str(), points, Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
  item.x = x;
  item.y = y;
  item.visible = visible;
  InvalidateItem(item);
  return true;
}

bool cSkyControl::RemoveItem(int id) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if ((*it)->id == id) {
      // Comes before the erase, which destroys the item and its position.
      InvalidateItem(**it);
      m_items.erase(it);
      return true;
    }
  }
  return false;
}

bool cSkyControl::ShowItem(int id, bool visible) {
  stSkyItem* item = Find(id);
  if (!item) return false;
  // Setting the same visibility again causes no repaint.
  if (item->visible != visible) {
    item->visible = visible;
    InvalidateItem(*item);
  }
  return true;
}

bool cSkyControl::IsItemVisible(int id) const {
  const stSkyItem* item = Find(id);
  return item && item->visible;
}

bool cSkyControl::GetItemPosition(int id, POINT* position) const {
  const stSkyItem* item = Find(id);
  if (!item || !position) return false;
  *position = {item->x, item->y};
  return true;
}

// Marks the area of an item for repainting, without erasing the background first. It does nothing
// until the window exists. Text has no stored size, so it is measured each time.
void cSkyControl::InvalidateItem(const stSkyItem& item) {
  if (!m_hWnd) return;
  // With offset (5, 5), a 32 by 32 image at (10, 20) covers (15, 25) to (47, 57).
  RECT area{item.x + m_offsetX, item.y + m_offsetY, item.x + m_offsetX + item.width, item.y + m_offsetY + item.height};
  ::InvalidateRect(m_hWnd, &area, FALSE);
  if (item.text.empty()) return;
  HDC dc = ::GetDC(m_hWnd);
  Gdiplus::Graphics graphics(dc);
  Gdiplus::RectF bounds;
  // Measured in background coordinates; the offset is added to the result below. Converting to
  // LONG drops the fraction, so the right and bottom edges get 2 pixels: one for that and one for
  // the outline.
  graphics.MeasureString(item.text.c_str(), static_cast<INT>(item.text.size()), item.font ? item.font : DefaultFont(),
                         Gdiplus::PointF(static_cast<float>(item.x), static_cast<float>(item.y)), m_format.get(), &bounds);
  ::ReleaseDC(m_hWnd, dc);
  // One pixel around for the outline.
  RECT text{static_cast<LONG>(bounds.X) + m_offsetX - 1, static_cast<LONG>(bounds.Y) + m_offsetY - 1,
            static_cast<LONG>(bounds.X + bounds.Width) + m_offsetX + 2,
            static_cast<LONG>(bounds.Y + bounds.Height) + m_offsetY + 2};
  ::InvalidateRect(m_hWnd, &text, FALSE);
}

void cSkyControl::Recentre() {
  if (!m_hWnd) return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // A 400 pixel wide client area with a 300 pixel background gives 50. A smaller one, say 200,
  // gives -50, which cuts the same amount off both sides.
  m_offsetX = (client.right - m_backgroundWidth) / 2;
  m_offsetY = (client.bottom - m_backgroundHeight) / 2;
}

void cSkyControl::OnSize(UINT, int, int) {
  Recentre();
  // A new offset moves everything, so the whole window is repainted.
  Invalidate();
}

void cSkyControl::OnPaint() {
  // Created even when there is nothing to draw: it validates the update region, and without that
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  if (!m_background.image) return;
  // Everything is drawn here first and copied to the window in one go, which avoids flicker. The
  // canvas has the size of the background, so items are cut off at its edges.
  Gdiplus::Bitmap canvas(m_backgroundWidth, m_backgroundHeight, m_background.image->GetPixelFormat());
  {
    // The inner block ends this object before the canvas is drawn to the window.
    Gdiplus::Graphics graphics(&canvas);
    graphics.DrawImage(m_background.image, 0, 0);
    for (const auto& item : m_items) {
      if (!item->visible) continue;
      if (item->image) graphics.DrawImage(item->image, item->x, item->y);
      if (item->text.empty()) continue;
      const Gdiplus::Font* font = item->font ? item->font : DefaultFont();
      const INT length = static_cast<INT>(item->text.size());
      const auto x = static_cast<float>(item->x);
      const auto y = static_cast<float>(item->y);
      if (item->outlined) {
        Gdiplus::SolidBrush outline{Gdiplus::Color(item->outlineColor)};
        // The outline is the same text drawn four times, one pixel left, up, right and down; the
        // text itself then goes on top.
        const float around[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
        for (const auto& d : around) {
          graphics.DrawString(item->text.c_str(), length, font, Gdiplus::PointF(x + d[0], y + d[1]), m_format.get(),
                              &outline);
        }
      }
      Gdiplus::SolidBrush brush{Gdiplus::Color(item->textColor)};
      graphics.DrawString(item->text.c_str(), length, font, Gdiplus::PointF(x, y), m_format.get(), &brush);
    }
  }
  Gdiplus::Graphics window(dc.GetSafeHdc());
  window.DrawImage(&canvas, m_offsetX, m_offsetY);
}
