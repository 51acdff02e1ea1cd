// The TLV item, the login result and the payload message of the login exchange.
#include "ServerMsg.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "LoginMsg.h"
#include "host/win32.h"

// Takes apart the length-prefixed data of the login exchange and keeps private copies, so that a
// result or payload can outlive the receive buffer it came from. CTlvItem holds its bytes in two
// forms, 8-bit and UTF-16, and its copies, its assignment and CServerMsg go through Set, which
// frees the old buffers first. CPayloadMsg reads a fixed header whose size depends on the kind,
// then copies the data behind it. Lengths found in the input are compared with the bytes at hand
// before anything is copied.
CTlvItem::CTlvItem(const CTlvItem& other) {
    Set(other.m_type, other.m_length, other.m_pData);
}

CTlvItem& CTlvItem::operator=(const CTlvItem& other) {
    // Set frees this item's buffers before it reads the source, so assigning an item to itself
    // would copy from freed memory.
    if (this != &other) Set(other.m_type, other.m_length, other.m_pData);
    return *this;
}

CTlvItem::~CTlvItem() {
    ClearItem();
}

int CTlvItem::Set(BYTE type, WORD length, const BYTE* data) {
    ClearItem();
    m_type = type;
    m_length = length;
    // The extra zeroed element terminates the data, which itself need not end in a zero; a length
    // of 0 still gets a block.
    m_pData = static_cast<BYTE*>(std::calloc(length + 1u, 1));
    m_pText = static_cast<WCHAR*>(std::calloc(length + 1u, sizeof(WCHAR)));
    if (m_pData == nullptr || m_pText == nullptr) return 0;
    if (length > 0 && data != nullptr) {
        std::memcpy(m_pData, data, length);
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(m_pData), length, m_pText, length);
    }
    return 1;
}

DWORD CTlvItem::SetTextW(LPCWSTR text) {
    ClearItem();
    int characters = lstrlenW(text) + 1;
    m_length = static_cast<WORD>(characters);
    m_pText = static_cast<WCHAR*>(std::calloc(characters, sizeof(WCHAR)));
    // Room for two bytes for each character, terminator included; a conversion that needs more
    // fails and returns the system error.
    m_pData = static_cast<BYTE*>(std::calloc(characters * 2, 1));
    if (m_pText == nullptr || m_pData == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(m_pText, text, characters * sizeof(WCHAR));
    if (WideCharToMultiByte(CP_ACP, 0, text, characters, reinterpret_cast<LPSTR>(m_pData),
                            characters * 2, nullptr, nullptr) == 0)
        return GetLastError();
    return 0;
}

int CTlvItem::Parse(const BYTE** position, DWORD* remaining) {
    if (*remaining < TLV_HEADER_BYTES) return 0;
    const BYTE* p = *position;
    const BYTE type = p[0];
    // The length is big-endian: the bytes 01 02 mean 258.
    const WORD length = static_cast<WORD>(p[1] << 8 | p[2]);
    // The header check above keeps this subtraction from wrapping. With 10 bytes remaining, a
    // length of 7 is the longest accepted.
    if (length > *remaining - TLV_HEADER_BYTES) return 0;
    if (length != 0) {
        if (!Set(type, length, p + TLV_HEADER_BYTES)) return 0;
    } else {
        ClearItem();
        m_type = type;
    }
    *position = p + TLV_HEADER_BYTES + length;
    *remaining -= TLV_HEADER_BYTES + length;
    return 1;
}

void CTlvItem::ClearItem() {
    std::free(m_pData);
    std::free(m_pText);
    m_pData = nullptr;
    m_pText = nullptr;
    m_length = 0;
}

CServerMsg::CServerMsg(BYTE code, DWORD socket, const CResultError& result, const CTlvItem* item)
    : m_code(code), m_socket(socket), m_result(result) {
    if (item != nullptr) m_tlv.Set(item->m_type, item->m_length, item->m_pData);
}

int CPayloadMsg::Parse(const BYTE* body, DWORD length) {
    std::free(m_pData);
    // The free above needs m_pData to be null or a heap block, so the record must be zeroed before
    // its first Parse.
    m_pData = nullptr;
    m_dataLength = 0;
    if (body == nullptr || length < PAYLOAD_HEADER_BYTES) return 0;
    DWORD dataLength = 0;
    m_kind = body[0];
    m_word = ReadU32(body + 1);
    dataLength = ReadU32(body + 5);
    DWORD header = PAYLOAD_HEADER_BYTES;
    switch (m_kind) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 7:
            break;
        case PAYLOAD_KIND_EXTENDED:
            if (length < PAYLOAD_EXTENDED_HEADER_BYTES) return 0;
            m_extra1 = body[9];
            m_extra2 = ReadU32(body + 10);
            m_extra3 = ReadU32(body + 14);
            header = PAYLOAD_EXTENDED_HEADER_BYTES;
            break;
        default:
            return 0;
    }
    // `header` is at most `length` here, so the subtraction cannot wrap: 20 bytes of kind 4 leave
    // 2 for data after the 18-byte header.
    if (dataLength > length - header) return 0;
    m_dataLength = dataLength;
    if (dataLength == 0 && m_kind != PAYLOAD_KIND_EXTENDED) return 1;
    // Kind 4 gets its block also for no data; one byte keeps calloc from answering null.
    m_pData = static_cast<BYTE*>(std::calloc(dataLength != 0 ? dataLength : 1, 1));
    if (m_pData == nullptr) {
        m_dataLength = 0;
        return 0;
    }
    if (dataLength != 0) std::memcpy(m_pData, body + header, dataLength);
    return 1;
}

bool IsOpenableServerUrl(LPCWSTR url) {
    if (url == nullptr) return false;
    const std::u16string_view text(url);
    if (text.size() > SERVER_URL_MAX_CHARS) return false;
    if (text.rfind(u"http://", 0) != 0 && text.rfind(u"https://", 0) != 0) return false;
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}
