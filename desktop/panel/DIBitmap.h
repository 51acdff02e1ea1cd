// A device-independent bitmap as the About page draws its logo: loaded from a file or a
// resource as a DIB section at its own size, with a palette made from its colours, drawn through
// DrawDib (opened on first use) or by copying from a memory context.
#pragma once

#include "afx/afxgdi.h"
#include "host/vfw.h"

class CDIBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CDIBitmap)

public:
    CDIBitmap();
    ~CDIBitmap() override;
    // Bitmaps are not written to archives.
    void Serialize(CArchive& archive) override;

    // The file as a DIB section at its own size, attached; 0 on failure.
    BOOL LoadFromFile(LPCSTR path);
    // The same from bitmap resource `id` of the module.
    BOOL LoadFromResource(UINT id, HINSTANCE module);
    // Takes the handle, reads its description and replaces the palette; 0 when the handle or
    // its description is missing.
    BOOL Attach(HBITMAP bitmap);
    // Draws the source rectangle onto the destination (null: 0, 0, -1, -1; -1 as right or bottom
    // is the picture's own extent) with the given palette or the bitmap's own, selected as a
    // background palette when forceBackground. The drawing call's result; 0 without a bitmap.
    BOOL Draw(CDC* dc, const RECT* destination, const RECT* source, BOOL useDrawDib,
              CPalette* palette, BOOL forceBackground);
    // Deletes the bitmap and the palette, closes DrawDib and clears the description.
    void Destroy();

    BITMAP m_bitmap;
    CPalette m_palette;
    HDRAWDIB m_hDrawDib = 0;

protected:
    // A palette of the bitmap's colour table, or a halftone palette for a true-colour bitmap.
    BOOL MakePalette();
    BOOL DrawWithDrawDib(CDC* dc, const RECT& destination, const RECT& source,
                         BOOL forceBackground);
    BOOL DrawByCopy(CDC* dc, const RECT& destination, const RECT& source);
};
