// The server connection manager: logs the client in to the optimisation server on a thread of
// its own, and resolves and checks the server's addresses for it and for discovery.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ByteBuffer.h"
#include "ClientSettings.h"
#include "LoginMsg.h"
#include "MySocket.h"
#include "ResultError.h"
#include "host/wintypes.h"

// Result codes of the manager (family 0x200D) and of address resolution (family 0x2004).
inline constexpr DWORD CONN_NO_SYSTEM_ERROR = 0x200D0001;
inline constexpr DWORD CONN_NO_THREAD = 0x200D0002;
inline constexpr DWORD CONN_THREAD_NOT_STARTED = 0x200D0003;
inline constexpr DWORD CONN_NO_EVENT = 0x200D0004;
inline constexpr DWORD CONN_WAIT_FAILED = 0x200D0005;
inline constexpr DWORD CONN_NO_MEMORY_RESULT = 0x200D000E;
inline constexpr DWORD CONN_ADDRESS_NOT_DOTTED = 0x200D0010;
inline constexpr DWORD CONN_CONNECT_FAILED = 0x200D0011;
inline constexpr DWORD CONN_NOT_CONNECTED = 0x200D0012;
inline constexpr DWORD CONN_REQUEST_NOT_BUILT = 0x200D0013;
inline constexpr DWORD CONN_REQUEST_NOT_SENT = 0x200D0014;
inline constexpr DWORD CONN_NO_LOGIN_SOCKET = 0x200D0016;
inline constexpr DWORD CONN_NO_ADDRESS_ANSWERED = 0x200D0018;
inline constexpr DWORD CONN_ADDRESS_NOT_STORED = 0x200D0019;
inline constexpr DWORD CONN_PORT_NOT_STORED = 0x200D001A;
inline constexpr DWORD CONN_BAD_ANSWER = 0x200D001C;
inline constexpr DWORD CONN_NOTHING_RECEIVED = 0x200D001D;
inline constexpr DWORD CONN_BAD_HEADER = 0x200D001E;
inline constexpr DWORD CONN_RECV_FAILED = 0x200D0020;
inline constexpr DWORD CONN_BAD_SERVER_MESSAGE = 0x200D0021;
inline constexpr DWORD CONN_NO_MEMORY_SOCKET = 0x200D0022;
inline constexpr DWORD CONN_CHECK_NO_SOCKET = 0x200D0023;
inline constexpr DWORD CONN_CHECK_CONNECT_FAILED = 0x200D0024;
inline constexpr DWORD CONN_ALL_PORTS_TRIED = 0x200D0025;
inline constexpr DWORD CONN_NO_ANSWER = 0x200D0026;
inline constexpr DWORD CONN_NO_ADDRESS_TLV = 0x200D0027;
// The server answered the login with a refusal (response code 2, 13, 14 or 15) and nothing
// else failed; the error word is the response code, so that the user sees the refusal.
inline constexpr DWORD CONN_LOGIN_REFUSED = 0x200D0029;
inline constexpr DWORD RESOLVE_NO_NAME = 0x2004000B;
inline constexpr DWORD RESOLVE_NO_MEMORY = 0x2004000C;
inline constexpr DWORD RESOLVE_NO_MEMORY_VERIFY = 0x2004000D;
inline constexpr DWORD RESOLVE_STOPPED = 0x2004001F;

// The pair that address resolution and the address check report through.
extern CResultError g_ResolveResult;

// The addresses `name` stands for (a dotted address stands for itself), in the name service's
// order, in network order; *list is malloc'ed and the caller frees it. The resolution result.
DWORD GetServerAddresses(const char* name, DWORD* count, DWORD** list);
// Keeps only the addresses that answer the check, each checked on a socket of its own.
DWORD VerifyServerAddresses(DWORD* list, DWORD* count, CMySocket* socket, DWORD timeoutSeconds);
// One address check on `socket`, which is made anew afterwards for the next check.
DWORD ServerSanityCheck(DWORD address, CMySocket* socket, DWORD timeoutSeconds, BOOL* answered);
// The check port of the configured transport.
WORD CheckPort();

// One server message as the receiver saw it.
struct ServerMessageHeader {
    WORD contentLength = 0;
    char subtype[16] = {};  // at most 15 characters
    char status[4] = {};    // 3 characters
    BOOL closed = FALSE;    // the server closed the connection
    const BYTE* body = nullptr;
    DWORD bodyBytes = 0;  // body bytes received, at least contentLength when complete
};

class CSvrConnectionMgr : public CResultError {
public:
    CSvrConnectionMgr() = default;
    CSvrConnectionMgr(const CSvrConnectionMgr&) = delete;
    CSvrConnectionMgr& operator=(const CSvrConnectionMgr&) = delete;
    ~CSvrConnectionMgr() override;

    DWORD Init(HINSTANCE hInstance, HWND hWnd, UINT uMsg, HANDLE hShutdownEvent);
    DWORD ConnectToSvr();
    DWORD Logout();
    // At exit, after the shutdown event: ends the thread's waits on its sockets and waits for
    // it, so that nothing of the manager is freed under it.
    void Stop();
    // 1 from the start of a login attempt until its result is posted or a logout.
    BOOL IsLoginRunning() const { return m_fLoginRunning; }
    void ClearLoginRunning() { m_fLoginRunning = FALSE; }
    DWORD SanityCheck(DWORD address, BOOL* answered);

private:
    enum State {
        CSTATE_CHECK_SVR_INFO = 0,
        CSTATE_LOGIN = 1,
        CSTATE_GET_SVR_INFO = 2,
        CSTATE_EVAL_LOGIN = 3,
        CSTATE_LOGIN_SUCCESS = 4,
        CSTATE_EVAL_FAILURE = 5,
        CSTATE_MONITOR_SVR = 6,
    };
    struct AddressEntry {
        DWORD address;  // network order
        int status;     // 0 untested, 1 answered, 2 failed
    };
    // What one login attempt keeps between its states.
    struct Attempt {
        State state = CSTATE_CHECK_SVR_INFO;
        int previous = 0;
        CResultError run;
        PortRange ports[kPortRanges] = {};
        BOOL resolveNeeded = TRUE;
        AddressEntry* addresses = nullptr;
        DWORD addressCount = 0;
        DWORD index = 0;
        BOOL verifyNeeded = TRUE;
        DWORD attempt = 0;
        DWORD random = 0;
        BOOL leave = FALSE;
        // The address that answered its check, kept for every port of this attempt.
        DWORD checkedAddress = 0;
        ServerMessageHeader message;
        ~Attempt();
    };

    static DWORD WINAPI ConnMonitorProc(LPVOID self);
    DWORD Run();
    DWORD BuildRequest();
    void RunState(Attempt& a);
    void CheckSvrInfo(Attempt& a);
    void Login(Attempt& a);
    void GetSvrInfo(Attempt& a);
    void EvalLogin(Attempt& a);
    void LoginSuccess(Attempt& a);
    void EvalFailure(Attempt& a);
    void MonitorSvr(Attempt& a);
    // Posts a login result; false when it could not be made.
    bool PostResult(BYTE code, DWORD socket, const CResultError& run, const CTlvItem* item);
    // `watching`: the login connection after a login, which a new login request ends.
    DWORD RcvServerMsg(ServerMessageHeader& message, CResultError& pair, bool watching);
    DWORD CheckHeader(const BYTE* data, DWORD length, ServerMessageHeader& message);
    DWORD LoginSocketHandle();
    bool Stopping() const;

    CByteBuffer m_buffer{4096};
    // Bytes that came after the last message, kept for the next one.
    std::string m_carry;
    std::atomic<BOOL> m_fStop{FALSE};
    std::atomic<BOOL> m_fLoginRunning{FALSE};
    std::atomic<BOOL> m_fLogout{FALSE};
    // Set by ConnectToSvr, cleared when the thread starts the attempt it asked for.
    std::atomic<BOOL> m_fConnectAsked{FALSE};
    HINSTANCE m_hInstance = 0;
    HWND m_hWnd = 0;
    HANDLE m_hConnectEvent = 0;
    HANDLE m_hStartedEvent = 0;
    HANDLE m_hThread = 0;
    HANDLE m_hShutdownEvent = 0;
    UINT m_uMsg = 0;
    // The login thread replaces the socket; the main thread only shuts it down, under this
    // lock, so it never acts on a socket that is being deleted.
    std::mutex m_socketLock;
    CMySocket* m_pLoginSocket = nullptr;
    CLoginRequest m_request;
    CLoginResponse m_response;
};

extern CSvrConnectionMgr g_SvrConnectionMgr;
