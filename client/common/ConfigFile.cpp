#include "ConfigFile.h"

#include <new>
#include <string_view>

#include "RegistryKey.h"
#include "TraceLog.h"
#include "host/win32.h"

namespace {

constexpr WCHAR kByteOrderMark = 0xFEFF;
constexpr size_t kReadChunk = 4096;
constexpr DWORD kNoSystemError = NoSystemError(RESULT_COMPONENT_PROVISIONING);

int HexDigit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

CConfigFile::CConfigFile() : m_hFile(INVALID_HANDLE_VALUE), m_szLine{}, m_szPath{}, m_cchLine(0) {}

CConfigFile::~CConfigFile() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    ClearEntries();
}

DWORD CConfigFile::SetPath(LPCWSTR path) {
    lstrcpynW(m_szPath, path != nullptr ? path : u"", MAX_PATH);
    return 0;
}

void CConfigFile::ClearEntries() {
    m_entries.clear();
}

DWORD CConfigFile::Process(BOOL apply) {
    CTraceScope trace(u"CConfigFile::Process");
    ClearError();
    ClearEntries();
    m_hFile = CreateFileW(m_szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        SetFailure(CONFIG_OPEN_FAILED, GetLastError());
        trace.Info(u"no provisioning file %s (%u)", m_szPath, GetError());
        return GetResult();
    }
    m_pInput = nullptr;
    m_cbInput = 0;
    m_nInputPos = 0;
    m_readBuffer.assign(kReadChunk, 0);
    Parse();
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_readBuffer.clear();
    if (apply) Apply();
    return GetResult();
}

DWORD CConfigFile::ProcessBytes(const BYTE* data, size_t size, BOOL apply) {
    ClearError();
    ClearEntries();
    m_pInput = data;
    m_cbInput = data != nullptr ? size : 0;
    m_nInputPos = 0;
    Parse();
    m_pInput = nullptr;
    m_cbInput = 0;
    if (apply) Apply();
    return GetResult();
}

const ConfigEntry* CConfigFile::FindEntry(LPCWSTR name, BOOL reparse) {
    if (m_szPath[0] == 0 || name == nullptr) return nullptr;
    if (reparse && Process(FALSE) != 0) return nullptr;
    std::u16string_view wanted(name);
    for (const auto& entry : m_entries) {
        if (entry->name == wanted) return entry.get();
    }
    return nullptr;
}

void CConfigFile::Parse() {
    m_fInputEnded = false;
    m_nLine = 0;
    while (GetResult() == 0 && ReadLine()) ParseLine();
    // Reaching the end is no failure, but leaves its trace in the error word.
    if (GetResult() == 0 && m_fInputEnded) {
        DWORD error = GetLastError();
        SetFailure(0, error != 0 ? error : static_cast<DWORD>(-1));
    }
}

bool CConfigFile::ReadChar(WCHAR* c) {
    if (m_fInputEnded) return false;
    if (m_hFile != INVALID_HANDLE_VALUE && m_cbInput - m_nInputPos < sizeof(WCHAR)) {
        // Refill, keeping an odd byte left over from the last read.
        size_t kept = m_cbInput - m_nInputPos;
        if (kept != 0) m_readBuffer[0] = m_readBuffer[m_nInputPos];
        DWORD got = 0;
        BOOL ok = ReadFile(m_hFile, m_readBuffer.data() + kept,
                           static_cast<DWORD>(m_readBuffer.size() - kept), &got, nullptr);
        m_pInput = m_readBuffer.data();
        m_cbInput = ok ? kept + got : kept;
        m_nInputPos = 0;
    }
    // A lone byte at the very end is no character and is dropped.
    if (m_cbInput - m_nInputPos < sizeof(WCHAR)) {
        m_fInputEnded = true;
        return false;
    }
    *c = static_cast<WCHAR>(m_pInput[m_nInputPos] | (m_pInput[m_nInputPos + 1] << 8));
    m_nInputPos += sizeof(WCHAR);
    return true;
}

bool CConfigFile::ReadLine() {
    m_cchLine = 0;
    m_szLine[0] = 0;
    // A line over the limit is refused whole: cut, its tail would be read as a line of its
    // own, and a long value could then smuggle in a key or value line.
    auto store = [this](WCHAR c) {
        if (m_cchLine == static_cast<DWORD>(kLineMax)) {
            LineFailure(CONFIG_BAD_LINE);
            return false;
        }
        m_szLine[m_cchLine++] = c;
        return true;
    };
    bool any = false;
    bool pendingCr = false;
    WCHAR c;
    while (ReadChar(&c)) {
        if (!any) {
            any = true;
            ++m_nLine;
            if (c == kByteOrderMark) continue;
        }
        if (c == u'\n') {
            pendingCr = false;
            break;
        }
        // A CR is held back until the next character shows whether it ends the line.
        if (pendingCr && !store(u'\r')) return false;
        pendingCr = c == u'\r';
        if (!pendingCr && !store(c)) return false;
    }
    if (!any) return false;
    // The last line, without LF, keeps a CR at its end.
    if (pendingCr && !store(u'\r')) return false;
    m_szLine[m_cchLine] = 0;
    return true;
}

DWORD CConfigFile::LineFailure(DWORD result) {
    SetFailure(result, kNoSystemError);
    CTraceScope trace(u"CConfigFile::Process");
    trace.Error(u"line %u refused (0x%x)", m_nLine, result);
    return result;
}

DWORD CConfigFile::ParseLine() {
    if (m_cchLine == 0) return 0;
    DWORD result = 0;
    try {
        switch (m_szLine[0]) {
            case u'[':
                result = ParseKey();
                break;
            case u'"':
                result = ParseValue();
                break;
            case u'$':
                result = ParseDirective();
                break;
            default:  // blank lines, comments, a header line
                break;
        }
    } catch (const std::bad_alloc&) {
        result = CONFIG_NO_MEMORY_TEXT;
    }
    if (result != 0 && GetResult() == 0) LineFailure(result);
    return result;
}

DWORD CConfigFile::ParseKey() {
    // The path is the line without its first and last characters, whatever the last one is.
    std::u16string_view line(m_szLine, m_cchLine);
    std::u16string_view path = line.size() >= 2 ? line.substr(1, line.size() - 2) : u"";
    std::unique_ptr<ConfigEntry> entry(new (std::nothrow) ConfigEntry);
    if (!entry) return 0;  // a key line without memory is skipped
    try {
        entry->type = CONFIG_KEY;
        entry->name = path;
        m_entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

DWORD CConfigFile::ParseValue() {
    std::u16string_view line(m_szLine, m_cchLine);
    size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) return CONFIG_VALUE_NO_EQUALS;
    WCHAR kind = equals + 1 < line.size() ? line[equals + 1] : 0;
    if (kind != u'"' && kind != u'd' && kind != u'h') return 0;

    size_t nameEnd = line.find(u'"', 1);
    if (nameEnd == std::u16string_view::npos) return CONFIG_BAD_LINE;

    std::unique_ptr<ConfigEntry> entry(new (std::nothrow) ConfigEntry);
    if (!entry) return CONFIG_NO_MEMORY_ENTRY;
    entry->name = line.substr(1, nameEnd - 1);

    if (kind == u'"') {
        // Verbatim between the third and fourth quotes: no escapes in this format.
        size_t open = line.find(u'"', nameEnd + 1);
        size_t close = open == std::u16string_view::npos ? open : line.find(u'"', open + 1);
        if (close == std::u16string_view::npos) return CONFIG_BAD_LINE;
        entry->type = CONFIG_STRING;
        entry->text = line.substr(open + 1, close - open - 1);
    } else {
        size_t colon = line.find(u':', nameEnd + 1);
        if (colon == std::u16string_view::npos) return CONFIG_BAD_LINE;
        if (kind == u'd') {
            entry->type = CONFIG_NUMBER;
            DWORD number = 0;
            for (size_t i = colon + 1; i < line.size() && HexDigit(line[i]) >= 0; ++i)
                number = (number << 4) | static_cast<DWORD>(HexDigit(line[i]));
            entry->number = number;
        } else {
            entry->type = CONFIG_BINARY;
            ReadBytes(colon + 1, entry->bytes);
            // The list may have run into a line the reader refused.
            if (GetResult() != 0) return GetResult();
            entry->byteLength = static_cast<DWORD>(entry->bytes.size());
        }
    }
    m_entries.push_back(std::move(entry));
    return 0;
}

void CConfigFile::ReadBytes(size_t start, std::vector<BYTE>& bytes) {
    size_t pos = start;
    for (;;) {
        bool continued = false;
        while (pos < m_cchLine) {
            WCHAR c = m_szLine[pos];
            int high = HexDigit(c);
            int low = pos + 1 < m_cchLine ? HexDigit(m_szLine[pos + 1]) : -1;
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<BYTE>(high << 4 | low));
                pos += 2;
            } else if (c == u'\\') {
                continued = true;
                break;
            } else {
                // Commas and white space separate bytes; anything else (a lone digit
                // included) is skipped.
                ++pos;
            }
        }
        if (!continued || !ReadLine()) return;
        pos = 0;
    }
}

DWORD CConfigFile::ParseDirective() {
    std::u16string_view line(m_szLine, m_cchLine);
    size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) return CONFIG_DIRECTIVE_NO_EQUALS;
    std::unique_ptr<ConfigEntry> entry(new (std::nothrow) ConfigEntry);
    if (!entry) return CONFIG_NO_MEMORY_ENTRY;
    entry->type = CONFIG_DIRECTIVE;
    entry->name = line.substr(1, equals - 1);
    // m_szLine is terminated after the line, so the number ends there at the latest.
    entry->directive = _wtol(m_szLine + equals + 1);
    m_entries.push_back(std::move(entry));
    return 0;
}

void CConfigFile::Apply() {
    CTraceScope trace(u"CConfigFile::Apply");

    LONG override = 0;
    for (const auto& entry : m_entries) {
        if (entry->type == CONFIG_DIRECTIVE &&
            _wcsicmp(entry->name.c_str(), u"ServerOverride") == 0) {
            override = entry->directive;
            break;
        }
    }

    // Values go to the key of the last key line. Before any key line, and under a root other
    // than the two below, they are skipped; under a key that could not be opened they are
    // not written, and that failure has been recorded once for the key.
    enum class Target { Skip, Open, Failed } target = Target::Skip;
    CRegistryKey key;

    // Parsing leaves its end-of-input trace in the error word while the result is 0: the first
    // failure of applying replaces it, so that the error word is the registry's.
    auto applyFailure = [&](DWORD result, DWORD error) {
        if (GetResult() == 0) m_dwError = 0;
        SetFailure(result, error);
    };
    auto failed = [&](const ConfigEntry& entry, LPCWSTR what) {
        applyFailure(CONFIG_WRITE_FAILED, key.GetError() != 0 ? key.GetError() : key.GetResult());
        trace.Error(u"%s %s failed (0x%x, %u)", what, entry.name.c_str(), key.GetResult(),
                    key.GetError());
    };
    auto write = [&](const ConfigEntry& entry) {
        DWORD rc = 0;
        switch (entry.type) {
            case CONFIG_STRING:
                rc = key.SetString(entry.name.c_str(), entry.text.c_str(),
                                   static_cast<DWORD>((entry.text.size() + 1) * sizeof(WCHAR)));
                break;
            case CONFIG_NUMBER:
                rc = key.SetDword(entry.name.c_str(), entry.number);
                break;
            case CONFIG_BINARY:
                rc = key.SetBinary(entry.name.c_str(), entry.bytes.data(), entry.byteLength);
                break;
            default:
                return;
        }
        if (rc != 0) failed(entry, u"writing");
    };
    // The keep-existing rule: written only when the current key has no such value yet.
    auto writeIfAbsent = [&](const ConfigEntry& entry, DWORD testFailed) {
        BOOL exists = FALSE;
        if (key.ValueExists(entry.name.c_str(), &exists) != 0) {
            applyFailure(testFailed, key.GetError());
            trace.Error(u"cannot test %s (0x%x)", entry.name.c_str(), key.GetResult());
            return;
        }
        if (!exists) write(entry);
    };

    for (const auto& entry : m_entries) {
        const ConfigEntry& e = *entry;
        if (e.type == CONFIG_KEY) {
            key.Close();
            std::u16string_view path = e.name;
            HKEY root = 0;
            if (StartsWith(path, u"HKEY_CURRENT_USER")) {
                root = HKEY_CURRENT_USER;
                path.remove_prefix(std::u16string_view(u"HKEY_CURRENT_USER").size());
            } else if (StartsWith(path, u"HKEY_LOCAL_MACHINE")) {
                root = HKEY_LOCAL_MACHINE;
                path.remove_prefix(std::u16string_view(u"HKEY_LOCAL_MACHINE").size());
            }
            if (root == 0) {
                target = Target::Skip;
                continue;
            }
            // One separator character after the root's name.
            if (!path.empty()) path.remove_prefix(1);
            // The key class names no root itself: an empty rest fails to open like any
            // other key that cannot be opened.
            std::u16string subkey(path);
            target = key.Open(root, subkey.c_str()) == 0 ? Target::Open : Target::Failed;
            if (target == Target::Failed) failed(e, u"opening");
            continue;
        }
        if (target != Target::Open) continue;
        if (e.type == CONFIG_STRING && e.name == u"MarvokServer") {
            if (override != 0) {
                if (key.DeleteValue(u"ServerIP") != 0) failed(e, u"clearing ServerIP for");
                if (key.DeleteValue(u"Port") != 0) failed(e, u"clearing Port for");
                write(e);
            } else {
                writeIfAbsent(e, CONFIG_SERVER_TEST_FAILED);
            }
        } else if (e.type == CONFIG_NUMBER && e.name == u"OServer") {
            writeIfAbsent(e, CONFIG_OSERVER_TEST_FAILED);
        } else if (e.type == CONFIG_NUMBER && e.name == u"Device") {
            writeIfAbsent(e, CONFIG_DEVICE_TEST_FAILED);
        } else {
            write(e);
        }
    }
    key.Close();
}
