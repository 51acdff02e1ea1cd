// CplTest.cpl: a control panel applet library of two applets that records every call it gets
// (one line each, appended to the file $CPLTEST_RECORD), for the Control Panel's tests.
// $CPLTEST_REFUSE makes CPL_INIT refuse; $CPLTEST_STARTW is CPL_STARTWPARMS's answer (1 when
// not set). Applet 0 names itself through CPL_NEWINQUIRE; applet 1 answers it with nothing and
// names itself through CPL_INQUIRE with string resources.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cpl.h"
#include "host/win32.h"

namespace {

void Record(const std::string& line) {
    const char* path = std::getenv("CPLTEST_RECORD");
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool Zeroed(const NEWCPLINFO& info) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    for (size_t i = 0; i < sizeof info; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

constexpr LONG_PTR kData[2] = {0x1234, 77};

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) Record("DETACH");
    return TRUE;
}

extern "C" __attribute__((visibility("default"))) LONG CPlApplet(HWND hwnd, UINT msg, LPARAM l1,
                                                                 LPARAM l2) {
    const std::string i = std::to_string(l1);
    switch (msg) {
        case CPL_INIT:
            Record("INIT window=" + std::to_string(IsWindow(hwnd) != 0) +
                   " visible=" + std::to_string(IsWindowVisible(hwnd) != 0));
            return std::getenv("CPLTEST_REFUSE") != nullptr ? 0 : 1;
        case CPL_GETCOUNT:
            return 2;
        case CPL_NEWINQUIRE: {
            auto* info = reinterpret_cast<NEWCPLINFO*>(l2);
            Record("NEWINQUIRE " + i + " zeroed=" + std::to_string(Zeroed(*info)));
            if (l1 == 0) {
                info->dwSize = 244;  // the platform's size, whatever this build's is
                info->lData = kData[0];
                std::strcpy(info->szName, "R\xe9glages");
                std::strcpy(info->szInfo, "Edits the settings");
            }
            return 0;
        }
        case CPL_INQUIRE: {
            auto* info = reinterpret_cast<CPLINFO*>(l2);
            Record("INQUIRE " + i);
            info->idIcon = 1;
            info->idName = 61449;
            info->idInfo = 61450;
            info->lData = kData[l1];
            return 0;
        }
        case CPL_STARTWPARMS: {
            Record("STARTWPARMS " + i + " " + reinterpret_cast<const char*>(l2));
            const char* answer = std::getenv("CPLTEST_STARTW");
            return answer != nullptr ? std::atoi(answer) : 1;
        }
        case CPL_DBLCLK:
            Record("DBLCLK " + i + " " + std::to_string(l2));
            return 0;
        case CPL_STOP:
            Record("STOP " + i + " " + std::to_string(l2));
            return 0;
        case CPL_EXIT:
            Record("EXIT");
            return 0;
        default:
            return 1;
    }
}
