// The login request and the login response of the optimisation server, and the big-endian
// field writers and readers their bodies are made with.
#pragma once

#include "ServerMsg.h"
#include "host/wintypes.h"

// Writers: each returns the position after the field. They do not check room.
BYTE* PutU8(BYTE* position, BYTE value);
BYTE* PutU16(BYTE* position, WORD value);
BYTE* PutU32(BYTE* position, DWORD value);

// Readers: null when fewer than the field's bytes remain (nothing is read). Otherwise the
// value is read; when bytes remain after the field the count drops by its size and the answer
// is the position after it; when the field took the last bytes, the count becomes 0 and the
// answer is the field's own position.
const BYTE* GetU8(const BYTE* position, BYTE* value, DWORD* remaining);
const BYTE* GetU16(const BYTE* position, WORD* value, DWORD* remaining);
const BYTE* GetU32(const BYTE* position, DWORD* value, DWORD* remaining);

// A big-endian 32-bit number at p, without checks.
inline DWORD ReadU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 |
           static_cast<DWORD>(p[2]) << 8 | p[3];
}

inline constexpr DWORD LOGIN_REQUEST_HEADER_BYTES = 22;
inline constexpr DWORD LOGIN_RESPONSE_HEADER_BYTES = 9;
inline constexpr BYTE ORIGIN_SERVER_NONE = 255;

class CLoginRequest {
public:
    CLoginRequest() = default;
    CLoginRequest(const CLoginRequest&) = delete;
    CLoginRequest& operator=(const CLoginRequest&) = delete;
    ~CLoginRequest();

    // 1, or 0 when memory ran out.
    int AddTlv(const CTlvItem& item);
    // The body (owned by the request, valid until the next Serialize), or null.
    const BYTE* Serialize();
    DWORD BodyLength() const { return m_dwHeaderLength + m_dwTlvLength; }

    BYTE m_first = 0;
    BYTE m_second = 0;
    BYTE m_originServer = ORIGIN_SERVER_NONE;
    BYTE m_modelCode = 255;
    DWORD m_deviceId = 0;
    BYTE m_major = 0;
    BYTE m_minor = 0;
    WORD m_build = 0;
    DWORD m_reserved1 = 0;
    DWORD m_reserved2 = 0;
    BYTE m_constant = 1;
    BYTE m_tlvCount = 0;
    BYTE* m_pTlvs = nullptr;
    DWORD m_dwTlvLength = 0;
    DWORD m_dwHeaderLength = LOGIN_REQUEST_HEADER_BYTES;
    BYTE* m_pBody = nullptr;
};

class CLoginResponse {
public:
    CLoginResponse() = default;
    CLoginResponse(const CLoginResponse&) = delete;
    CLoginResponse& operator=(const CLoginResponse&) = delete;
    ~CLoginResponse();

    // 1 or 0. Fields read before a failure keep their new values. Every TLV must lie within
    // the body; the items of an earlier answer never outlive a new one.
    int Parse(const BYTE* body, DWORD length);
    // The first TLV item of the last answer, or null.
    const CTlvItem* FirstItem() const { return m_tlvCount > 0 ? &m_pItems[0] : nullptr; }
    void FreeItems();

    BYTE m_first = 0;
    BYTE m_second = 0;
    BYTE m_code = 15;
    BYTE m_originServer = ORIGIN_SERVER_NONE;
    DWORD m_deviceId = 0;
    BYTE m_tlvCount = 0;
    CTlvItem* m_pItems = nullptr;
    DWORD m_dwHeaderLength = LOGIN_RESPONSE_HEADER_BYTES;
};
