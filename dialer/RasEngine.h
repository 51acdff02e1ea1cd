// CRasEngine: the dial engine over the RAS functions of 32-bit Windows. Not built yet: every
// operation says so on standard error and reports the failure a RAS error would give.
#pragma once

#include "DialEngine.h"

class CRasEngine : public CDialEngine {
public:
    int SetEntry(const Connectoid& entry) override;
    int DeleteEntry(const Connectoid& entry) override;
    int Dial(HWND notify, const Connectoid& entry) override;
    const DialEngineItem* RefreshConnections(const CStringArray& entryNames) override;
    const DialEngineItem* EnumEntries(const CStringArray& deviceNames) override;
    ConnectionStats* GetStatistics(Connectoid& entry, BOOL firstRequest) override;
    Connectoid* GetEntry(const Connectoid& entry) override;
    int GetConnectState(const Connectoid& entry) override;
    const DialEngineItem* EnumDevices() override;
    const char* GetErrorText(DWORD code) override;
    DWORD HangUp(Connectoid& entry) override;
    BOOL Bind() override;
};
