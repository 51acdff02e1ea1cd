// A program that links SwiCDMA at load time, as the AirCard's users do, and makes the calls its
// arguments name in order, printing one line per call with its result:
//   open | close | rssi:N (N calls of SwiGetRssi) | setphone:NUMBER | phone
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SwiCDMA.h"
#include "host/text.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "open") {
            std::printf("open %u\n", SwiApiOpen(u"AirCard510"));
        } else if (word == "close") {
            std::printf("close %u\n", SwiApiClose());
        } else if (word.rfind("rssi:", 0) == 0) {
            for (long n = std::strtol(word.c_str() + 5, nullptr, 10); n > 0; --n) {
                int rssi = 0;
                std::printf("rssi %u\n", SwiGetRssi(&rssi, 1000));
            }
        } else if (word.rfind("setphone:", 0) == 0) {
            std::u16string number = host::Utf8ToWide(word.substr(9));
            std::printf("setphone %u\n", SwiSetPhoneNumber(number.c_str(), 58));
        } else if (word == "phone") {
            WCHAR buffer[128] = {};
            DWORD result = SwiGetPhoneNumber(buffer, 128, 1000);
            std::printf("phone %u %s\n", result, host::WideToUtf8(buffer).c_str());
        } else {
            std::fprintf(stderr, "swicdma_peer: unknown call '%s'\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
