// One relay of the local proxy: serves one browser connection on a thread of its own, sending
// its requests to the optimisation server (an optimised relay) or to the origin hosts, and
// copying what comes back to the browser.
//
// The relay's thread owns both sockets and alone closes them. Other threads only shut a socket
// down (CloseClientSocket, Delete), which ends the thread's waits and reads. The object is
// deleted by the proxy's maintenance thread once it is marked and its thread is done with it;
// one whose thread does not let go in time is left allocated rather than freed under it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "MySocket.h"
#include "RequestReader.h"
#include "ResponseTracker.h"
#include "host/wintypes.h"

// Flags of the two-socket wait.
inline constexpr int RELAY_BROWSER_DATA = 0x01;
inline constexpr int RELAY_HOST_DATA = 0x02;
inline constexpr int RELAY_BROWSER_ERROR = 0x10;
inline constexpr int RELAY_HOST_ERROR = 0x20;

// The most that one read takes from either side.
inline constexpr size_t RELAY_BUFFER_SIZE = 64 * 1024;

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
    // Deletes the object when it is marked for deletion and its thread has let go of it (waited
    // for up to 100 s): 1, else 0.
    int Delete();
    // From another thread: ends the browser connection between requests, so that the browser
    // comes back and gets a relay of the kind now in force.
    void CloseClientSocket();

    BOOL UsesServer() const { return _bUseHvServer; }

private:
    // The flags above, or 0 when the client or the relay is stopping. Without `watchBrowser`
    // only the host socket is waited for.
    int WaitBoth(bool watchBrowser);
    // One wait of up to `ms` on the sockets present (null for none) where all are Winsock: true
    // with the flags (0 after the time), false when they cannot be waited on together.
    bool SelectBoth(CMySocket* browser, CMySocket* host, DWORD ms, int& flags);
    // Waits up to `ms` for either socket to become readable, where they cannot be waited on
    // together.
    void WaitEither(CMySocket* browser, CMySocket* host, DWORD ms);
    // Runs what the browser's bytes led to; false when the relay must end.
    bool RunActions(std::vector<RelayAction>& actions);
    // Runs the actions held so far, up to a request for another host while the current one
    // still owes the browser an answer; false when the relay must end.
    bool RunHeld();
    // A new connection when `fresh` or when the target differs from the current one.
    bool ConnectHost(const RelayTarget& target, bool fresh);
    // Host bytes to the browser; false when the relay must end.
    bool CopyHostData();
    // Stops the relay's thread and waits for it to let go of the relay: at the first call up to
    // 100 x 1 s, afterwards without waiting. True once it has let go (or never ran).
    bool WaitForThread();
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
    char m_ioBuffer[RELAY_BUFFER_SIZE];
    std::atomic<int> m_bMarkedForDelete{0};
    const char* m_pszServerHost = nullptr;
    BOOL _bUseHvServer = FALSE;
    DWORD m_dwServerPort;
    std::string m_deviceLine;
    // The host that the host socket is connected to.
    RelayTarget m_connected;
    // What that host still owes the browser.
    CResponseTracker m_tracker;
    // Host connections opened so far.
    unsigned m_hostConnections = 0;
    // Actions from the browser's bytes not yet run: they wait for the host to finish answering.
    // While any are held the browser is not read.
    std::vector<RelayAction> m_held;
    size_t m_heldNext = 0;
    HANDLE m_hDone = 0;
    // The thread did not let go within the bounded wait.
    bool m_bThreadOverdue = false;
    // Guards the two socket pointers against the other threads' shut-downs.
    std::mutex m_socketLock;
};
