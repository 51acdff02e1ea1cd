// CAtChannel: frames AT commands, waits the response delay, reads and cleans the reply.
#include "dialer/device/AtChannel.h"

CAtChannel::~CAtChannel() {
    if (m_state == kOpen) Close();
}

std::vector<std::string> CAtChannel::ParseCommandList(const std::string& list) {
    std::vector<std::string> commands;
    size_t at = 0;
    while ((at = list.find('[', at)) != std::string::npos) {
        size_t end = list.find(']', at + 1);
        if (end == std::string::npos) {
            commands.push_back(list.substr(at + 1));
            break;
        }
        commands.push_back(list.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return commands;
}

int CAtChannel::Open(const tstring& portName, const DCB* dcb) {
    if (m_port.Open(portName, dcb) != 0) return 6;
    m_state = kOpen;
    // Wake the modem: its answer does not decide the open.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Command("") == 0) break;
        Sleep(m_responseDelay);
    }
    std::vector<std::string> init = ParseCommandList(m_initCommands);
    if (init.empty()) return 16;
    for (const std::string& command : init) {
        int result = Command(command);
        if (result != 0) return result;
    }
    return 0;
}

int CAtChannel::Close() {
    if (m_state == kOpen) {
        for (const std::string& command : ParseCommandList(m_closeCommands))
            if (Command(command) != 0) break;
    }
    m_port.Close();
    m_state = kClosed;
    return 1;
}

int CAtChannel::Exchange(const std::string& command, std::string& reply) {
    reply.clear();
    // Too long for the frame: refused whole rather than sent cut, which would send the modem
    // another command.
    if (command.size() > kMaxCommand) return 10;
    // Whatever waits on the line came after an earlier command's exchange had ended: that
    // command's late answer, never this one's.
    if (!Discard()) return 11;
    std::string frame = "AT" + command + "\r";
    DWORD count = static_cast<DWORD>(frame.size());
    if (m_port.Write(reinterpret_cast<const BYTE*>(frame.data()), count) != 0 ||
        count != frame.size())
        return 10;
    Sleep(m_responseDelay);
    // The reply is what had come in by the first read that brought nothing, bounded by the
    // count of those bytes (a reply may hold NULs, and may fill the whole buffer). Every read
    // is still made, so later bytes are taken off the line and dropped.
    BYTE buffer[kReplySize] = {};
    size_t arrived = 0, replyLength = 0;
    bool gap = false;
    for (size_t i = 0; i < kReplySize; ++i) {
        DWORD got = 0;
        if (m_port.Read(&buffer[arrived], got) != 0) return 11;
        if (got == 0) {
            gap = true;
            continue;
        }
        ++arrived;
        if (!gap) replyLength = arrived;
    }
    if (arrived == 0) return 11;
    reply.assign(reinterpret_cast<const char*>(buffer), replyLength);
    return 0;
}

int CAtChannel::Command(const std::string& command) {
    if (m_state != kOpen) return 2;
    std::string reply;
    if (Exchange(command, reply) != 0) return 10;
    return reply.find("OK") != std::string::npos ? 0 : 10;
}

std::string CAtChannel::CleanReply(const std::string& reply) {
    // "\r\n<answer>\r\n\r\nOK\r\n": the answer line follows the first CR and the LF after it.
    size_t cr = reply.find('\r');
    if (cr == std::string::npos) return {};
    size_t lf = reply.find('\n', cr + 1);
    if (lf == std::string::npos) return {};
    size_t end = reply.find('\r', lf + 1);
    if (end == std::string::npos) end = reply.size();
    return reply.substr(lf + 1, end - lf - 1);
}

int CAtChannel::Query(const std::string& command, std::string& out) {
    if (m_state != kOpen) return 2;
    std::string reply;
    if (Exchange(command, reply) != 0) return 10;
    out += CleanReply(reply);
    return 0;
}

bool CAtChannel::Discard() {
    BYTE byte = 0;
    for (DWORD taken = 0; taken < kSettleLimit; ++taken) {
        DWORD got = 0;
        if (m_port.Read(&byte, got) != 0) return false;
        if (got == 0) break;
    }
    return true;
}

void CAtChannel::Settle(DWORD ms) {
    Sleep(ms);
    Discard();
}
