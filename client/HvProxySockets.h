// One relay of the local proxy: serves one browser connection on a thread of its own, sending
// its requests to the optimisation server (an optimised relay) or to the origin hosts, and
// copying what comes back to the browser.
//
// The relay's thread owns both sockets and alone closes them. Other threads only shut a socket
// down (CloseClientSocket, the destructor), which ends the thread's waits and reads. The object
// is deleted by the proxy's maintenance thread once it is marked, and its destructor waits for
// the relay's thread to be done with it first.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "MySocket.h"
#include "RequestReader.h"
#include "host/wintypes.h"

// Flags of the two-socket wait.
inline constexpr int RELAY_BROWSER_DATA = 0x01;
inline constexpr int RELAY_HOST_DATA = 0x02;
inline constexpr int RELAY_BROWSER_ERROR = 0x10;
inline constexpr int RELAY_HOST_ERROR = 0x20;

class CHvProxySockets {
public:
    // Takes over `browserSocket`. `serverHost` null makes a relay to the origin hosts.
    CHvProxySockets(CMySocket* browserSocket, HANDLE hDeleteEvent, const char* serverHost,
                    DWORD serverPort);
    CHvProxySockets(const CHvProxySockets&) = delete;
    CHvProxySockets& operator=(const CHvProxySockets&) = delete;
    virtual ~CHvProxySockets();

    // The relay loop, on the relay's thread.
    void DoProxy();
    // A handle signalled once the relay's thread has let go of the relay, which the destructor
    // waits for and closes; set before the thread runs.
    void SetDoneEvent(HANDLE hDone) { m_hDone = hDone; }
    void SetDelete();
    // Deletes the object when it is marked for deletion: 1, else 0.
    int Delete();
    // From another thread: ends the browser connection between requests, so that the browser
    // comes back and gets a relay of the kind now in force.
    void CloseClientSocket();

    BOOL UsesServer() const { return _bUseHvServer; }

private:
    // The flags above, or 0 when the client or the relay is stopping.
    int WaitBoth();
    // Waits up to `ms` for either socket to become readable, jointly where both are Winsock.
    void WaitEither(CMySocket* browser, CMySocket* host, DWORD ms);
    // Runs what the browser's bytes led to; false when the relay must end.
    bool RunActions(const std::vector<RelayAction>& actions);
    bool ConnectHost(const RelayTarget& target);
    // Host bytes to the browser; false when the relay must end.
    bool CopyHostData();
    // Swaps a socket pointer under the socket lock, so that no other thread acts on a socket
    // that is being closed.
    void SetHostSocket(CMySocket* socket);
    void ReleaseSockets();

    HANDLE m_hDeleteEvent;
    std::atomic<int> m_bStop{0};
    CMySocket* m_pHostSocket = nullptr;
    CMySocket* m_pBrowserSocket;
    std::atomic<int> m_bClosedFromOutside{0};
    std::atomic<int> m_bBetweenRequests{0};
    char m_ioBuffer[4096];
    std::atomic<int> m_bMarkedForDelete{0};
    const char* m_pszServerHost = nullptr;
    BOOL _bUseHvServer = FALSE;
    DWORD m_dwServerPort;
    std::string m_deviceLine;
    // The host that the host socket is connected to.
    RelayTarget m_connected;
    HANDLE m_hDone = 0;
    // Guards the two socket pointers against the other threads' shut-downs.
    std::mutex m_socketLock;
};
