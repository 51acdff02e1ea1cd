// The provisioning file reader and applier: a UTF-16LE file in the syntax of a registry export
// file ("client.ini"), read into a list of entries and, on request, written into the registry.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ResultError.h"
#include "host/wintypes.h"

// Result codes (the first one set wins; one set while parsing stops the parse and discards the
// line that set it, so the entries before it are still applied).
inline constexpr DWORD CONFIG_NO_MEMORY_ENTRY = 0x200F0002;
inline constexpr DWORD CONFIG_VALUE_NO_EQUALS = 0x200F0003;
inline constexpr DWORD CONFIG_DIRECTIVE_NO_EQUALS = 0x200F0004;
inline constexpr DWORD CONFIG_SERVER_TEST_FAILED = 0x200F0005;
inline constexpr DWORD CONFIG_OPEN_FAILED = 0x200F0006;
inline constexpr DWORD CONFIG_OSERVER_TEST_FAILED = 0x200F0007;
inline constexpr DWORD CONFIG_DEVICE_TEST_FAILED = 0x200F0008;
// A registry key could not be opened, or a value written or deleted, while applying; the
// error word holds the registry's error. The file has then not been applied: its caller keeps
// it, and the next apply writes it again.
inline constexpr DWORD CONFIG_WRITE_FAILED = 0x200F0009;
// A line the reader cannot take: a value line whose name or string lacks its closing quote,
// or whose number or byte list lacks the ':', and any line over CONFIG_LINE_MAX characters.
inline constexpr DWORD CONFIG_BAD_LINE = 3;
// No memory for the name or string of a value line, or for a directive's name.
inline constexpr DWORD CONFIG_NO_MEMORY_TEXT = 2;

enum ConfigEntryType : DWORD {
    CONFIG_KEY = 1,
    CONFIG_STRING = 2,
    CONFIG_NUMBER = 3,
    CONFIG_BINARY = 4,
    CONFIG_DIRECTIVE = 5,
};

struct ConfigEntry {
    DWORD type = 0;
    // Key path, value name or directive name.
    std::u16string name;
    // Bytes of a binary value; 0 otherwise.
    DWORD byteLength = 0;
    std::u16string text;      // CONFIG_STRING
    DWORD number = 0;         // CONFIG_NUMBER
    LONG directive = 0;       // CONFIG_DIRECTIVE
    std::vector<BYTE> bytes;  // CONFIG_BINARY
};

class CConfigFile : public CResultError {
public:
    // Characters of one line, its LF and a CR before the LF not counted.
    static constexpr int kLineMax = 260;

    CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;
    ~CConfigFile() override;

    // The full path of the file (at most 259 characters are kept). Returns 0.
    DWORD SetPath(LPCWSTR path);
    // Reads the file into the entry list and, with `apply`, writes the entries parsed so far
    // into the registry (also after a bad line). Returns the result code.
    DWORD Process(BOOL apply);
    // The same over bytes in memory, for callers that hold the file's content already.
    DWORD ProcessBytes(const BYTE* data, size_t size, BOOL apply);
    // The first entry of any type named exactly `name`. With `reparse` the file is read again
    // first (without applying), and a failed read finds nothing. None without a path.
    const ConfigEntry* FindEntry(LPCWSTR name, BOOL reparse);

    DWORD EntryCount() const { return static_cast<DWORD>(m_entries.size()); }
    const ConfigEntry* Entry(DWORD index) const { return m_entries[index].get(); }

private:
    void ClearEntries();
    void Parse();
    // False at the end of the input (or a read error).
    bool ReadChar(WCHAR* c);
    // The next line into m_szLine; false at the end of the input. An over-long line sets
    // CONFIG_BAD_LINE.
    bool ReadLine();
    // Returns the result code the line set, or 0.
    DWORD ParseLine();
    DWORD ParseKey();
    DWORD ParseValue();
    DWORD ParseDirective();
    // The byte list of a binary value starting at m_szLine[start], continued over lines.
    void ReadBytes(size_t start, std::vector<BYTE>& bytes);
    void Apply();
    // Records a failure of the current line in the pair and the trace.
    DWORD LineFailure(DWORD result);

    HANDLE m_hFile;
    WCHAR m_szLine[kLineMax + 1];
    WCHAR m_szPath[MAX_PATH];
    DWORD m_cchLine;
    // In file order; the reader owns them.
    std::vector<std::unique_ptr<ConfigEntry>> m_entries;
    // Physical lines read so far, for the trace.
    DWORD m_nLine = 0;

    // The input being parsed: the open file through a read buffer, or bytes in memory.
    const BYTE* m_pInput = nullptr;
    size_t m_cbInput = 0;
    size_t m_nInputPos = 0;
    std::vector<BYTE> m_readBuffer;
    bool m_fInputEnded = false;
};
