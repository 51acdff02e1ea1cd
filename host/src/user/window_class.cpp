// Window classes: registration by programs and by the host's own controls, look-up by name for
// the windows made of them, and the class name of any window of the device.
#include <utility>

#include "host/base.h"
#include "user/display.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Keeps the process's window classes in the shared table's list and reads or changes that list
// under the table's lock. RegisterFrom turns either character form of a program's request into one
// UTF-16 record, and Register refuses a module's second class of the same name before handing out
// an atom. Windows share the record through shared_ptr, and its count of windows decides whether
// it may be unregistered. A window's class name comes from that record inside this process and
// from the display for a window of another one.
ATOM Register(WindowClass cls) {
    if (cls.name.empty() || cls.proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(Table().lock);
    for (const auto& c : Table().classes) {
        // A name is taken only within its module and without regard to case: with "Edit"
        // registered, "EDIT" fails for the same module and succeeds for another.
        if (c->module == cls.module && EqualNoCase(c->name, cls.name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    cls.atom = Table().nextAtom++;
    // ATOM has 16 bits, so the count after 0xFFFF is 0, the value that reports failure; it goes
    // back to 0xC000.
    if (Table().nextAtom == 0) Table().nextAtom = 0xC000;
    auto c = std::make_shared<WindowClass>(std::move(cls));
    Table().classes.push_back(c);
    return c->atom;
}

BOOL Unregister(const std::u16string& name, HINSTANCE module) {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto& classes = Table().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if ((*it)->module != module || !EqualNoCase((*it)->name, name)) continue;
        // A class stays in the list until its count of windows is back to 0.
        if ((*it)->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

}  // namespace

std::shared_ptr<WindowClass> FindClass(const std::u16string& name, HINSTANCE module) {
    std::lock_guard<std::mutex> guard(Table().lock);
    std::shared_ptr<WindowClass> any;
    for (const auto& c : Table().classes) {
        if (!EqualNoCase(c->name, name)) continue;
        // The module's own class wins even when another module's was met first; otherwise the
        // earliest registered match serves.
        if (c->module == module) return c;
        if (!any) any = c;
    }
    // A class of another module of the process serves too (a library creating a window of
    // its program's class), as global classes do.
    return any;
}

}  // namespace host::win

using namespace host::win;

namespace {

template <class WC>
ATOM RegisterFrom(const WC* wc, bool unicode) {
    // An atom is a number below 0x10000, not a pointer to text, so it is refused before the name
    // is read.
    if (wc == nullptr || wc->lpszClassName == nullptr || IsAtomName(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass c;
    if constexpr (sizeof(*wc->lpszClassName) == 2) {
        c.name = wc->lpszClassName;
    } else {
        c.name = host::WideArg(wc->lpszClassName).Text();
    }
    c.module = wc->hInstance;
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.clsExtra = wc->cbClsExtra;
    c.wndExtra = wc->cbWndExtra;
    c.background = wc->hbrBackground;
    c.cursor = wc->hCursor;
    c.unicode = unicode;
    return Register(std::move(c));
}

}  // namespace

HOSTAPI ATOM RegisterClassW(const WNDCLASSW* wc) {
    return RegisterFrom(wc, true);
}

HOSTAPI ATOM RegisterClassA(const WNDCLASSA* wc) {
    return RegisterFrom(wc, false);
}

HOSTAPI BOOL UnregisterClassW(LPCWSTR name, HINSTANCE module) {
    if (name == nullptr || IsAtomName(name)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return Unregister(name, module);
}

HOSTAPI BOOL UnregisterClassA(LPCSTR name, HINSTANCE module) {
    return UnregisterClassW(host::WideArg::NameOrAtom(name), module);
}

HOSTAPI int GetClassNameW(HWND hwnd, LPWSTR buffer, int max) {
    if (auto w = LocalWindow(hwnd)) return CopyOut(w->cls->name, buffer, max);
    if (!ForeignWindowExists(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyOut(ReadWindowInfo(hwnd, true).className, buffer, max);
}

HOSTAPI int GetClassNameA(HWND hwnd, LPSTR buffer, int max) {
    return NarrowedOutput(GetClassNameW, hwnd, buffer, max);
}
