// The local HTTP proxy that the browser talks to: a listener on one TCP address that hands
// each browser connection to a relay of its own, and the list of live relays with the thread
// that deletes finished ones.
#pragma once

#include <atomic>
#include <list>

#include "MySocket.h"
#include "RelayThreads.h"
#include "host/sync.h"
#include "host/wintypes.h"

class CHvProxySockets;

// What RunHvProxy returns when the listen mutex cannot be made or is already held.
inline constexpr int PROXY_NO_LISTEN_MUTEX = 555;
inline constexpr int PROXY_ANOTHER_LISTENER = 444;
inline constexpr int PROXY_BIND_FAILED = -11;
// The error word of the error box that a failed start of the listener shows.
inline constexpr DWORD PROXY_LISTEN_ERROR = 0x200D0028;

class HvProxy {
public:
    HvProxy(const char* pszBindAddress, DWORD dwPort);
    HvProxy(const HvProxy&) = delete;
    HvProxy& operator=(const HvProxy&) = delete;
    virtual ~HvProxy();

    // Starts the maintenance and listener threads. 0, or the system error when the listener
    // could not be started.
    DWORD InitProxy();
    // The accept loop, on the listener thread: 0, or the listener's failure.
    int RunHvProxy();
    static DWORD WINAPI Firstthread(LPVOID pProxy);
    // The host and port that optimised relays go to; an empty host makes relays to the
    // origin hosts. Closes the browser connections of the live relays first.
    void SetHalvoranServer(const char* pszHost, DWORD dwPort);
    // Ends the listener and every relay, and returns when their threads have ended.
    void ShutDown();

    int GetStatus() const { return m_iStatus; }
    // The listener's result once its thread has ended.
    int GetResult() const { return m_iResult; }
    // Relays not yet deleted.
    DWORD RelayCount() { return m_list.Count(); }
    // The threads that run the relays.
    CRelayThreads& RelayThreads() { return m_threads; }

    class CProxyList {
    public:
        CProxyList();
        CProxyList(const CProxyList&) = delete;
        CProxyList& operator=(const CProxyList&) = delete;
        ~CProxyList();

        // Starts the maintenance thread: 1 when it runs, else 0.
        int Create(HANDLE hDeleteEvent);
        void Add(CHvProxySockets* relay);
        // Takes a relay whose thread never ran out of the list.
        void Remove(CHvProxySockets* relay);
        void DeleteListObjects();
        void CloseListSockets();
        void MarkAllForDelete();
        // Marks every relay, wakes them, and returns once the maintenance thread has deleted
        // them all and ended.
        void Destroy();
        DWORD Count();

    private:
        static DWORD WINAPI maintainProc(LPVOID pList);

        CRITICAL_SECTION m_csList;
        HANDLE m_hThread = 0;
        HANDLE m_hDeleteEvent = 0;
        HANDLE m_hStartedEvent = 0;
        std::list<CHvProxySockets*> m_relays;
        std::atomic<int> m_bDestroying{0};
    };

private:
    CMySocket m_listenSocket;
    HANDLE m_hThread = 0;
    DWORD m_dwThreadId = 0;
    HANDLE m_hDeleteEvent = 0;
    char m_szBindAddress[20] = {};
    DWORD m_dwPort;
    int m_iStatus = 0;
    std::atomic<int> m_bStop{0};
    char m_szServerHost[260] = {};
    DWORD m_dwServerPort = 0;
    CRITICAL_SECTION m_csServer;
    CProxyList m_list;
    // Declared after the list: relays are deleted before their threads are ended.
    CRelayThreads m_threads;
    int m_iResult = 0;
    DWORD m_dwStartTick = 0;
    bool m_bShutDown = false;
};
