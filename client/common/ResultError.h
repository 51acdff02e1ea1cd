// The result pair that the client's objects report through.
//
// A result word 0x20SSCCCC names the component SS and its case CCCC; 0 means no failure. The
// error word holds the system error that went with the failure, a lower component's result code,
// or 0x20SS0001 when the component refused by itself and there is no system error.
#pragma once

#include "host/wintypes.h"

// Component numbers (the SS of a result code).
inline constexpr BYTE RESULT_COMPONENT_SOCKET = 0x02;
inline constexpr BYTE RESULT_COMPONENT_REGISTRY = 0x03;
inline constexpr BYTE RESULT_COMPONENT_DISCOVERY = 0x04;
inline constexpr BYTE RESULT_COMPONENT_SHELL = 0x05;
inline constexpr BYTE RESULT_COMPONENT_VERSION = 0x08;
inline constexpr BYTE RESULT_COMPONENT_UPDATER = 0x09;
inline constexpr BYTE RESULT_COMPONENT_PLATFORM_DIALOG = 0x0B;
inline constexpr BYTE RESULT_COMPONENT_CONNECTION = 0x0D;
inline constexpr BYTE RESULT_COMPONENT_SETTINGS = 0x0E;
inline constexpr BYTE RESULT_COMPONENT_PROVISIONING = 0x0F;
inline constexpr BYTE RESULT_COMPONENT_SETUP = 0x10;

constexpr DWORD MakeResultCode(BYTE component, WORD code) {
    return 0x20000000u | (static_cast<DWORD>(component) << 16) | code;
}

// The error word of a refusal by the component itself.
constexpr DWORD NoSystemError(BYTE component) {
    return MakeResultCode(component, 1);
}

class CResultError {
public:
    CResultError() = default;
    CResultError(const CResultError&) = default;
    CResultError& operator=(const CResultError&) = default;
    virtual ~CResultError() = default;

    DWORD GetResult() const { return m_dwResult; }
    DWORD GetError() const { return m_dwError; }

    // An operation that reports through the pair starts with this.
    void ClearError() {
        m_dwResult = 0;
        m_dwError = 0;
    }

    // Records a failure. Each word is written only while it is still 0, so the first failure
    // of an operation wins. Returns the result word as it now stands.
    DWORD SetFailure(DWORD result, DWORD error = 0) {
        if (m_dwResult == 0) m_dwResult = result;
        if (m_dwError == 0) m_dwError = error;
        return m_dwResult;
    }

    // Takes over both words of another pair, as a copy does.
    void CopyResult(const CResultError& other) {
        m_dwResult = other.m_dwResult;
        m_dwError = other.m_dwError;
    }

protected:
    DWORD m_dwResult = 0;
    DWORD m_dwError = 0;
};
