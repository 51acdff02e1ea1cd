// The login answer and payload readers over any bytes from a server: no crash, no read past
// the body, and whatever is accepted lies within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LoginMsg.h"
#include "ServerMsg.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    // The first byte chooses the reader; the rest is the body, in a block of its own size so
    // that the sanitizer sees any read past it.
    const bool payload = data[0] & 1;
    std::vector<BYTE> body(data + 1, data + size);
    const DWORD length = static_cast<DWORD>(body.size());
    const BYTE* start = body.empty() ? nullptr : body.data();
    if (payload) {
        CPayloadMsg msg{};
        if (msg.Parse(start, length)) {
            Check(msg.m_dataLength <= length);
            const DWORD header = msg.m_kind == PAYLOAD_KIND_EXTENDED ? PAYLOAD_EXTENDED_HEADER_BYTES
                                                                     : PAYLOAD_HEADER_BYTES;
            Check(header + msg.m_dataLength <= length);
            if (msg.m_dataLength != 0)
                Check(std::memcmp(msg.m_pData, body.data() + header, msg.m_dataLength) == 0);
        }
        std::free(msg.m_pData);
        return 0;
    }
    CLoginResponse response;
    if (response.Parse(start, length)) {
        DWORD used = LOGIN_RESPONSE_HEADER_BYTES;
        for (BYTE i = 0; i < response.m_tlvCount; ++i) used += 3 + response.m_pItems[i].m_length;
        Check(used <= length);
        if (const CTlvItem* item = response.FirstItem()) {
            Check(item->m_length == 0 || item->m_pData[item->m_length] == 0);
            IsOpenableServerUrl(item->m_pText);
        }
    }
    // A second answer on the same object, as the login thread reuses it.
    std::vector<BYTE> again(body.rbegin(), body.rend());
    response.Parse(again.empty() ? nullptr : again.data(), static_cast<DWORD>(again.size()));
    return 0;
}
