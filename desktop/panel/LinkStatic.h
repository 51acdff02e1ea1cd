// A static text shown as a web link: underlined, blue until it was opened and purple after,
// with the hand cursor when that can be had; a click opens its address (or, without one, its
// text) with the shell.
#pragma once

#include "afx/afxctl.h"
#include "afx/afxgdi.h"
#include "afx/afxstr.h"

#define LINK_COLOUR RGB(0, 0, 255)
#define LINK_VISITED_COLOUR RGB(128, 0, 128)

class CLinkStatic : public CStatic {
public:
    // Attached to a dialog's static by subclassing; with autoDelete the object deletes itself
    // when its window is destroyed.
    explicit CLinkStatic(LPCSTR link = "", BOOL autoDelete = FALSE);

    CString m_link;
    COLORREF m_colour = LINK_COLOUR;
    CFont m_font;  // an underlined copy of the control's font, made on first use
    BOOL m_bAutoDelete;

protected:
    // Text statics: the underlined font, the link's colour, a transparent background.
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    // The static takes clicks.
    LRESULT OnNcHitTest(CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()
};
