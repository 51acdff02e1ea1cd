// CTimeSpan: a signed number of seconds, shown in days, hours, minutes and seconds.
#pragma once

#include <cstdint>

#include "afx/afxstr.h"

AFX_BEGIN_NAMESPACE

class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(int64_t seconds) : m_seconds(seconds) {}
    CTimeSpan(LONG days, int hours, int minutes, int seconds)
        : m_seconds(((int64_t{days} * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    int64_t GetTotalSeconds() const { return m_seconds; }
    int64_t GetTotalMinutes() const { return m_seconds / 60; }
    int64_t GetTotalHours() const { return m_seconds / 3600; }
    int64_t GetDays() const { return m_seconds / 86400; }
    // The parts below a day: hours 0-23, minutes and seconds 0-59 (negative for a negative
    // span).
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONG GetSeconds() const { return static_cast<LONG>(m_seconds - GetTotalMinutes() * 60); }

    // %D days, %H hours of the day, %M minutes, %S seconds (two digits each but %D), %% a
    // percent sign; any other character stands as it is. So "%H:%M:%S" of 25 hours shows
    // "01:00:00": a span of more than a day needs %D to show it.
    CString Format(LPCTSTR format) const;

    CTimeSpan operator+(CTimeSpan other) const { return CTimeSpan(m_seconds + other.m_seconds); }
    CTimeSpan operator-(CTimeSpan other) const { return CTimeSpan(m_seconds - other.m_seconds); }
    CTimeSpan& operator+=(CTimeSpan other) {
        m_seconds += other.m_seconds;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan other) {
        m_seconds -= other.m_seconds;
        return *this;
    }
    bool operator==(CTimeSpan other) const { return m_seconds == other.m_seconds; }
    bool operator!=(CTimeSpan other) const { return m_seconds != other.m_seconds; }
    bool operator<(CTimeSpan other) const { return m_seconds < other.m_seconds; }
    bool operator>(CTimeSpan other) const { return m_seconds > other.m_seconds; }

private:
    int64_t m_seconds = 0;
};

AFX_END_NAMESPACE
