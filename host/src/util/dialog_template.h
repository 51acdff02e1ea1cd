// Dialog templates the host makes in memory for its own dialogs (the property sheet, the file
// dialogs): a DLGTEMPLATE with a font, and its items, each on its four-byte boundary.
#pragma once

#include <string>

#include "host/dialog.h"
#include "util/byte_writer.h"

namespace host {

// The template's head: style (DS_SETFONT added), extended style, item count, size in dialog
// units, caption, and "MS Sans Serif" 8.
inline void AddDialogHead(ByteWriter& t, DWORD style, DWORD exStyle, int items, int cx, int cy,
                          const std::u16string& caption) {
    t.Dword(style | DS_SETFONT);
    t.Dword(exStyle);
    t.Word(static_cast<WORD>(items));
    t.Word(0);
    t.Word(0);
    t.Word(static_cast<WORD>(cx));
    t.Word(static_cast<WORD>(cy));
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text(caption);
    t.Word(8);
    t.Text(u"MS Sans Serif");
}

// An item, visible, of a class given by name.
inline void AddDialogItem(ByteWriter& t, DWORD style, int x, int y, int cx, int cy, WORD id,
                          const std::u16string& cls, const std::u16string& text) {
    t.Align4();
    t.Dword(style | WS_CHILD | WS_VISIBLE);
    t.Dword(0);
    for (int v : {x, y, cx, cy}) t.Word(static_cast<WORD>(v));
    t.Word(id);
    t.Text(cls);
    t.Text(text);
    t.Word(0);  // no creation data
}

}  // namespace host
