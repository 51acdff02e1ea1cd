// A growable byte buffer for assembling HTTP requests and answers, with its tokenizer.
//
// The content is always NUL-terminated, so it can be searched as a C string. Content that was
// handed out (detached or released as consumed) is replaced, not extended, by the next append.
#pragma once

#include "host/wintypes.h"

class CByteBuffer {
public:
    // Tokenize tracks this many tokens at most, so its highest index must stay below it.
    static constexpr int kMaxTokens = 256;

    explicit CByteBuffer(DWORD chunkSize);
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // Empties the buffer when its content was consumed; otherwise the next DetachCopy empties it.
    virtual void Reset();
    // Hands out a malloc'ed copy of the content (exactly its length, no terminator), which the
    // caller frees with free(), and marks the content consumed. Returns 0 with *length 0 when
    // the content is empty or consumed, or when the copy cannot be allocated.
    virtual int DetachCopy(BYTE** copy, DWORD* length);
    // The text without its terminator; 0 for null or empty text.
    virtual int AppendString(const char* text);
    // 1 on success; 0 for no bytes, or when growing failed (the content is then unchanged).
    virtual int AppendBytes(const void* bytes, DWORD count);
    virtual ~CByteBuffer();
    virtual BYTE* Data();
    // The position just past the first `ch` in the content taken as a C string, or null.
    virtual BYTE* FindChar(char ch);
    // Ends a direct use of Data, End or Current; non-zero marks the content consumed.
    virtual void Release(int consumed);
    virtual BYTE* End();
    // The start of the piece written by the last append.
    virtual BYTE* Current();

    DWORD Length() const { return m_cbLength; }
    DWORD Capacity() const { return m_cbCapacity; }
    bool IsConsumed() const { return m_fConsumed != 0; }

    // Splits the content into words separated by any byte of `delimiters`, skipping runs of
    // delimiters. `tokens` needs room for highestIndex + 1 entries; the scan stops once the
    // token of index highestIndex begins, which then stays empty. With stopAtNewline a line feed
    // ends the scan. The words, each NUL-terminated, share one calloc'ed block starting at
    // tokens[0], which the caller frees with free(). Returns the index of the last token, or -1
    // (no delimiters, a highest index outside 1..255, empty content, no memory).
    int Tokenize(const char* delimiters, char** tokens, int highestIndex, int stopAtNewline,
                 int skipLeading);

private:
    DWORD m_cbChunk;
    BYTE* m_pData = nullptr;
    BYTE* m_pCurrent = nullptr;
    DWORD m_cbCapacity = 0;
    DWORD m_cbLength = 0;
    int m_fConsumed = 1;
    int m_fResetPending = 0;
};
