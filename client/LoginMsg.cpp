// The login request and response bodies, byte by byte, in network order.
#include "LoginMsg.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Stores without a look at the room left, as the two wider writers do, so whoever calls must have
// sized the buffer beforehand.
BYTE* PutU8(BYTE* position, BYTE value) {
    *position = value;
    return position + 1;
}

BYTE* PutU16(BYTE* position, WORD value) {
    position[0] = static_cast<BYTE>(value >> 8);
    position[1] = static_cast<BYTE>(value);
    return position + 2;
}

BYTE* PutU32(BYTE* position, DWORD value) {
    position = PutU16(position, static_cast<WORD>(value >> 16));
    return PutU16(position, static_cast<WORD>(value));
}

namespace {

// The count of bytes left, not the position, tells when the body is used up: a field that takes
// the last bytes sets the count to 0 and answers its own position, so that null can mean failure
// alone. A further read then fails on the count.
template <typename T>
const BYTE* GetField(const BYTE* position, T* value, DWORD* remaining) {
    constexpr DWORD size = sizeof(T);
    if (position == nullptr || *remaining < size) return nullptr;
    DWORD v = 0;
    // The first byte ends up highest: 0x12 0x34 read as a WORD gives 0x12, then 0x1234.
    for (DWORD i = 0; i < size; ++i) v = v << 8 | position[i];
    *value = static_cast<T>(v);
    if (*remaining == size) {
        *remaining = 0;
        return position;
    }
    *remaining -= size;
    return position + size;
}

}  // namespace

const BYTE* GetU8(const BYTE* position, BYTE* value, DWORD* remaining) {
    return GetField(position, value, remaining);
}
const BYTE* GetU16(const BYTE* position, WORD* value, DWORD* remaining) {
    return GetField(position, value, remaining);
}
const BYTE* GetU32(const BYTE* position, DWORD* value, DWORD* remaining) {
    return GetField(position, value, remaining);
}

CLoginRequest::~CLoginRequest() {
    std::free(m_pTlvs);
    std::free(m_pBody);
}

// The item's bytes are copied behind the earlier items as type, two-byte length and data. When
// realloc fails the old block is untouched, so the request keeps the items it had.
int CLoginRequest::AddTlv(const CTlvItem& item) {
    const DWORD grown = m_dwTlvLength + TLV_HEADER_BYTES + item.m_length;
    auto* tlvs = static_cast<BYTE*>(std::realloc(m_pTlvs, grown));
    if (tlvs == nullptr) return 0;
    m_pTlvs = tlvs;
    BYTE* p = PutU8(m_pTlvs + m_dwTlvLength, item.m_type);
    p = PutU16(p, item.m_length);
    if (item.m_length != 0) std::memcpy(p, item.m_pData, item.m_length);
    m_dwTlvLength = grown;
    ++m_tlvCount;
    return 1;
}

const BYTE* CLoginRequest::Serialize() {
    std::free(m_pBody);
    m_pBody = static_cast<BYTE*>(std::malloc(BodyLength()));
    if (m_pBody == nullptr) return nullptr;
    // The fixed fields below must add up to m_dwHeaderLength, 22 bytes by default: the writers
    // check no room, so a field added here needs the constant raised as well.
    BYTE* p = PutU8(m_pBody, m_first);
    p = PutU8(p, m_second);
    p = PutU8(p, m_originServer);
    p = PutU8(p, m_modelCode);
    p = PutU32(p, m_deviceId);
    p = PutU8(p, m_major);
    p = PutU8(p, m_minor);
    p = PutU16(p, m_build);
    p = PutU32(p, m_reserved1);
    p = PutU32(p, m_reserved2);
    p = PutU8(p, m_constant);
    p = PutU8(p, m_tlvCount);
    if (m_dwTlvLength != 0) std::memcpy(p, m_pTlvs, m_dwTlvLength);
    return m_pBody;
}

CLoginResponse::~CLoginResponse() {
    FreeItems();
}

void CLoginResponse::FreeItems() {
    delete[] m_pItems;
    m_pItems = nullptr;
}

int CLoginResponse::Parse(const BYTE* body, DWORD length) {
    if (body == nullptr || length == 0) return 0;
    DWORD remaining = length;
    const BYTE* p = body;
    if ((p = GetU8(p, &m_first, &remaining)) == nullptr ||
        (p = GetU8(p, &m_second, &remaining)) == nullptr ||
        (p = GetU8(p, &m_code, &remaining)) == nullptr ||
        (p = GetU8(p, &m_originServer, &remaining)) == nullptr ||
        (p = GetU32(p, &m_deviceId, &remaining)) == nullptr) {
        return 0;
    }
    BYTE count = 0;
    // The answered position is not kept: when the count is the last byte, it would be the count's
    // own place. The items are found from the header length instead.
    if (GetU8(p, &count, &remaining) == nullptr) return 0;
    // No item of an earlier answer may pass for one of this answer.
    FreeItems();
    // Stays 0 until every item has parsed, so that FirstItem answers null after a failure among
    // the items.
    m_tlvCount = 0;
    if (count == 0) return 1;
    m_pItems = new (std::nothrow) CTlvItem[count];
    if (m_pItems == nullptr) return 0;
    const BYTE* item = body + m_dwHeaderLength;
    DWORD left = length - m_dwHeaderLength;
    for (BYTE i = 0; i < count; ++i) {
        if (!m_pItems[i].Parse(&item, &left)) {
            FreeItems();
            return 0;
        }
    }
    m_tlvCount = count;
    return 1;
}
