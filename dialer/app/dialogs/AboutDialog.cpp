// The About box: the picture is loaded as the box opens, drawn over the client area on every
// paint and freed as the box goes.
#include "dialer/app/dialogs/AboutDialog.h"

#include <cstdlib>

#include "dialer/core/Resources.h"

namespace {

// The template's picture frame: a static without an id of its own (-1 as a template's 16 bits);
// only the Windows build hides it.
[[maybe_unused]] constexpr int kPictureFrame = 0xFFFF;

// A side within this many pixels of the picture's is drawn at the picture's size.
constexpr int kNearFit = 2;

}  // namespace

CAboutDialog::CAboutDialog(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CAboutDialog::OnInitDialog() {
    CDialog::OnInitDialog();
#ifndef DIALER_CE
    m_image.Load(IDB_ABOUT, AfxGetResourceHandle());
    // The template's picture frame holds no image of its own; the box paints the picture
    // itself, so the frame must not paint over it.
    if (CWnd* frame = GetDlgItem(kPictureFrame)) frame->ShowWindow(SW_HIDE);
#endif
    // The Windows CE library has no "RBMP" picture: its template's static shows the bitmap.
    return TRUE;
}

RECT CAboutDialog::PictureDestination(const RECT& client, int width, int height) {
    RECT destination = client;
    if (std::abs((client.right - client.left) - width) <= kNearFit)
        destination.right = destination.left + width;
    if (std::abs((client.bottom - client.top) - height) <= kNearFit)
        destination.bottom = destination.top + height;
    return destination;
}

void CAboutDialog::OnPaint() {
#ifdef DIALER_CE
    Default();
#else
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(&client);
    const RECT source{0, 0, m_image.GetWidth(), m_image.GetHeight()};
    m_image.Draw(dc, PictureDestination(client, m_image.GetWidth(), m_image.GetHeight()), source);
    ::EndPaint(m_hWnd, &paint);
#endif
}

void CAboutDialog::OnDestroy() {
    m_image.Release();
    CDialog::OnDestroy();
}
