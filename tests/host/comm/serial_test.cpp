// Serial ports over pseudo-terminals: the COM map, exclusive opens, raw lines, time-outs and
// hang-ups, and the modem configurations.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "host/text.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

using testing_support::DeviceTest;

// The test holds the master side of a pseudo-terminal and plays the modem, while the port under
// test opens the slave side through a link registered as COM3. SetUp builds that chain in order,
// so a test body can open COM3 straight away. FromPort and ToPort work the modem end, ReadAtOnce
// and ReadBytes the port end.
class SerialTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // O_CLOEXEC keeps the master out of programs started later. A child holding a copy would
        // keep the line up after master_ is closed, and no hang-up would reach the port. O_NOCTTY
        // stops the terminal from becoming the test's controlling one.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        // The slave has to be granted and unlocked before anything opens it, so both calls come
        // ahead of the mapping.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        // ptsname answers with a pointer to static storage that a later call may overwrite, so the
        // path is copied into a string at once.
        slave_ = ptsname(master_);
        // A link, as the modem simulator makes one.
        link_ = (Device() / "modem").string();
        ASSERT_EQ(symlink(slave_.c_str(), link_.c_str()), 0);
        MapPort("COM3", link_);
    }
    void TearDown() override {
        // The value is -1 when SetUp stopped before the open, or when a test closed the master
        // itself. Closing the old number a second time could hit a descriptor that something else
        // has since been given.
        if (master_ >= 0) close(master_);
        DeviceTest::TearDown();
    }

    // The value's name is the port without a colon or device prefix, as in COM3, and its data is
    // the path of the device. A mapping has to be written before the open that relies on it.
    static void MapPort(const char* port, const std::string& device) {
        testing_support::registry::SetString(u"Host\\SerialPorts", host::Utf8ToWide(port).c_str(),
                                             host::Utf8ToWide(device), HKEY_LOCAL_MACHINE);
    }
    // Both sharing modes are granted, so when a second open is refused the cause is the port's own
    // exclusiveness and not a share mode asked for here.
    static HANDLE Open(const char* name) {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, 0);
    }
    // An interval of MAXDWORD with both read totals zero is the Win32 setting for a read that
    // returns immediately with whatever is queued, even nothing. ReadBytes depends on it to see
    // the end of the input.
    static void ReadAtOnce(HANDLE port) {
        COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(port, &t));
    }
    // What the port wrote, as the modem end reads it.
    std::string FromPort(size_t count) {
        // Gathers chunks until count bytes are there, since one write may arrive in pieces. Each
        // wait lasts at most five seconds, and a time-out or error returns the short text, so the
        // caller's comparison shows what did arrive. A chunk may also carry more than count, which
        // makes surplus bytes visible.
        std::string got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            char buffer[256];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Writes from the modem end and waits until the port's input queue holds the bytes (the
    // pseudo-terminal passes them on a moment later).
    void ToPort(HANDLE port, const std::string& bytes) {
        // Bytes still unread from earlier are counted first and added to the target. With 4 queued
        // and 6 written, the wait ends at 10 and not at the 4 already there.
        COMSTAT before{};
        ASSERT_TRUE(ClearCommError(port, nullptr, &before));
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // Up to 5000 looks with a pause of a millisecond between them give the bytes about five
        // seconds or a little more.
        for (int i = 0; i < 5000; ++i) {
            COMSTAT stat{};
            ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
            if (stat.cbInQue >= before.cbInQue + bytes.size()) return;
            usleep(1000);
        }
        FAIL() << "the port never received " << bytes.size() << " bytes";
    }
    // Reads one byte at a time, as the AT channel does, until a read brings nothing.
    static std::string ReadBytes(HANDLE port) {
        std::string got;
        for (;;) {
            char c = 0;
            DWORD n = 0;
            // A failed read and an empty one both end the loop, so the result alone doesn't tell a
            // hang-up from a quiet line.
            if (!ReadFile(port, &c, 1, &n, nullptr) || n == 0) return got;
            got.push_back(c);
        }
    }

    int master_ = -1;
    std::string slave_, link_;
};

TEST_F(SerialTest, PortNamesMapThroughTheRegistry) {
    // COM5 leads to an existing regular file and COM6 to a path with nothing there, while COM4 has
    // no mapping. All three must give the same answer, file not found.
    std::string plain = (Device() / "plain").string();
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    MapPort("COM5", plain);
    MapPort("COM6", (Device() / "missing").string());
    struct Case {
        const char* name;
        DWORD error;  // 0: opens
    } cases[] = {
        {"\\\\.\\COM3", 0},
        {"COM3:", 0},
        {"\\\\.\\com3", 0},
        {"COM4:", ERROR_FILE_NOT_FOUND},
        {"COM5:", ERROR_FILE_NOT_FOUND},
        {"COM6:", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the code compared below comes from this open and not from an earlier
        // row.
        SetLastError(0);
        HANDLE port = Open(c.name);
        if (c.error == 0) {
            ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
            // Several rows open COM3, and a handle left open would turn the next of them into an
            // access error.
            EXPECT_TRUE(CloseHandle(port));
        } else {
            EXPECT_EQ(port, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // A name that only looks like a port is a file name.
    EXPECT_EQ(Open("\\\\.\\COMX"), INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), 0u);
}

TEST_F(SerialTest, APortInUseCannotBeOpenedAgain) {
    HANDLE port = Open("COM3:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // The second open spells the name differently, so the refusal has to follow the port and not
    // the text used to open it.
    EXPECT_EQ(Open("\\\\.\\COM3"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseHandle(port));

    // A lock another program holds on the device (the dial-up daemon's, or flock(1)'s), also
    // against root.
    int other = open(link_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file description, so this one counts as another holder's
    // although the same process takes it. Closing the descriptor below releases it, and the port
    // must then open again.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(Open("COM3:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    close(other);
    port = Open("COM3:");
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
    CloseHandle(port);
}

TEST_F(SerialTest, TheLineIsRawAndTakesTheDcb) {
    HANDLE port = Open("COM3:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // These are the values a port has before any SetCommState: eight data bits, no parity, binary
    // mode.
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port, &dcb));
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.fBinary, 1u);

    dcb.BaudRate = CBR_57600;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.ByteSize = 7;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;  // a pseudo-terminal has no DTR: ignored
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // The terminal settings have no place for this limit, so reading 77 back shows that the port
    // keeps the DCB it was given.
    dcb.XonLim = 77;
    ASSERT_TRUE(SetCommState(port, &dcb));
    DCB back{};
    ASSERT_TRUE(GetCommState(port, &back));
    EXPECT_EQ(back.BaudRate, DWORD(CBR_57600));
    EXPECT_EQ(back.StopBits, TWOSTOPBITS);
    EXPECT_EQ(back.XonLim, 77);

    // Terminal settings belong to the device and not to a descriptor, so a second descriptor on
    // the slave sees what the port has set.
    int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    close(fd);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B57600));
    // (A pseudo-terminal keeps 8 bits without parity whatever it is told.)
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    // With ICANON on, input would wait for a line end; with ECHO on, the modem would get its own
    // text back; with ISIG on, some bytes would turn into signals. The next two checks cover the
    // translation of CR and LF.
    EXPECT_FALSE(tio.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(tio.c_iflag & (ICRNL | INLCR));
    EXPECT_FALSE(tio.c_oflag & OPOST);

    // Each bad record starts from the accepted one, so a single wrong field must account for the
    // refusal.
    DCB bad = dcb;
    bad.ByteSize = 9;
    EXPECT_FALSE(SetCommState(port, &bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    bad = dcb;
    bad.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(port, &bad));

    EXPECT_TRUE(EscapeCommFunction(port, SETDTR));
    EXPECT_TRUE(EscapeCommFunction(port, CLRRTS));
    EXPECT_TRUE(SetupComm(port, 10000, 10000));

    // Bytes pass unchanged both ways: no CR for LF, no echo, no flow control characters taken.
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    ASSERT_TRUE(SetCommState(port, &dcb));
    ReadAtOnce(port);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(port, "AT\r\n", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(FromPort(4), "AT\r\n");
    // The length is given because the text holds a zero byte; without it the string would stop
    // after 6 of its 9 bytes. The last two are XON and XOFF, which software flow control would
    // swallow.
    ToPort(port, std::string("\r\nOK\r\n\0\x11\x13", 9));
    EXPECT_EQ(ReadBytes(port), std::string("\r\nOK\r\n\0\x11\x13", 9));
    CloseHandle(port);
}

TEST_F(SerialTest, ReadsReturnAtOnceWithWhatHasArrived) {
    HANDLE port = Open("COM3:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ReadAtOnce(port);
    COMMTIMEOUTS t{};
    ASSERT_TRUE(GetCommTimeouts(port, &t));
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);

    char buffer[16];
    // Starts at 99 so that the zero below must have been written by the call. An empty queue is a
    // successful read of nothing, not a failure.
    DWORD n = 99;
    ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u);

    ToPort(port, "OK\r\n");
    COMSTAT stat{};
    DWORD errors = 99;
    ASSERT_TRUE(ClearCommError(port, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 4u);
    ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "OK\r\n");

    // Purged input is gone.
    ToPort(port, "RING\r\n");
    // ToPort has already seen the six bytes in the queue, so the purge has something to discard
    // and none can turn up after it.
    ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u);

    // With a total time-out the read waits for its count.
    COMMTIMEOUTS waiting{0, 0, 5000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &waiting));
    ToPort(port, "CONNECT");
    // Asks for exactly the seven bytes of CONNECT; a larger count would wait out the five-second
    // total.
    ASSERT_TRUE(ReadFile(port, buffer, 7, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "CONNECT");
    CloseHandle(port);
}

TEST_F(SerialTest, AHangUpFailsTheRead) {
    HANDLE port = Open("COM3:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ReadAtOnce(port);
    ToPort(port, "NO CARRIER\r\n");
    // Closing the last master descriptor is what hangs up the slave.
    close(master_);
    master_ = -1;
    std::string got;
    char c = 0;
    DWORD n = 0;
    while (ReadFile(port, &c, 1, &n, nullptr) && n == 1) got.push_back(c);
    // A merely empty queue would also end the loop, but as a success. The error code is what marks
    // the hang-up, after which writes fail too while the handle still closes normally.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(port, "AT\r", 3, &written, nullptr));
    EXPECT_TRUE(CloseHandle(port));
}

// The texts come in a keyed form, with an optional port in front, and a comma form in the order
// baud, parity, data, stop. The short rate 96 stands for 9600, and both xon=on and a closing x set
// fOutX.
TEST(SerialDcbTest, BuildCommDcbReadsModeTexts) {
    struct Case {
        const char* text;
        bool ok;
        DWORD baud;
        BYTE parity, data, stop;
        DWORD outX;
    } cases[] = {
        {"baud=19200 parity=N data=8 stop=1", true, 19200, NOPARITY, 8, ONESTOPBIT, 0},
        {"COM3: baud=96 parity=e data=7 stop=2 xon=on", true, 9600, EVENPARITY, 7, TWOSTOPBITS, 1},
        {"115200,o,8,1.5", true, 115200, ODDPARITY, 8, ONE5STOPBITS, 0},
        {"2400,n,8,1,x", true, 2400, NOPARITY, 8, ONESTOPBIT, 1},
        {"baud=19200 data=9", false, 0, 0, 0, 0, 0},
        {"baud=19200 colour=blue", false, 0, 0, 0, 0, 0},
        {"19200,q,8,1", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DCB dcb{};
        // A marker for the refused texts. Some of them begin with a valid 19200, so a parser that
        // stored fields as it went would leave that here in place of 1.
        dcb.BaudRate = 1;
        BOOL ok = BuildCommDCBA(c.text, &dcb);
        EXPECT_EQ(ok != FALSE, c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
            EXPECT_EQ(dcb.BaudRate, 1u);  // untouched
            continue;
        }
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.ByteSize, c.data);
        EXPECT_EQ(dcb.StopBits, c.stop);
        EXPECT_EQ(dcb.fOutX, c.outX);
        EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    }
}

class CommConfigTest : public DeviceTest {};

TEST_F(CommConfigTest, DefaultConfigurationPerModemName) {
    // The configuration is stored in the registry as raw bytes with a DCB inside, so the size of
    // that structure is part of the format.
    static_assert(sizeof(DCB) == 28);
    DWORD size = 128;
    alignas(COMMCONFIG) BYTE buffer[256] = {};
    auto* cc = reinterpret_cast<COMMCONFIG*>(buffer);
    EXPECT_FALSE(GetDefaultCommConfigA("Test Modem", cc, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // A configuration with provider data after the record.
    BYTE stored[sizeof(COMMCONFIG) + 40] = {};
    auto* config = reinterpret_cast<COMMCONFIG*>(stored);
    // The size covers the record and the 40 provider bytes behind it, and the offset below points
    // just past the record, where those bytes start.
    config->dwSize = sizeof stored;
    config->wVersion = 1;
    config->dcb.DCBlength = sizeof(DCB);
    config->dcb.BaudRate = CBR_115200;
    config->dcb.ByteSize = 8;
    config->dwProviderOffset = sizeof(COMMCONFIG);
    config->dwProviderSize = 40;
    testing_support::registry::Set(u"Host\\CommConfig", u"Test Modem", REG_BINARY, stored,
                                   sizeof stored, HKEY_LOCAL_MACHINE);
    // A fatal failure inside the helper ends the helper alone, so the test has to ask for it and
    // stop here.
    ASSERT_FALSE(HasFatalFailure());

    // Sixteen bytes are too few. The call fails but puts the needed size into the same variable,
    // and the retry passes exactly that, so a buffer that just fits must be accepted.
    size = 16;
    EXPECT_FALSE(GetDefaultCommConfigA("Test Modem", cc, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, sizeof stored);
    ASSERT_TRUE(GetDefaultCommConfigA("Test Modem", cc, &size));
    EXPECT_EQ(cc->dcb.BaudRate, DWORD(CBR_115200));
    EXPECT_EQ(cc->dwProviderSize, 40u);
    // Another modem has none.
    size = sizeof buffer;
    // The stored name is a prefix of this one, so the lookup has to compare whole names.
    EXPECT_FALSE(GetDefaultCommConfigA("Test Modem #2", cc, &size));
}

}  // namespace
