#include "ServerMsg.h"

#include <cstdlib>
#include <cstring>

#include "host/win32.h"

CTlvItem::CTlvItem(const CTlvItem& other) {
    Set(other.m_type, other.m_length, other.m_pData);
}

CTlvItem& CTlvItem::operator=(const CTlvItem& other) {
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
    m_pData = static_cast<BYTE*>(std::calloc(characters * 2, 1));
    if (m_pText == nullptr || m_pData == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(m_pText, text, characters * sizeof(WCHAR));
    if (WideCharToMultiByte(CP_ACP, 0, text, characters, reinterpret_cast<LPSTR>(m_pData),
                            characters * 2, nullptr, nullptr) == 0)
        return GetLastError();
    return 0;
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
