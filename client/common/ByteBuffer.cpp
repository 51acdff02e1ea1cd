/*
 * Keeps bytes in one malloc'ed block that grows in whole chunks, with a terminating zero kept
 * after the content. A consumed flag, set at construction, steers the rest: while it is set, an
 * append starts over at offset 0 and DetachCopy gives nothing. Appending clears it, and DetachCopy
 * or Release sets it again. Reset on unconsumed content only leaves a request, which the next
 * successful DetachCopy carries out. Tokenize copies words into a separate block and leaves the
 * content as it was.
 */
#include "ByteBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// A chunk size of 0 becomes 1 because AppendBytes divides by it. If this malloc fails, the
// capacity stays 0, so the first append takes the growing path and tries again.
CByteBuffer::CByteBuffer(DWORD chunkSize) : m_cbChunk(chunkSize == 0 ? 1 : chunkSize) {
    m_pData = static_cast<BYTE*>(malloc(m_cbChunk));
    if (m_pData != nullptr) {
        m_cbCapacity = m_cbChunk;
        m_pData[0] = 0;
    }
    m_pCurrent = m_pData;
}

CByteBuffer::~CByteBuffer() {
    free(m_pData);
}

void CByteBuffer::Reset() {
    if (!m_fConsumed) {
        m_fResetPending = 1;
        return;
    }
    m_cbLength = 0;
    m_pCurrent = m_pData;
    m_fResetPending = 0;
    if (m_pData != nullptr) m_pData[0] = 0;
}

int CByteBuffer::DetachCopy(BYTE** copy, DWORD* length) {
    if (copy != nullptr) *copy = nullptr;
    if (length != nullptr) *length = 0;
    if (copy == nullptr || m_fConsumed || m_cbLength == 0 || m_pData == nullptr) return 0;

    // A failed allocation returns before any state changes, so the content stays unconsumed and
    // the call can be repeated.
    BYTE* out = static_cast<BYTE*>(malloc(m_cbLength));
    if (out == nullptr) return 0;
    memcpy(out, m_pData, m_cbLength);
    *copy = out;
    if (length != nullptr) *length = m_cbLength;

    if (m_fResetPending) {
        m_cbLength = 0;
        m_pCurrent = m_pData;
        m_pData[0] = 0;
        m_fResetPending = 0;
    }
    m_fConsumed = 1;
    return 1;
}

int CByteBuffer::AppendString(const char* text) {
    if (text == nullptr || *text == 0) return 0;
    size_t n = strlen(text);
    if (n > UINT32_MAX) return 0;
    return AppendBytes(text, static_cast<DWORD>(n));
}

int CByteBuffer::AppendBytes(const void* bytes, DWORD count) {
    if (bytes == nullptr || count == 0) return 0;

    const uint64_t kept = m_fConsumed ? 0 : m_cbLength;
    // The sum is 64-bit because kept + count + 1 can exceed a DWORD; the extra byte is for the
    // terminator.
    const uint64_t needed = kept + count + 1;
    if (needed > m_cbCapacity) {
        // Rounds up to whole chunks: with chunks of 16, 10 bytes kept and 10 added, needed is 21
        // and the capacity becomes 32.
        const uint64_t capacity = (needed + m_cbChunk - 1) / m_cbChunk * m_cbChunk;
        if (capacity > UINT32_MAX) return 0;
        BYTE* grown = static_cast<BYTE*>(malloc(capacity));
        if (grown == nullptr) return 0;
        if (kept != 0) memcpy(grown, m_pData, kept);
        // The bytes may lie in the old storage (an append of the buffer's own content), so they
        // are copied before it is freed.
        memcpy(grown + kept, bytes, count);
        free(m_pData);
        m_pData = grown;
        m_cbCapacity = static_cast<DWORD>(capacity);
    } else {
        memmove(m_pData + kept, bytes, count);
    }

    m_pCurrent = m_pData + kept;
    m_cbLength = static_cast<DWORD>(kept + count);
    m_pData[m_cbLength] = 0;
    m_fConsumed = 0;
    return 1;
}

BYTE* CByteBuffer::Data() {
    return m_pData;
}

BYTE* CByteBuffer::FindChar(char ch) {
    // The terminator is no part of the content.
    if (m_pData == nullptr || m_cbLength == 0 || ch == 0) return nullptr;
    char* found = strchr(reinterpret_cast<char*>(m_pData), ch);
    return found == nullptr ? nullptr : reinterpret_cast<BYTE*>(found) + 1;
}

void CByteBuffer::Release(int consumed) {
    if (consumed) m_fConsumed = 1;
}

BYTE* CByteBuffer::End() {
    return m_pData == nullptr ? nullptr : m_pData + m_cbLength;
}

BYTE* CByteBuffer::Current() {
    return m_pCurrent;
}

int CByteBuffer::Tokenize(const char* delimiters, char** tokens, int highestIndex,
                          int stopAtNewline, int skipLeading) {
    if (delimiters == nullptr || tokens == nullptr || highestIndex <= 0 ||
        highestIndex >= kMaxTokens) {
        return -1;
    }
    for (int i = 0; i <= highestIndex; ++i) tokens[i] = nullptr;
    if (m_pData == nullptr || m_cbLength == 0) return -1;

    enum : BYTE { kOrdinary = 0, kDelimiter = 1, kEnd = 2 };
    BYTE classes[256] = {};
    for (const BYTE* d = reinterpret_cast<const BYTE*>(delimiters); *d != 0; ++d) {
        classes[*d] = kDelimiter;
    }
    // Set after the delimiters, so a line feed that is also a delimiter still ends the scan when
    // stopAtNewline is set.
    classes[0] = kEnd;
    if (stopAtNewline) classes[static_cast<BYTE>('\n')] = kEnd;

    DWORD starts[kMaxTokens];
    DWORD lengths[kMaxTokens];
    int count = 1;
    DWORD pos = 0;
    if (skipLeading) {
        while (classes[m_pData[pos]] == kDelimiter) ++pos;
    }
    starts[0] = pos;
    lengths[0] = 0;

    for (; classes[m_pData[pos]] != kEnd; ++pos) {
        if (classes[m_pData[pos]] == kOrdinary) {
            ++lengths[count - 1];
            continue;
        }
        if (lengths[count - 1] == 0) {
            // A run of delimiters: the empty token just moves along.
            starts[count - 1] = pos + 1;
            continue;
        }
        // A token is opened as soon as a delimiter closes the one before it, so "a " split at
        // spaces returns 1 with an empty tokens[1].
        starts[count] = pos + 1;
        lengths[count] = 0;
        ++count;
        if (count - 1 == highestIndex) break;
    }

    size_t total = 0;
    for (int i = 0; i < count; ++i) total += lengths[i];
    // One byte per token beyond the text leaves a zero from calloc after each word.
    char* block = static_cast<char*>(calloc(total + count + 1, 1));
    if (block == nullptr) return -1;
    char* out = block;
    for (int i = 0; i < count; ++i) {
        memcpy(out, m_pData + starts[i], lengths[i]);
        tokens[i] = out;
        out += lengths[i] + 1;
    }
    return count - 1;
}
