// TestOpt: an optimisation plug-in for the dialer's tests. It answers what its registration
// says and writes down every call the dialer makes.
//
// Start gives it the ids of the dialer's company, product and version strings; from them, read
// from the framework's current resource library as any plug-in would, it builds the dialer's
// root and reads, in HKEY_LOCAL_MACHINE <root>\Optimization\TestOpt:
//   StartResult (DWORD)  what GetStartResult answers, 0 when absent
//   QueryState (DWORD)   what QueryState answers, 0 when absent
//   Log (text)           a device path: each call is appended to it as one line, with its
//                        arguments and answer ("Start "Work" 4 5 1", "QueryState -> 7");
//                        nothing is written without it, or before the first Start.
// The values are read at every call, so a test may change them between calls. The entry's
// password is never written anywhere.
#include <cstring>
#include <string>

#include "afx/afxstr.h"
#include "dialer/OptimizationInterface.h"
#include "dialer/core/Connectoid.h"
#include "host/win32.h"

#define TESTOPT_API extern "C" __attribute__((visibility("default")))

namespace {

class CTestOptimization : public COptimizationInterface {
public:
    ~CTestOptimization() override { Log("Destroy"); }

    int Start(Connectoid* entry, int companyId, int productId, int versionId) override {
        m_key = "Software\\" + Text(companyId) + "\\" + Text(productId) + "\\" + Text(versionId) +
                "\\Optimization\\TestOpt";
        Log("Start \"" + std::string(entry != nullptr ? entry->szName : "") + "\" " +
            std::to_string(companyId) + " " + std::to_string(productId) + " " +
            std::to_string(versionId));
        return 0;
    }
    int GetStartResult() override { return Answer("GetStartResult", Number("StartResult")); }
    int Reserved3() override { return Answer("Reserved3", 0); }
    int Reserved4() override { return Answer("Reserved4", 0); }
    int QueryState() override { return Answer("QueryState", Number("QueryState")); }
    int Reserved6() override { return Answer("Reserved6", 0); }
    int PrepareStop() override { return Answer("PrepareStop", 0); }
    int Stop() override { return Answer("Stop", 0); }

private:
    static std::string Text(int id) {
        CString text;
        text.LoadString(static_cast<UINT>(id));
        return static_cast<LPCSTR>(text);
    }

    // The value's bytes, false when the key or the value is missing.
    bool Read(const char* name, DWORD& type, std::string& bytes) const {
        if (m_key.empty()) return false;
        HKEY key = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            bytes.assign(size, '\0');
            rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                                  &size);
            bytes.resize(size);
        }
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

    int Number(const char* name) const {
        DWORD type = 0;
        std::string bytes;
        if (!Read(name, type, bytes) || type != REG_DWORD || bytes.size() != sizeof(DWORD))
            return 0;
        DWORD value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        return static_cast<int>(value);
    }

    int Answer(const char* call, int answer) const {
        Log(std::string(call) + " -> " + std::to_string(answer));
        return answer;
    }

    void Log(const std::string& line) const {
        DWORD type = 0;
        std::string path;
        if (!Read("Log", type, path) || type != REG_SZ) return;
        path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
        if (file == INVALID_HANDLE_VALUE) return;
        SetFilePointer(file, 0, nullptr, FILE_END);
        std::string text = line + "\n";
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    std::string m_key;  // empty until Start
};

}  // namespace

TESTOPT_API COptimizationInterface* GetInterface() {
    return new CTestOptimization;
}

// The Windows dialer destroys the objects through their destructor instead.
TESTOPT_API void ReleaseInterface(COptimizationInterface* object) {
    delete object;
}
