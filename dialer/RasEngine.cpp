// The RAS dial engine, not built yet: the engine stays unbound and knows no entry, device or
// connection. Each call says so on standard error.
#include "RasEngine.h"

#include <cstdio>

#include "host/winerror.h"

namespace {

// What a hang-up answers while no RAS function is bound: the call is not available.
constexpr DWORD kNotBound = ERROR_CALL_NOT_IMPLEMENTED;

void NotBuilt(const char* operation) {
    std::fprintf(stderr, "dialer: the RAS dial engine is not built yet (%s)\n", operation);
}

}  // namespace

int CRasEngine::SetEntry(const Connectoid&) {
    NotBuilt("SetEntry");
    return 0;
}

int CRasEngine::DeleteEntry(const Connectoid&) {
    NotBuilt("DeleteEntry");
    return 0;
}

int CRasEngine::Dial(HWND, const Connectoid&) {
    NotBuilt("Dial");
    return 0;
}

const DialEngineItem* CRasEngine::RefreshConnections(const CStringArray&) {
    NotBuilt("RefreshConnections");
    return nullptr;
}

const DialEngineItem* CRasEngine::EnumEntries(const CStringArray&) {
    NotBuilt("EnumEntries");
    return nullptr;
}

ConnectionStats* CRasEngine::GetStatistics(Connectoid&, BOOL) {
    NotBuilt("GetStatistics");
    return nullptr;
}

Connectoid* CRasEngine::GetEntry(const Connectoid&) {
    NotBuilt("GetEntry");
    return nullptr;
}

int CRasEngine::GetConnectState(const Connectoid&) {
    NotBuilt("GetConnectState");
    return 5;
}

const DialEngineItem* CRasEngine::EnumDevices() {
    NotBuilt("EnumDevices");
    return nullptr;
}

const char* CRasEngine::GetErrorText(DWORD) {
    NotBuilt("GetErrorText");
    return "";
}

DWORD CRasEngine::HangUp(Connectoid&) {
    NotBuilt("HangUp");
    return kNotBound;
}

BOOL CRasEngine::Bind() {
    NotBuilt("Bind");
    return FALSE;
}
