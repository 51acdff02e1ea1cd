// CRasEngine: the dial engine over the RAS functions of 32-bit Windows, bound by name at run time
// from rasapi32.dll or rnaph.dll so that the dialer starts on every Windows version, with the
// statistics each version allows: PerfStats on Windows 9x, PDH on NT 4, RAS connection statistics
// on Windows 2000 and later.
#pragma once

#include <vector>

#include "dialer/core/ConnectionStats.h"
#include "dialer/core/Connectoid.h"
#include "dialer/engine/DialEngine.h"
#include "host/ras.h"

class CRasEngine : public CDialEngine {
public:
    CRasEngine();
    ~CRasEngine() override;
    CRasEngine(const CRasEngine&) = delete;
    CRasEngine& operator=(const CRasEngine&) = delete;

    int SetEntry(const Connectoid& entry) override;
    int DeleteEntry(const Connectoid& entry) override;
    int Dial(HWND notify, const Connectoid& entry) override;
    const DialEngineItem* RefreshConnections(const CStringArray& entryNames) override;
    const DialEngineItem* EnumEntries(const CStringArray& deviceNames) override;
    ConnectionStats* GetStatistics(Connectoid& entry, BOOL firstRequest) override;
    Connectoid* GetEntry(const Connectoid& entry) override;
    int GetConnectState(const Connectoid& entry) override;
    const DialEngineItem* EnumDevices() override;
    LPCTSTR GetErrorText(DWORD code) override;
    DWORD HangUp(Connectoid& entry) override;
    BOOL Bind() override;

    // The functions that failed to bind, their names run together.
    LPCTSTR GetMissingNames() const { return m_szMissing; }

private:
    // The statistics each system allows.
    enum OsKind { kWin9x = 1, kNt4 = 2, kNt50 = 3, kNtLater = 4 };

    using PfnRasGetEntryProperties = DWORD (*)(LPCTSTR, LPCTSTR, LPRASENTRY, LPDWORD, LPBYTE,
                                               LPDWORD);
    using PfnRasSetEntryProperties = DWORD (*)(LPCTSTR, LPCTSTR, LPRASENTRY, DWORD, LPBYTE, DWORD);
    using PfnRasDeleteEntry = DWORD (*)(LPCTSTR, LPCTSTR);
    using PfnRasEnumDevices = DWORD (*)(LPRASDEVINFO, LPDWORD, LPDWORD);
    using PfnRasEnumEntries = DWORD (*)(LPCTSTR, LPCTSTR, LPRASENTRYNAME, LPDWORD, LPDWORD);
    using PfnRasGetEntryDialParams = DWORD (*)(LPCTSTR, LPRASDIALPARAMS, LPBOOL);
    using PfnRasSetEntryDialParams = DWORD (*)(LPCTSTR, LPRASDIALPARAMS, BOOL);
    using PfnRasDial = DWORD (*)(LPRASDIALEXTENSIONS, LPCTSTR, LPRASDIALPARAMS, DWORD, LPVOID,
                                 LPHRASCONN);
    using PfnRasGetErrorString = DWORD (*)(UINT, LPTSTR, DWORD);
    using PfnRasHangUp = DWORD (*)(HRASCONN);
    using PfnRasGetConnectStatus = DWORD (*)(HRASCONN, LPRASCONNSTATUS);
    using PfnRasEnumConnections = DWORD (*)(LPRASCONN, LPDWORD, LPDWORD);
    using PfnPdhOpenQuery = PDH_STATUS (*)(LPCSTR, DWORD_PTR, PDH_HQUERY*);
    using PfnPdhAddCounter = PDH_STATUS (*)(PDH_HQUERY, LPCSTR, DWORD_PTR, PDH_HCOUNTER*);
    using PfnPdhCollectQueryData = PDH_STATUS (*)(PDH_HQUERY);
    using PfnPdhGetFormattedCounterValue = PDH_STATUS (*)(PDH_HCOUNTER, DWORD, LPDWORD,
                                                          PPDH_FMT_COUNTERVALUE);
    using PfnPdhCloseQuery = PDH_STATUS (*)(PDH_HQUERY);
    using PfnRasGetConnectionStatistics = DWORD (*)(HRASCONN, PRAS_STATS);

    using ConnectionMap = CMap<CString, LPCTSTR, RASCONN*, RASCONN*>;

    // A RAS function: its name with "A" ("W" in the UTF-16 build) and then as it stands, in
    // rasapi32.dll and then in rnaph.dll; that name goes to the missing names when none is found.
    template <class F>
    void BindRas(F& slot, const char* name) {
        slot = reinterpret_cast<F>(FindRas(name));
    }
    FARPROC FindRas(const char* name);
    template <class F>
    void BindPdh(F& slot, const char* name) {
        slot = reinterpret_cast<F>(FindPdh(name));
    }
    FARPROC FindPdh(const char* name);
    void AddMissing(LPCTSTR name);
    void FreeModules();

    // The RASCONN the map keeps for the entry, or null.
    RASCONN* FindConnection(LPCTSTR entryName) const;
    void ForgetConnections();
    // The RAS device type for the device name, by the kept device table.
    LPCTSTR DeviceTypeOf(LPCTSTR deviceName) const;
    // The dial parameters of the entry, with its account (the domain cut to RAS's 15).
    static void FillAccount(RASDIALPARAMS& params, const Connectoid& entry, bool password);

    void StatisticsByRas(const Connectoid& entry, ConnectionStats& baseline);
    void StatisticsByPdh(const Connectoid& entry);
    void StatisticsByPerfStats(const Connectoid& entry, int slot, BOOL firstRequest);
    // The slot's adapter counters from HKEY_DYN_DATA "PerfStats\<key>": received, sent.
    static bool ReadPerfStats(LPCTSTR key, int slot, DWORD& received, DWORD& sent);
    void StartPerfStats(int slot);
    void StopPerfStats(int slot);
    void ClosePerfQuery();

    PfnRasGetEntryProperties m_pfnRasGetEntryProperties = nullptr;
    PfnRasSetEntryProperties m_pfnRasSetEntryProperties = nullptr;
    PfnRasDeleteEntry m_pfnRasDeleteEntry = nullptr;
    PfnRasEnumDevices m_pfnRasEnumDevices = nullptr;
    PfnRasEnumEntries m_pfnRasEnumEntries = nullptr;
    PfnRasGetEntryDialParams m_pfnRasGetEntryDialParams = nullptr;
    PfnRasSetEntryDialParams m_pfnRasSetEntryDialParams = nullptr;
    PfnRasDial m_pfnRasDial = nullptr;
    PfnRasGetErrorString m_pfnRasGetErrorString = nullptr;
    PfnRasHangUp m_pfnRasHangUp = nullptr;
    PfnRasGetConnectStatus m_pfnRasGetConnectStatus = nullptr;
    PfnRasEnumConnections m_pfnRasEnumConnections = nullptr;
    PfnPdhOpenQuery m_pfnPdhOpenQuery = nullptr;
    PfnPdhAddCounter m_pfnPdhAddCounterA = nullptr;
    PfnPdhCollectQueryData m_pfnPdhCollectQueryData = nullptr;
    PfnPdhGetFormattedCounterValue m_pfnPdhGetFormattedCounterValue = nullptr;
    PfnPdhCloseQuery m_pfnPdhCloseQuery = nullptr;
    PfnRasGetConnectionStatistics m_pfnRasGetConnectionStatistics = nullptr;

    TCHAR m_szMissing[512] = {};
    HMODULE m_hRnaph = 0;
    HMODULE m_hRasApi32 = 0;
    HMODULE m_hPdh = 0;
    BOOL m_bBound = FALSE;

    // The RASDEVINFO table of the last successful EnumDevices, kept for the process (-1 after a
    // failure).
    static std::vector<RASDEVINFO> s_devices;
    static int s_deviceCount;
    static bool s_devicesRead;

    // Entry name to the connection (handle and entry name) of every call the engine knows.
    ConnectionMap m_connections;
    DWORD m_dwLastError = 0;
    int m_nOsKind = kNtLater;
    PDH_HQUERY m_hQuery = 0;
    BOOL m_bQueryOpen = FALSE;
    PDH_HCOUNTER m_hCounters[4] = {};

    std::vector<DialEngineItem> m_connectionList;
    std::vector<DialEngineItem> m_entryList;
    std::vector<DialEngineItem> m_deviceList;

    ConnectionStats m_stats;
    // Adapter slots 1 and 2 keep their own; slot 0 shares the output record. On Windows 9x a
    // baseline's byte counts are the adapter's counts at the session's start and its rates the
    // counts of the previous sample.
    ConnectionStats m_baseline[2];
    BOOL m_bPerfStatsStarted[2] = {};

    Connectoid m_entry;
    TCHAR m_szErrorText[256] = {};

    // The port whose counters are in use, one for the whole process.
    static TCHAR s_szPortName[64];
};
