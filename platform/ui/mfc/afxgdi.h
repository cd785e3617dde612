// The framework's drawing classes over GDI: CPoint, CSize, CRect, the object wrappers CPen,
// CBrush, CFont, CBitmap and CRgn, and the device contexts CDC, CPaintDC and CClientDC.
//
// A wrapper owns its handle and deletes it when destroyed. FromHandle and SelectObject give the
// wrapper of the calling thread that holds the handle, else a temporary wrapper: it belongs to the calling thread, does not
// delete the handle, and lives until the thread ends (the framework's idle clean-up is not
// copied); handing it back to SelectObject restores the object, as the framework's code does.
#pragma once

#include <map>
#include <memory>

#include "platform/chars/tchar.h"
#include "platform/resources/find_resource.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/mfc/afxstr.h"
#include "platform/ui/mfc/afxwnd.h"
#include "platform/ui/render.h"

#if defined(QUORIN_WIDE) && QUORIN_WIDE
using LOGFONT = LOGFONTW;
#else
using LOGFONT = LOGFONTA;
#endif

// Adds no data to POINT, so a CPoint goes wherever the API takes a POINT and its address serves as
// an LPPOINT.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
};

// Left and top lie inside the rectangle, right and bottom just outside. CRect(10, 10, 30, 20) is
// 20 wide and 10 high; it holds the point (29, 19) but not (30, 20). Nothing here puts reversed
// edges in order, so Width and Height can be negative.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // The size is added to the corner: point (5, 5) with size (10, 20) gives right 15 and bottom 25.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  // Integer division drops the half: edges 0 and 5 give 2.
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Reversed edges count as empty too, not only a width or height of zero.
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void OffsetRect(int dx, int dy) { *this = CRect(left + dx, top + dy, right + dx, bottom + dy); }
  // Each side moves, so the width changes by twice dx: a 10 by 10 rectangle inflated by (2, 1)
  // becomes 14 by 12.
  void InflateRect(int dx, int dy) { *this = CRect(left - dx, top - dy, right + dx, bottom + dy); }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  // Each edge moves inward by its own amount; large amounts can make the edges cross.
  void DeflateRect(int l, int t, int r, int b) { *this = CRect(left + l, top + t, right - r, bottom - b); }
  operator LPRECT() { return this; }             // NOLINT
  operator LPCRECT() const { return this; }      // NOLINT
  bool operator==(const CRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
};

// Base of the object wrappers. An owning wrapper gets its handle through Attach, which also enters
// it in Holders; a temporary one is filled in by Temporary and is not entered. Copying is barred
// because two owners would delete the same handle.
class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject() { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // Takes ownership of the handle. A wrapper holds one handle at a time, so the old one must be
  // deleted or detached first. Null is refused, which lets the Create methods pass the API's
  // result straight in and return FALSE when creation failed.
  BOOL Attach(HGDIOBJ h) {
    if (m_hObject || !h) return FALSE;
    m_hObject = h;
    // This entry lets a later FromHandle or SelectObject return this very object instead of a
    // temporary wrapper.
    Holders()[h] = this;
    return TRUE;
  }
  HGDIOBJ Detach() {
    HGDIOBJ h = m_hObject;
    // A temporary wrapper has no entry of its own; erasing here would remove that of the real
    // holder of the same handle.
    if (h && !temporary_) Holders().erase(h);
    m_hObject = nullptr;
    return h;
  }
  BOOL DeleteObject() {
    if (!m_hObject) return FALSE;
    const bool temporary = temporary_;
    HGDIOBJ h = Detach();
    // A temporary wrapper only forgets the handle and reports success; the object itself stays
    // alive for its owner.
    return temporary ? TRUE : ::DeleteObject(h);
  }
  int GetObject(int size, LPVOID out) const {
#if defined(QUORIN_WIDE) && QUORIN_WIDE
    return ::GetObjectW(m_hObject, size, out);
#else
    return ::GetObjectA(m_hObject, size, out);
#endif
  }

  // A temporary wrapper of type T for a handle (see the top of the file); null for null.
  template <class T>
  static T* Temporary(HGDIOBJ h) {
    if (!h) return nullptr;
    auto held = Holders().find(h);
    // The type is checked as well: a handle held by a CBrush but asked for as a CPen does not
    // match and goes on to a temporary wrapper.
    if (held != Holders().end() && dynamic_cast<T*>(held->second)) return static_cast<T*>(held->second);
    // Each type T has its own map in each thread, so one handle can have both a CPen and a
    // CGdiObject temporary. The map destroys its wrappers when the thread ends.
    thread_local std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> temporaries;
    auto& slot = temporaries[h];
    if (!slot || !dynamic_cast<T*>(slot.get())) {
      auto made = std::make_unique<T>();
      // Set directly and not through Attach, which would enter the temporary wrapper as the holder
      // of the handle.
      made->m_hObject = h;
      made->temporary_ = true;
      slot = std::move(made);
    }
    return static_cast<T*>(slot.get());
  }
  // Every holder is a CGdiObject, so a held handle gives its real wrapper here, whatever its
  // class.
  static CGdiObject* FromHandle(HGDIOBJ h) { return Temporary<CGdiObject>(h); }

 private:
  // The wrappers of the calling thread that hold a handle.
  static std::map<HGDIOBJ, CGdiObject*>& Holders() {
    // One map per thread needs no lock. A wrapper attached on one thread is not found from
    // another; there the handle gets a temporary wrapper.
    thread_local std::map<HGDIOBJ, CGdiObject*> holders;
    return holders;
  }
  // Set only by Temporary; it keeps DeleteObject, and so the destructor, from deleting a handle
  // owned elsewhere.
  bool temporary_ = false;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // The result of the creation is not reported; after a failure GetSafeHandle gives null.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  BOOL CreatePen(int style, int width, const LOGBRUSH* brush) {
    // The zero count and null array pass no custom dash lengths, so the style must be one that
    // needs none.
    return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush, 0, nullptr));
  }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  static CPen* FromHandle(HPEN h) { return Temporary<CPen>(h); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // Being explicit, it keeps a plain colour number from turning into a brush unasked.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* FromHandle(HBRUSH h) { return Temporary<CBrush>(h); }
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
  int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* FromHandle(HFONT h) { return Temporary<CFont>(h); }
};

class CDC;

class CBitmap : public CGdiObject {
 public:
  // From the module's current resources.
  BOOL LoadBitmap(UINT id) {
    // The resource handle is read at each call, so after AfxSetResourceHandle bitmaps come from
    // the module named there.
    return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
  }
  // Defined after CDC, because its body reads a member of that class and needs the full type.
  inline BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bits, const void* data) {
    return Attach(::CreateBitmap(width, height, planes, bits, data));
  }
  int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* FromHandle(HBITMAP h) { return Temporary<CBitmap>(h); }
};

class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreatePolygonRgn(const POINT* points, int count, int mode) {
    return Attach(::CreatePolygonRgn(points, count, mode));
  }
  // GDI writes the result into an existing region, so this object must already hold one, for
  // instance from CreateRectRgn. A null b suits RGN_COPY, which reads only a.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, *a, b ? static_cast<HRGN>(*b) : nullptr, mode);
  }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
};

// Wraps a device context handle. owned_ tells the destructor whether to delete it:
// CreateCompatibleDC sets it, Attach clears it. The derived classes attach a borrowed DC and give
// it back in their own destructors.
class CDC {
 public:
  CDC() = default;
  virtual ~CDC() {
    // CPaintDC and CClientDC have detached their handle by the time this runs, so it acts only on
    // a DC that is still held and owned.
    if (m_hDC && owned_) ::DeleteDC(m_hDC);
  }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }  // NOLINT
  BOOL Attach(HDC hdc) {
    if (m_hDC || !hdc) return FALSE;
    m_hDC = hdc;
    owned_ = false;
    return TRUE;
  }
  // Hands the handle to the caller; with m_hDC null the destructor has nothing left to delete.
  HDC Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    return h;
  }
  // A temporary wrapper of a DC handle for the calling thread; it never deletes the DC.
  static CDC* FromHandle(HDC hdc) {
    if (!hdc) return nullptr;
    // The same handle gives the same wrapper again for as long as the thread runs.
    thread_local std::map<HDC, std::unique_ptr<CDC>> temporaries;
    auto& slot = temporaries[hdc];
    if (!slot) {
      slot = std::make_unique<CDC>();
      slot->Attach(hdc);
    }
    return slot.get();
  }

  BOOL CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    // A null dc asks for a memory DC that is compatible with the screen.
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    owned_ = true;
    return m_hDC != nullptr;
  }
  BOOL DeleteDC() {
    if (!m_hDC) return FALSE;
    const BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    return ok;
  }

  // Returns the pen that was selected before. Keep it and select it again before the new pen is
  // destroyed, since GDI objects should not be deleted while a DC still uses them. A null pen
  // changes nothing and returns null. The overloads below work the same way.
  CPen* SelectObject(CPen* pen) { return CPen::FromHandle(static_cast<HPEN>(Select(pen))); }
  CBrush* SelectObject(CBrush* brush) { return CBrush::FromHandle(static_cast<HBRUSH>(Select(brush))); }
  CFont* SelectObject(CFont* font) { return CFont::FromHandle(static_cast<HFONT>(Select(font))); }
  // GDI accepts a bitmap only in a memory DC, and in one DC at a time.
  CBitmap* SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(static_cast<HBITMAP>(Select(bitmap)));
  }
  CGdiObject* SelectObject(CGdiObject* object) { return CGdiObject::FromHandle(Select(object)); }
  // Returns the object that was replaced, not the stock object now selected.
  CGdiObject* SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
  }
  // A null region removes the clipping. GDI works on a copy, so the CRgn can be destroyed
  // afterwards.
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr); }

  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  // A RECT is laid out as two points, left-top and then right-bottom, so both are converted in
  // place with a count of 2.
  void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
  void DPtoLP(LPSIZE) const {}  // the text mapping mode: sizes stay
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  CPoint MoveTo(int x, int y) {
    // Starts at zero, so the caller gets (0, 0) unless MoveToEx fills it in.
    POINT previous{};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
  }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // The line stops just before the end point, whose pixel is not drawn.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  // The last two pairs need not lie on the curve: they fix the directions from the centre where
  // the arc starts and ends.
  BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Arc(LPCRECT r, POINT start, POINT end) {
    return Arc(r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
  }
  BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Pie(LPCRECT r, POINT start, POINT end) {
    return Pie(r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
  }
  // The brush is dereferenced for its handle, so it must not be null; FrameRect below needs the
  // same.
  void FillRect(LPCRECT r, CBrush* brush) { ::FillRect(m_hDC, r, *brush); }
  void FrameRect(LPCRECT r, CBrush* brush) { ::FrameRect(m_hDC, r, *brush); }
  // Keeps the background colour it sets, as the framework does.
  void FillSolidRect(LPCRECT r, COLORREF color) {
    ::SetBkColor(m_hDC, color);
    // Exists only for this fill; its destructor deletes the GDI brush on return.
    CBrush brush(color);
    ::FillRect(m_hDC, r, brush);
  }
  // Takes a size and not edges: (2, 3, 10, 5) fills from (2, 3) up to, but not including, (12, 8).
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
  }
  // One-pixel edges: top and left in the first colour, bottom and right in the second.
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
    // For a rectangle (0, 0, 10, 6), w is 10 and h is 6. The top edge covers x 0 to 8 and the left
    // edge y 0 to 4; the right edge is the full column 9 and the bottom edge the full row 5. So
    // the top-right and bottom-left corners take the second colour, which also stays as the
    // background colour.
    const int w = r->right - r->left, h = r->bottom - r->top;
    FillSolidRect(r->left, r->top, w - 1, 1, topLeft);
    FillSolidRect(r->left, r->top, 1, h - 1, topLeft);
    FillSolidRect(r->left + w - 1, r->top, 1, h, bottomRight);
    FillSolidRect(r->left, r->top + h - 1, w, 1, bottomRight);
  }
  BOOL FillRgn(CRgn* region, CBrush* brush) { return ::FillRgn(m_hDC, *region, *brush); }
  // Width is the thickness of the vertical strokes and height that of the horizontal ones.
  BOOL FrameRgn(CRgn* region, CBrush* brush, int width, int height) {
    return ::FrameRgn(m_hDC, *region, *brush, width, height);
  }
  // A null source is for raster operations that read none, such as BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL TextOut(int x, int y, const CString& text) {
    return ::TextOut(m_hDC, x, y, text.GetString(), text.GetLength());
  }
  // With DT_CALCRECT in the format nothing is drawn, and r is adjusted to fit the text instead.
  int DrawText(const CString& text, LPRECT r, UINT format) {
    return ::DrawText(m_hDC, text.GetString(), text.GetLength(), r, format);
  }
  // Measures with the font now selected in the DC, so select the font first. The text counts as a
  // single line; line breaks are not honoured.
  CSize GetTextExtent(const CString& text) const {
    SIZE size{};
    ::GetTextExtentPoint32(m_hDC, text.GetString(), text.GetLength(), &size);
    return size;
  }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }

 protected:
  bool owned_ = false;

 private:
  HGDIOBJ Select(CGdiObject* object) {
    // With no object the DC is left alone, and the null result becomes a null wrapper in
    // SelectObject.
    return object ? ::SelectObject(m_hDC, object->m_hObject) : nullptr;
  }
};

// The bitmap takes the colour format of dc. A new memory DC holds a monochrome bitmap, so pass the
// window's DC to get a colour one.
inline BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// The window's paint DC, between BeginPaint and EndPaint.
class CPaintDC : public CDC {
 public:
  // wnd must not be null. hwnd_ and m_ps are both initialised before the body runs, so what
  // BeginPaint writes into m_ps is kept.
  explicit CPaintDC(CWnd* wnd) : hwnd_(wnd->GetSafeHwnd()) { Attach(::BeginPaint(hwnd_, &m_ps)); }
  ~CPaintDC() override {
    ::EndPaint(hwnd_, &m_ps);
    // The handle is no longer valid after EndPaint, so the base destructor must not find it.
    Detach();
  }
  PAINTSTRUCT m_ps{};

 private:
  HWND hwnd_;
};

// The window's client-area DC.
class CClientDC : public CDC {
 public:
  // A null window gives a null handle, for which GetDC returns the DC of the whole screen.
  explicit CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(::GetDC(hwnd_)); }
  // Detach supplies the handle to release and clears it before the base destructor runs. hwnd_ is
  // kept because ReleaseDC needs the window that GetDC was given.
  ~CClientDC() override { ::ReleaseDC(hwnd_, Detach()); }

 private:
  HWND hwnd_;
};
