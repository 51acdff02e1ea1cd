/*
 * Runs the WinInet calls against a small HTTP server started as a child process for each test. The
 * fixture writes a body of known bytes, starts the server on that folder, reads the port from its
 * output and points the proxy variables at a dead port. The tests then go from a session to a URL
 * handle and read it to its end through ReadAll, comparing the bytes. Error codes and the counting
 * of option notices are checked as well. The environment belongs to the whole process, so TearDown
 * has to undo the proxy settings.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/win32.h"
#include "host/wininet.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;
using testing_support::DeviceTest;

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
    // The address is zeroed, so the port is 0 and bind picks a free one. getsockname then tells
    // which, and the socket is closed without ever listening, so a connection to that port is
    // refused.
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(1, 1), &data);
    ws::SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
    ws::bind(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &len);
    ws::closesocket(s);
    ws::WSACleanup();
    return ws::ntohs(a.sin_port);
}

class WinInetTest : public DeviceTest {
protected:
    void SetUp() override {
        // The base goes first, as Device() is used right after it.
        DeviceTest::SetUp();
        docs_ = Device() / "docs";
        std::filesystem::create_directories(docs_);
        body_.resize(10000);
        // The pattern starts 3, 10, 17 and repeats only after 256 bytes, as 7 and 256 share no
        // factor. It therefore holds every byte value, including nulls and line ends, which would
        // expose text handling on the way.
        for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>((i * 7 + 3) % 256);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the server starts.
        std::ofstream(docs_ / "update.bin", std::ios::binary) << body_;
        std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            python, std::string(HOST_TEST_SOURCE_DIR) + "/peers/http_peer.py", docs_.string()});
        std::string port;
        // The server reports its port as a line of output, and waiting for that line also keeps
        // the test from connecting too early.
        ASSERT_TRUE(server_->ReadLine(port, 10000));
        base_ = "http://127.0.0.1:" + port;
        // Every proxy the environment can name points at a dead port.
        const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"}) {
            // The old value is copied before setenv replaces it.
            if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
            setenv(name, dead.c_str(), 1);
        }
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
    }
    void TearDown() override {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        // All five names were cleared first, so variables that were unset before the test stay
        // unset.
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        // The server object goes before the base cleans up, as its folder lies inside the device
        // folder.
        server_.reset();
        DeviceTest::TearDown();
    }

    // Reads a handle's whole body in calls of `chunk` bytes, checking that each call fills
    // the buffer unless the body ends.
    static std::string ReadAll(HINTERNET h, DWORD chunk) {
        std::string all;
        std::vector<char> buffer(chunk);
        // The limit on calls ends the loop even if the reads never report an end.
        for (int calls = 0; calls < 100000; ++calls) {
            DWORD got = 0;
            EXPECT_TRUE(InternetReadFile(h, buffer.data(), chunk, &got));
            all.append(buffer.data(), got);
            if (got == 0) break;
            // A short read is allowed only as the last one. For 10000 bytes in chunks of 2084
            // there are four full reads (8336), one of 1664, and then one that must give 0.
            if (got < chunk) {
                // Starting at 1 makes the check fail if the call leaves the count untouched.
                DWORD more = 1;
                EXPECT_TRUE(InternetReadFile(h, buffer.data(), chunk, &more));
                EXPECT_EQ(more, 0u) << "a short read before the end";
                break;
            }
        }
        return all;
    }

    std::filesystem::path docs_;
    std::string body_;
    std::string base_;
    std::unique_ptr<ChildProcess> server_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

std::u16string Wide(const std::string& s) {
    // Each byte becomes one character, which is right for the ASCII URLs used here.
    return std::u16string(s.begin(), s.end());
}

TEST_F(WinInetTest, ReadsTheBodyExactlyAndIgnoresEnvironmentProxies) {
    HINTERNET session =
        InternetOpenW(u"Client Updater", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, 0u);
    // If the session took a proxy from the environment, this would go to the dead port and give no
    // handle.
    HINTERNET file = InternetOpenUrlW(session, Wide(base_ + "/update.bin").c_str(), nullptr, 0,
                                      INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(file, 0u) << GetLastError();
    EXPECT_EQ(ReadAll(file, 2084), body_);
    EXPECT_TRUE(InternetCloseHandle(file));

    // The agent name goes out as given.
    file = InternetOpenUrlW(session, Wide(base_ + "/agent").c_str(), nullptr, 0,
                            INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(ReadAll(file, 2084), "Client Updater");
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_TRUE(InternetCloseHandle(session));
    // The handle is already closed, so a second close must be refused instead of succeeding
    // quietly.
    EXPECT_FALSE(InternetCloseHandle(session));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WinInetTest, FollowsRedirectsAndGivesAHandleForAnyStatus) {
    HINTERNET session =
        InternetOpenA("Client Updater", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, 0u);
    struct Case {
        std::string path, body;
    };
    // The redirect must end in the body of its target, and the error statuses must still give a
    // handle with a readable body.
    const Case cases[] = {
        {"/redirect/update.bin", body_},
        {"/status/404", "status 404"},
        {"/status/500", "status 500"},
    };
    for (const auto& c : cases) {
        HINTERNET file = InternetOpenUrlA(session, (base_ + c.path).c_str(), nullptr, 0,
                                          INTERNET_FLAG_RELOAD, 0);
        ASSERT_NE(file, 0u) << c.path;
        // With chunks of 1000 the 10000 bytes end exactly on a full read, so the end shows only as
        // a further read of 0 bytes.
        EXPECT_EQ(ReadAll(file, 1000), c.body) << c.path;
        InternetCloseHandle(file);
    }
    InternetCloseHandle(session);
}

TEST_F(WinInetTest, FailuresGiveInternetErrors) {
    HINTERNET session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    EXPECT_EQ(InternetOpenUrlA(session, refused.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(InternetOpenUrlA(session, "gopher2://127.0.0.1/", nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
    DWORD got;
    char b[4];
    EXPECT_FALSE(InternetReadFile(0x7ffffff0u, b, sizeof b, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The session is a live handle of the wrong kind, so its error differs from that of the
    // unknown handle above.
    EXPECT_FALSE(InternetReadFile(session, b, sizeof b, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    InternetCloseHandle(session);
}

TEST_F(WinInetTest, SettingsNoticesSucceedAndAreRecorded) {
    EXPECT_EQ(host::InternetOptionNotices(INTERNET_OPTION_SETTINGS_CHANGED), 0u);
    EXPECT_TRUE(InternetSetOptionW(0, INTERNET_OPTION_REFRESH, nullptr, 0));
    EXPECT_TRUE(InternetSetOptionW(0, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0));
    // The W and A forms add to one count, which makes 2 for this option, while the other option
    // keeps its own count of 1.
    EXPECT_TRUE(InternetSetOptionA(0, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0));
    EXPECT_EQ(host::InternetOptionNotices(INTERNET_OPTION_REFRESH), 1u);
    EXPECT_EQ(host::InternetOptionNotices(INTERNET_OPTION_SETTINGS_CHANGED), 2u);
    EXPECT_FALSE(InternetSetOptionW(0, 12345, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_OPTION));
}

}  // namespace
