// CTimeSpan's formatting.
#include "afx/afxtime.h"

// Expands a time span into text in one pass over the format, replacing each known two-character %
// code with a field.
AFX_BEGIN_NAMESPACE

CString CTimeSpan::Format(LPCTSTR format) const {
    CString out;
    if (format == nullptr) return out;
    for (LPCTSTR p = format; *p; ++p) {
        // A % as the last character has no code after it and is copied, so the ++p below cannot
        // step onto the terminator.
        if (*p != '%' || p[1] == 0) {
            out += *p;
            continue;
        }
        CString part;
        switch (*++p) {
            case 'D':
                part.Format(_T("%I64d"), static_cast<long long>(GetDays()));
                break;
            case 'H':
                part.Format(_T("%02d"), static_cast<int>(GetHours()));
                break;
            case 'M':
                part.Format(_T("%02d"), static_cast<int>(GetMinutes()));
                break;
            case 'S':
                part.Format(_T("%02d"), static_cast<int>(GetSeconds()));
                break;
            case '%':
                part = _T("%");
                break;
            default:
                // An unknown code keeps both characters: "%x" comes out as "%x".
                part += '%';
                part += *p;
                break;
        }
        out += part;
    }
    return out;
}

AFX_END_NAMESPACE
