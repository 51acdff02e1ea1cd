// CDibImage: a picture kept as a packed device-independent bitmap (header, colour table, pixel
// rows) in a global memory block, loaded from a resource of the type "RBMP" (the bytes of a
// bitmap file) and drawn with a palette of its own colours.
#pragma once

#include "afx/afxwin.h"

class CDibImage {
public:
    CDibImage() = default;
    ~CDibImage();
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    // 1 when the library's "RBMP" resource of that number is a bitmap this class can draw
    // (see LoadBytes); 0 otherwise, with no image.
    int Load(UINT resource, HINSTANCE library);
    // The same from the bytes of a bitmap file: "BM" and the 14-byte file header, then a 12- or
    // 40-byte header of an uncompressed 1, 4, 8, 16, 24 or 32-bit picture of positive width and
    // height, its colour table and its rows, all within the bytes; else 0 and no image. The
    // image memory holds the bytes without the file header, zero-filled behind them.
    int LoadBytes(const BYTE* bytes, DWORD size);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // Draws the source rectangle of the picture onto the destination rectangle of the context,
    // unscaled when both have the same size; 1 when drawn. Without a picture the destination
    // is filled with the context's background colour and the answer is 0.
    int Draw(HDC dc, const RECT& destination, const RECT& source);
    // Frees the image memory; width and height become 0.
    void Release();

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    HGLOBAL m_hImage = 0;
};
