// What the login thread hands to the main thread: a login result (CServerMsg) or a server
// payload (CPayloadMsg), each with the TLV item it carries.
#pragma once

#include "ResultError.h"
#include "host/wintypes.h"

inline constexpr BYTE TLV_TYPE_URL = 4;
inline constexpr BYTE TLV_TYPE_ADDRESS = 5;
// Type byte and 16-bit length before a TLV's data.
inline constexpr DWORD TLV_HEADER_BYTES = 3;

class CTlvItem {
public:
    CTlvItem() = default;
    CTlvItem(const CTlvItem& other);
    CTlvItem& operator=(const CTlvItem& other);
    virtual ~CTlvItem();

    // Keeps the bytes and a UTF-16 copy (the system's 8-bit conversion), each terminated.
    // 1 on success, 0 when memory ran out.
    int Set(BYTE type, WORD length, const BYTE* data);
    // The 8-bit copy by the system's conversion; the length counts the terminator. 0 or the
    // system error.
    DWORD SetTextW(LPCWSTR text);
    // One TLV from *position, of which *remaining bytes are there. The item's length is held
    // against them: a TLV that runs past the bytes received is refused (0) and nothing is
    // taken. On success (1) the position moves past the TLV and the count drops by its size.
    int Parse(const BYTE** position, DWORD* remaining);
    void ClearItem();

    BYTE m_type = 0;
    WORD m_length = 0;
    BYTE* m_pData = nullptr;
    WCHAR* m_pText = nullptr;
};

class CServerMsg {
public:
    CServerMsg() = default;
    CServerMsg(BYTE code, DWORD socket, const CResultError& result, const CTlvItem* item);
    virtual ~CServerMsg() = default;

    BYTE m_code = 15;
    DWORD m_socket = static_cast<DWORD>(-1);
    CResultError m_result;
    CTlvItem m_tlv;
};

// Payload kinds the client knows; kind 3 names a page to open.
inline constexpr BYTE PAYLOAD_KIND_URL = 3;
inline constexpr BYTE PAYLOAD_KIND_EXTENDED = 4;
inline constexpr DWORD PAYLOAD_HEADER_BYTES = 9;
inline constexpr DWORD PAYLOAD_EXTENDED_HEADER_BYTES = 18;

// A plain record, allocated zeroed; its owner frees m_pData with free() and the record.
struct CPayloadMsg {
    // Frees the old data, then reads the body. A data length beyond the bytes received fails.
    // 1 or 0.
    int Parse(const BYTE* body, DWORD length);

    BYTE m_kind;
    DWORD m_word;
    DWORD m_dataLength;
    BYTE m_extra1;
    DWORD m_extra2;
    DWORD m_extra3;
    BYTE* m_pData;
};

// Longest page address from the server that the client opens.
inline constexpr size_t SERVER_URL_MAX_CHARS = 2048;
// Whether a page address from the server may be opened in the browser: http:// or https://,
// at most SERVER_URL_MAX_CHARS characters, no control characters.
bool IsOpenableServerUrl(LPCWSTR url);
