// CRegValue: one typed registry value with a default. The data buffer always ends in four zero
// bytes, so string data is terminated and a short value reads zero-padded.
#pragma once

#include <string>
#include <vector>

#include "dialer/core/RegKeyBase.h"

enum RegDataState : int {
    REGDATA_NONE = 0,
    REGDATA_DEFAULT = 1,
    REGDATA_READ = 2,
    REGDATA_DEFAULT_WRITTEN = 3,
    REGDATA_ENUMERATED = 9,
};

class CRegValue : public CRegKeyBase {
public:
    // 1 when the value was read or its default written; either way the object then holds data:
    // what was read, or the default. A value is taken with the type and size it is stored with.
    BOOL OpenDword(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, DWORD defaultValue,
                   BOOL create, BOOL write);
    BOOL OpenDword(HKEY hive, LPCTSTR path, LPCTSTR name, DWORD defaultValue, BOOL create,
                   BOOL write) {
        return OpenDword(nullptr, hive, path, name, defaultValue, create, write);
    }
    // No default when the text is null.
    BOOL OpenString(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, LPCTSTR defaultText,
                    BOOL create, BOOL write);
    BOOL OpenString(HKEY hive, LPCTSTR path, LPCTSTR name, LPCTSTR defaultText, BOOL create,
                    BOOL write) {
        return OpenString(nullptr, hive, path, name, defaultText, create, write);
    }
    // A REG_BINARY of the given bytes as its default (none when the bytes are null).
    BOOL OpenBinary(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, const BYTE* defaultData,
                    DWORD defaultLength, BOOL create, BOOL write);
    BOOL OpenBinary(HKEY hive, LPCTSTR path, LPCTSTR name, const BYTE* defaultData,
                    DWORD defaultLength, BOOL create, BOOL write) {
        return OpenBinary(nullptr, hive, path, name, defaultData, defaultLength, create, write);
    }
    // A value met by enumerating its key.
    void InitFromData(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, DWORD type,
                      const BYTE* data, DWORD length);

    DWORD GetDword() const;
    BOOL GetBool() const { return GetDword() != 0; }
    tstring GetString() const;
    // The data as held, whatever its type: data length bytes, none without data.
    std::vector<BYTE> GetBinary() const;
    // SetDword writes only when the status is 1; SetBool only then and for a REG_DWORD;
    // SetString and SetBinary whatever the status.
    BOOL SetDword(DWORD value);
    BOOL SetBool(BOOL value);
    BOOL SetString(LPCTSTR text);
    // Writes REG_BINARY with these bytes.
    BOOL SetBinary(const BYTE* bytes, DWORD length);

    const tstring& GetName() const { return m_name; }
    int GetDataState() const { return m_state; }
    DWORD GetType() const { return m_type; }
    DWORD GetLength() const { return m_length; }

private:
    BOOL Open(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, DWORD type,
              const BYTE* defaultData, DWORD defaultLength, BOOL create, BOOL write);
    BOOL Read();
    BOOL Write(DWORD type, DWORD length, const BYTE* bytes);
    void Hold(DWORD type, const BYTE* bytes, DWORD length);

    tstring m_name;
    int m_state = REGDATA_NONE;
    DWORD m_type = REG_NONE;
    DWORD m_length = 0;
    std::vector<BYTE> m_data;  // m_length + 4 bytes, or empty without data
};
