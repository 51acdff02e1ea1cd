// CAtChannel: AT commands to the modem over its serial port, and their cleaned replies. Commands
// and replies are the modem's bytes, 8-bit in both builds.
#pragma once

#include <string>
#include <vector>

#include "dialer/device/SerialPort.h"

class CAtChannel {
public:
    enum State { kClosed = 1, kOpen = 2 };

    CAtChannel() = default;
    ~CAtChannel();
    CAtChannel(const CAtChannel&) = delete;
    CAtChannel& operator=(const CAtChannel&) = delete;

    // 0; 6 the port cannot be opened; 10 an init command failed; 16 the init list is empty
    // (the channel is open all the same).
    int Open(const tstring& portName, const DCB* dcb);
    // Sends the close commands and closes the port; always 1.
    int Close();
    // Sends "AT" + command: 0 when the reply holds "OK", 2 when not open, else 10.
    int Command(const std::string& command);
    // Sends "AT" + command and appends the answer line of the reply to out: 0 (also for a
    // reply without an answer line), 2 when not open, 10 when the exchange failed.
    int Query(const std::string& command, std::string& out);
    // Waits ms milliseconds, then discards what has come in (at most kSettleLimit bytes, so
    // that a modem that keeps talking cannot hold the dialer).
    void Settle(DWORD ms);

    void SetInitCommands(const std::string& list) { m_initCommands = list; }
    void SetCloseCommands(const std::string& list) { m_closeCommands = list; }
    void SetResponseDelay(DWORD ms) { m_responseDelay = ms; }

    int GetState() const { return m_state; }

    // The commands of a list such as "[E0Q0&C1&D2V1][V1]"; a last "[" without "]" takes the
    // rest of the text.
    static std::vector<std::string> ParseCommandList(const std::string& list);
    // The answer line of a reply: what follows its first carriage return and the line feed
    // after that, up to the next carriage return; empty for a reply without that pattern.
    static std::string CleanReply(const std::string& reply);

    static constexpr size_t kReplySize = 128;
    // "AT", the command and a carriage return fill at most the reply-sized frame.
    static constexpr size_t kMaxCommand = kReplySize - 3;
    static constexpr DWORD kSettleLimit = 4096;

private:
    // Frames, writes, waits the response delay and reads the reply: 0, 10 when the command
    // cannot be sent, 11 when nothing came or a read failed.
    int Exchange(const std::string& command, std::string& reply);
    // Takes what waits on the line off it, at most kSettleLimit bytes; false when a read
    // failed.
    bool Discard();

    int m_state = kClosed;
    CSerialPort m_port;
    std::string m_initCommands;
    std::string m_closeCommands;
    DWORD m_responseDelay = 125;
};
