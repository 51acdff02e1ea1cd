// The dialer's reading of a modem's replies over any bytes: the answer line the AT channel cleans
// out of a reply, and the modem device's readers of identity, service, capability, battery and
// signal answers. Each gives one of its results, never a text it was not given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dialer/device/AtChannel.h"
#include "dialer/device/ModemDevice.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr char kTrimmed[] = "\t +:\"";

void CheckIdentity(const std::string& answer, const char* prefix) {
    std::string text = CModemDevice::IdentityFromAnswer(answer, prefix);
    Check(text.find(prefix) == std::string::npos);
    Check(text != "OK" && text != "ERROR");
    if (text.empty()) return;
    Check(std::string(kTrimmed).find(text.front()) == std::string::npos);
    Check(std::string(kTrimmed).find(text.back()) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reply(reinterpret_cast<const char*>(data), size);
    std::string answer = CAtChannel::CleanReply(reply);
    Check(answer.find('\r') == std::string::npos);
    Check(reply.find(answer) != std::string::npos);
    // The answer line framed as a modem with verbose results frames it reads back unchanged.
    Check(CAtChannel::CleanReply("\r\n" + answer + "\r\n\r\nOK\r\n") == answer);

    // Every reader sees the raw reply too: a modem's text before cleaning is input as well.
    for (const std::string& line : {answer, reply}) {
        for (const char* prefix : {"+GMI:", "+GMM:", "+GMR:"}) CheckIdentity(line, prefix);

        int service = CModemDevice::ServiceFromAnswer(line);
        Check(service >= kNoService && service <= kIncorrectService);

        // Capabilities once found stay found, whatever a later answer says.
        int dataCapable = 1, faxCapable = 1;
        CModemDevice::CapabilitiesFromAnswer(line, dataCapable, faxCapable);
        Check(dataCapable == 1 && faxCapable == 1);

        int level = -1000;
        int power = CModemDevice::PowerFromAnswer(line, &level);
        Check(power >= kBatteryOk && power <= kPowerFault);
        // A level only comes with a battery reading, and low means below 15.
        if (power == kBatteryOk || power == kBatteryLow)
            Check((power == kBatteryLow) == (level < 15));
        else
            Check(level == -1000);
        Check(CModemDevice::PowerFromAnswer(line, nullptr) == power);

        int value = -1000;
        int signal = CModemDevice::SignalFromAnswer(line, &value);
        Check(signal == 0 || signal == kSignalLow);
        if (signal == 0) Check(value > 12);
        Check(CModemDevice::SignalFromAnswer(line, nullptr) == signal);
    }
    return 0;
}
