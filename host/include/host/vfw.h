// DrawDib: drawing a device-independent bitmap from the caller's memory on a device context,
// through a handle opened for it. The surfaces are true colour, so palettes change nothing
// drawn and the palette flags are accepted and ignored.
#pragma once

#include "gdi.h"

typedef uint32_t HDRAWDIB;

#define DDF_SAME_HDC 0x0004
#define DDF_SAME_DRAW 0x0008
#define DDF_DONTDRAW 0x0010
#define DDF_BACKGROUNDPAL 0x0200
#define DDF_HALFTONE 0x1000

// A handle for drawing; 0 when none can be had.
HOSTAPI HDRAWDIB DrawDibOpen(void);
// FALSE for a handle that is not open.
HOSTAPI BOOL DrawDibClose(HDRAWDIB hdd);
// Draws the source rectangle of the bitmap (lpbi: its header, then its masks and colour table
// as in a BITMAPINFO; lpBits: its rows, or null when they follow the colour table) onto the
// destination rectangle, stretched by the nearest pixel. The source y is counted from the
// picture's top whatever its row order. A source width or height of -1 is the picture's own; a
// destination width or height of -1 is the source's. The bitmaps are those StretchDIBits draws.
// FALSE for a handle that is not open or a bitmap or rectangle that cannot be drawn;
// DDF_DONTDRAW draws nothing and gives TRUE.
HOSTAPI BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst,
                         LPBITMAPINFOHEADER lpbi, LPVOID lpBits, int xSrc, int ySrc, int dxSrc,
                         int dySrc, UINT wFlags);
