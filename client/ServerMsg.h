// What the login thread hands to the main thread: a login result (CServerMsg) or a server
// payload (CPayloadMsg), each with the TLV item it carries.
#pragma once

#include "ResultError.h"
#include "host/wintypes.h"

inline constexpr BYTE TLV_TYPE_URL = 4;
inline constexpr BYTE TLV_TYPE_ADDRESS = 5;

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

// A plain record, allocated zeroed; its owner frees m_pData with free() and the record.
struct CPayloadMsg {
    BYTE m_kind;
    DWORD m_word;
    DWORD m_dataLength;
    BYTE m_extra1;
    DWORD m_extra2;
    DWORD m_extra3;
    BYTE* m_pData;
};
