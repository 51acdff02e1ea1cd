// CAboutDialog: the About box, a picture over the whole window (the resource library's "RBMP"
// picture IDB_ABOUT) with an OK button.
#pragma once

#include "afx/afxwin.h"
#include "dialer/app/dialogs/DibImage.h"

class CAboutDialog : public CDialog {
public:
    explicit CAboutDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    const CDibImage& GetImage() const { return m_image; }
    // Where a picture of width x height goes in a client area of width x height: the client
    // area, except that a side within 2 pixels of the picture's keeps the picture's own.
    static RECT PictureDestination(const RECT& client, int width, int height);

    DECLARE_MESSAGE_MAP()

protected:
    void OnPaint();
    void OnDestroy();

private:
    CDibImage m_image;
};
