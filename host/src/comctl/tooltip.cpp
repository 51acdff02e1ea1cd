// Tool tips ("tooltips_class32"): a window that keeps tools (a window or a rectangle of one,
// with its text) and would show the text of the tool under the pointer. The display layer
// reports no pointer motion, so the tip is never shown: the tools are kept and read back
// (TTM_GETTOOLCOUNT, TTM_GETTEXT), which is what the programs rely on.
#include "comctl/comctl.h"
#include "user/controls/controls.h"
#include "util/codepage.h"

namespace host::win {
namespace {

struct Tool {
    UINT flags = 0;
    HWND hwnd = 0;
    UINT_PTR id = 0;
    RECT rect{};
    std::u16string text;
    bool callback = false;  // LPSTR_TEXTCALLBACK: the owner gives the text when asked
    HINSTANCE module = 0;
};

struct TipState {
    HFONT font = 0;
    std::vector<Tool> tools;
    bool active = true;
};

// The 8-bit and UTF-16 records differ only in the text's type.
template <class Info>
Tool ToolOf(const Info& info, bool wide) {
    Tool t;
    t.flags = info.uFlags;
    t.hwnd = info.hwnd;
    t.id = info.uId;
    t.rect = info.rect;
    t.module = info.hinst;
    auto raw = reinterpret_cast<uintptr_t>(info.lpszText);
    if (raw == static_cast<uintptr_t>(-1)) {
        t.callback = true;
    } else if (raw != 0 && raw < 0x10000) {
        // A string resource of the module.
        char16_t buffer[512];
        int n = LoadStringW(info.hinst, static_cast<UINT>(raw), buffer, 512);
        t.text.assign(buffer, static_cast<size_t>(std::max(n, 0)));
    } else if (raw != 0) {
        if (wide) {
            t.text = reinterpret_cast<LPCWSTR>(info.lpszText);
        } else {
            t.text = AnsiToWide(reinterpret_cast<LPCSTR>(info.lpszText));
        }
    }
    return t;
}

template <class Info>
Tool* FindTool(TipState& s, const Info* info) {
    if (info == nullptr) return nullptr;
    for (auto& t : s.tools)
        if (t.hwnd == info->hwnd && t.id == info->uId) return &t;
    return nullptr;
}

LRESULT CALLBACK TipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<TipState>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    switch (msg) {
        case WM_CREATE:
            AttachState<TipState>(hwnd);
            return 0;
        case WM_NCDESTROY:
            DetachState<TipState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case TTM_ACTIVATE:
            s->active = wp != 0;
            return 0;
        case TTM_ADDTOOLW:
        case TTM_ADDTOOLA: {
            if (lp == 0) return FALSE;
            Tool t = msg == TTM_ADDTOOLW ? ToolOf(*reinterpret_cast<const TOOLINFOW*>(lp), true)
                                         : ToolOf(*reinterpret_cast<const TOOLINFOA*>(lp), false);
            s->tools.push_back(std::move(t));
            return TRUE;
        }
        case TTM_DELTOOLW:
        case TTM_DELTOOLA: {
            auto* info = reinterpret_cast<const TOOLINFOW*>(lp);
            if (info == nullptr) return 0;
            std::erase_if(s->tools,
                          [&](const Tool& t) { return t.hwnd == info->hwnd && t.id == info->uId; });
            return 0;
        }
        case TTM_UPDATETIPTEXTW:
        case TTM_UPDATETIPTEXTA: {
            auto* info = reinterpret_cast<const TOOLINFOW*>(lp);
            Tool* t = FindTool(*s, info);
            if (t == nullptr) return 0;
            Tool updated = msg == TTM_UPDATETIPTEXTW
                               ? ToolOf(*info, true)
                               : ToolOf(*reinterpret_cast<const TOOLINFOA*>(lp), false);
            t->text = updated.text;
            t->callback = updated.callback;
            return 0;
        }
        case TTM_RELAYEVENT:
            // The pointer's moves over the tools would time the tip, which is never shown.
            return 0;
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(s->tools.size());
        case TTM_GETTEXTW:
        case TTM_GETTEXTA: {
            // The caller's buffer holds at least 80 characters, as the platform assumes.
            auto* info = reinterpret_cast<TOOLINFOW*>(lp);
            Tool* t = FindTool(*s, info);
            if (t == nullptr || info->lpszText == nullptr) return 0;
            std::u16string text = t->text.substr(0, 79);
            if (msg == TTM_GETTEXTW) {
                std::copy(text.begin(), text.end(), info->lpszText);
                info->lpszText[text.size()] = 0;
            } else {
                std::string narrow = WideToAnsi(text);
                auto* out = reinterpret_cast<TOOLINFOA*>(lp)->lpszText;
                std::copy(narrow.begin(), narrow.end(), out);
                out[narrow.size()] = 0;
            }
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterToolTipClass() {
    RegisterControl(TOOLTIPS_CLASSW, TipProc);
}

}  // namespace host::win
