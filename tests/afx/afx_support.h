// What the class framework's tests share: text of the build's width as UTF-8 for comparisons
// and messages, and the path of the build's own test modules and programs.
#pragma once

#include <string>

#include "afx/afxwin.h"

namespace afx_testing {

inline std::string Utf8(LPCTSTR text) {
    if (text == nullptr) return "(null)";
#ifdef UNICODE
    return host::WideToUtf8(text);
#else
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return host::WideToUtf8(wide.c_str());
#endif
}

// The modules and programs built for this build of the framework.
#ifdef UNICODE
inline constexpr const char16_t* kPlugin = u"AfxPlugU.dll";
inline constexpr const char* kAppProgram = "afxuapp";
#else
inline constexpr const char16_t* kPlugin = u"AfxPlug.dll";
inline constexpr const char* kAppProgram = "afxapp";
#endif

}  // namespace afx_testing
