// GCC 12 at -O2 and above misjudges the memcpy of libstdc++'s inlined string and vector copies
// (a concatenation with a literal, a short literal assigned or inserted) as out of bounds,
// overlapping or oversized. A statement it misjudges stands between these two lines; clang,
// which does not know all four warnings, sees nothing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define HOST_STRING_COPY_FALSE_REPORTS_BEGIN                                            \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"") \
        _Pragma("GCC diagnostic ignored \"-Wrestrict\"")                                \
            _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")                   \
                _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")
#define HOST_STRING_COPY_FALSE_REPORTS_END _Pragma("GCC diagnostic pop")
#else
#define HOST_STRING_COPY_FALSE_REPORTS_BEGIN
#define HOST_STRING_COPY_FALSE_REPORTS_END
#endif
