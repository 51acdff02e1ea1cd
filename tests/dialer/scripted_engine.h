// A dial engine whose answers the test sets and which records every call it gets, for tests of
// the connection manager, the dial sessions and the status window without the system's RAS.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialer/core/ConnectionStats.h"
#include "dialer/core/Connectoid.h"
#include "dialer/engine/DialEngine.h"

class ScriptedEngine : public CDialEngine {
public:
    // What the engine answers.
    std::vector<tstring> devices;                   // EnumDevices, in order
    std::map<tstring, Connectoid> phonebook;        // GetEntry and EnumEntries, by entry name
    std::map<tstring, int> connectStates;           // GetConnectState by entry name; else 1
    std::vector<tstring> connected;                 // the connections RefreshConnections finds
    std::map<tstring, ConnectionStats> statistics;  // GetStatistics by entry name; else none
    int setEntryResult = 1;
    int deleteEntryResult = 1;
    int dialResult = 1;
    DWORD hangUpResult = 0;
    tstring errorText = _T("scripted error");

    // What the engine was asked: "Dial Work", "HangUp Work", ... in order.
    std::vector<tstring> calls;

    int SetEntry(const Connectoid& entry) override {
        Record(_T("SetEntry"), entry.szName);
        return setEntryResult;
    }
    int DeleteEntry(const Connectoid& entry) override {
        Record(_T("DeleteEntry"), entry.szName);
        return deleteEntryResult;
    }
    int Dial(HWND, const Connectoid& entry) override {
        Record(_T("Dial"), entry.szName);
        return dialResult;
    }
    // Names the engine followed before and no longer finds come back gone (flag 1), then every
    // listed entry name it finds (flag 0), as the RAS engine answers.
    const DialEngineItem* RefreshConnections(const CStringArray& entryNames) override {
        Record(_T("RefreshConnections"), _T(""));
        std::vector<std::pair<CString, DWORD>> names;
        std::vector<tstring> followed;
        for (const tstring& name : m_followed) {
            if (!Has(connected, name)) names.emplace_back(name.c_str(), 1);
        }
        for (const tstring& name : connected) {
            bool listed = false;
            for (int i = 0; i < entryNames.GetSize() && !listed; ++i)
                listed = _tcsicmp(entryNames[i], name.c_str()) == 0;
            if (!listed) continue;
            names.emplace_back(name.c_str(), 0);
            followed.push_back(name);
        }
        m_followed = followed;
        return MakeDialEngineList(m_connectionList, names);
    }
    const DialEngineItem* EnumEntries(const CStringArray& deviceNames) override {
        Record(_T("EnumEntries"), _T(""));
        std::vector<std::pair<CString, DWORD>> names;
        for (const auto& [name, entry] : phonebook) {
            for (int i = 0; i < deviceNames.GetSize(); ++i) {
                if (deviceNames[i] == entry.szDevice) {
                    names.emplace_back(name.c_str(), 0);
                    break;
                }
            }
        }
        return MakeDialEngineList(m_entryList, names);
    }
    ConnectionStats* GetStatistics(Connectoid& entry, BOOL) override {
        auto found = statistics.find(entry.szName);
        if (found == statistics.end()) return nullptr;
        m_stats.CopyFrom(found->second);
        return &m_stats;
    }
    Connectoid* GetEntry(const Connectoid& entry) override {
        Record(_T("GetEntry"), entry.szName);
        auto found = phonebook.find(entry.szName);
        if (found == phonebook.end()) return nullptr;
        m_entry.CopyFrom(found->second);
        m_entry.bValid = 1;
        const int state = GetConnectState(m_entry);
        m_entry.bActive = state == 0 || state == 2 || state == 3;
        return &m_entry;
    }
    int GetConnectState(const Connectoid& entry) override {
        auto found = connectStates.find(entry.szName);
        return found == connectStates.end() ? 1 : found->second;
    }
    const DialEngineItem* EnumDevices() override {
        std::vector<std::pair<CString, DWORD>> names;
        for (const tstring& name : devices) names.emplace_back(name.c_str(), 0);
        return MakeDialEngineList(m_deviceList, names);
    }
    LPCTSTR GetErrorText(DWORD code) override { return code == 0 ? _T("") : errorText.c_str(); }
    DWORD HangUp(Connectoid& entry) override {
        Record(_T("HangUp"), entry.szName);
        return hangUpResult;
    }
    BOOL Bind() override { return TRUE; }

    // How many recorded calls are exactly `call` ("Dial Work").
    int Count(const tstring& call) const {
        int n = 0;
        for (const tstring& c : calls) n += c == call;
        return n;
    }

private:
    void Record(LPCTSTR what, LPCTSTR name) {
        tstring call = what;
        if (name[0] != 0) call += tstring(_T(" ")) + name;
        calls.push_back(call);
    }
    static bool Has(const std::vector<tstring>& list, const tstring& name) {
        for (const tstring& n : list)
            if (n == name) return true;
        return false;
    }

    std::vector<tstring> m_followed;
    std::vector<DialEngineItem> m_connectionList, m_entryList, m_deviceList;
    ConnectionStats m_stats = {};
    Connectoid m_entry = {};
};
