// hostctl aircard: the device's AirCard, which SwiCDMA.so simulates from the device's
// aircard.ini (host/swicdma/card.h), changed under the same lock as the library's calls.
//   insert              the card is in, and locked again when its lock is on
//   remove              the card is out
//   set KEY VALUE       KEY is a [Card] key, or SECTION.KEY ("Results.SwiGetLockStatus")
//   show                the card's keys with their values, then the file's other sections
#include <cstdio>

#include "card.h"
#include "host/device.h"
#include "hostctl.h"

namespace hostctl {

int Aircard(const Args& args) {
    constexpr const char* kUsage = "usage: hostctl aircard insert|remove|set KEY VALUE|show";
    if (args.empty()) return Fail(kUsage);
    const std::string& verb = args[0];
    if (!host::InitDevice(host::DeviceRoot())) return Fail("cannot create the device");
    swicdma::CardLock lock;
    swicdma::Card card;
    card.Load();
    if (verb == "insert" && args.size() == 1) {
        card.Set("Card", "Inserted", "1");
        card.Set("Card", "Unlocked", "0");
    } else if (verb == "remove" && args.size() == 1) {
        card.Set("Card", "Inserted", "0");
    } else if (verb == "set" && args.size() == 3) {
        size_t dot = args[1].find('.');
        std::string section = dot == std::string::npos ? "Card" : args[1].substr(0, dot);
        std::string key = dot == std::string::npos ? args[1] : args[1].substr(dot + 1);
        if (section.empty() || key.empty() || args[2].find('\n') != std::string::npos)
            return Fail(kUsage);
        card.Set(section, key, args[2]);
    } else if (verb == "show" && args.size() == 1) {
        std::printf("[Card]\n");
        for (const swicdma::CardKey& known : swicdma::kCardDefaults)
            std::printf("%s=%s\n", known.key, card.Get("Card", known.key).c_str());
        for (const host::IniSection& section : card.Sections()) {
            if (section.name == "Card") continue;
            std::printf("[%s]\n", section.name.c_str());
            for (const host::IniEntry& entry : section.entries)
                std::printf("%s=%s\n", entry.key.c_str(), entry.value.c_str());
        }
        return 0;
    } else {
        return Fail(kUsage);
    }
    return card.Save() ? 0 : Fail("cannot write " + swicdma::CardFile().string());
}

}  // namespace hostctl
