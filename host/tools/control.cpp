// control: the Control Panel, as far as it drives one applet library.
//
//     control NAME.cpl[,@N[,PARAMS]]     opens applet N (0 when not given) of the library
//     control --list NAME.cpl            prints each applet's number, name and description
//
// The words after the program name are one command line, however the starter split them.
// The library is loaded as the host loads modules, and its CPlApplet is called as the Control
// Panel calls it, with a hidden window of this program as hwndCPl: CPL_INIT (0: the library is
// freed and the program ends with 2), CPL_GETCOUNT, per applet CPL_NEWINQUIRE into a zeroed
// NEWCPLINFO (whatever dwSize the applet puts in it) and CPL_INQUIRE when that gave no name
// (the texts then come from the library's string resources); then, to open the applet,
// CPL_STARTWPARMS with PARAMS when there are any (and CPL_DBLCLK when it answers 0), else
// CPL_DBLCLK with the applet's lData; CPL_STOP for each applet, CPL_EXIT, and the library is
// freed. Each call is recorded in run/ui.log as
//     CPlApplet msg=5 l1=0 result=0
// Ends with 0, or 2 (with the reason on stderr) when the library, its CPlApplet or the applet
// is missing or CPL_INIT refused.
#include <cstdio>
#include <string>
#include <vector>

#include "host/cpl.h"
#include "host/device.h"
#include "host/win32.h"

namespace {

struct Applet {
    std::string name, info;  // code page 1252, as the applet gave them
    LONG_PTR data = 0;
};

class Panel {
public:
    Panel(APPLET_PROC proc, HWND window) : proc_(proc), window_(window) {}

    LONG Call(UINT msg, LPARAM l1, LPARAM l2) {
        LONG result = proc_(window_, msg, l1, l2);
        host::RecordUiLine("CPlApplet msg=" + std::to_string(msg) + " l1=" + std::to_string(l1) +
                           " result=" + std::to_string(result));
        return result;
    }

private:
    APPLET_PROC proc_;
    HWND window_;
};

std::string Cut(const char* text, size_t room) {
    size_t n = 0;
    while (n < room && text[n] != 0) ++n;
    return std::string(text, n);
}

std::string LoadText(HMODULE module, int id) {
    char text[256] = {};
    return LoadStringA(module, static_cast<UINT>(id), text, sizeof text) > 0 ? text : "";
}

// What applet i says of itself.
Applet Inquire(Panel& panel, HMODULE module, int i) {
    Applet applet;
    NEWCPLINFO info{};
    panel.Call(CPL_NEWINQUIRE, i, reinterpret_cast<LPARAM>(&info));
    applet.name = Cut(info.szName, sizeof info.szName);
    applet.info = Cut(info.szInfo, sizeof info.szInfo);
    applet.data = info.lData;
    if (applet.name.empty()) {
        CPLINFO old{};
        panel.Call(CPL_INQUIRE, i, reinterpret_cast<LPARAM>(&old));
        applet.name = LoadText(module, old.idName);
        applet.info = LoadText(module, old.idInfo);
        applet.data = old.lData;
    }
    return applet;
}

std::string Utf8(const std::string& ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::u16string wide(n > 0 ? n - 1 : 0, u'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), n);
    return host::WideToUtf8(wide);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "control: %s\n", message.c_str());
    return 2;
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    bool list = false;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i == 1 && std::string(argv[i]) == "--list") {
            list = true;
            continue;
        }
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    // NAME[,@N[,PARAMS]]; the parameters are the rest of the line, commas and all.
    const std::string usage = "usage: control [--list] NAME.cpl[,@N[,PARAMS]]";
    size_t comma = line.find(',');
    const std::string name = line.substr(0, comma);
    std::string params;
    bool haveParams = false;
    int index = 0;
    if (comma != std::string::npos) {
        std::string rest = line.substr(comma + 1);
        size_t next = rest.find(',');
        std::string which = rest.substr(0, next);
        if (!which.empty()) {
            if (which[0] != '@' || which.size() < 2 ||
                which.find_first_not_of("0123456789", 1) != std::string::npos)
                return Fail(usage);
            index = std::stoi(which.substr(1));
        }
        if (next != std::string::npos) {
            params = host::WideToAnsi(host::Utf8ToWide(rest.substr(next + 1)));
            haveParams = !params.empty();
        }
    }
    if (name.empty()) return Fail(usage);

    HMODULE module = LoadLibraryW(host::Utf8ToWide(name).c_str());
    if (module == 0)
        return Fail(name + ": cannot load (error " + std::to_string(GetLastError()) + ")");
    auto proc = reinterpret_cast<APPLET_PROC>(GetProcAddress(module, "CPlApplet"));
    if (proc == nullptr) {
        FreeLibrary(module);
        return Fail(name + ": no CPlApplet");
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"ControlPanel";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"ControlPanel", u"Control Panel", WS_OVERLAPPEDWINDOW, 0, 0,
                                  200, 100, 0, 0, wc.hInstance, nullptr);
    Panel panel(proc, window);
    int status = 0;
    if (panel.Call(CPL_INIT, 0, 0) == 0) {
        status = Fail(name + ": the applet refused to start");
    } else {
        const int count = panel.Call(CPL_GETCOUNT, 0, 0);
        std::vector<Applet> applets;
        for (int i = 0; i < count; ++i) applets.push_back(Inquire(panel, module, i));
        if (list) {
            for (int i = 0; i < count; ++i)
                std::printf("%d\t%s\t%s\n", i, Utf8(applets[i].name).c_str(),
                            Utf8(applets[i].info).c_str());
        } else if (index >= count) {
            status = Fail(name + ": no applet " + std::to_string(index));
        } else {
            const Applet& applet = applets[index];
            if (!haveParams ||
                panel.Call(CPL_STARTWPARMS, index, reinterpret_cast<LPARAM>(params.c_str())) == 0)
                panel.Call(CPL_DBLCLK, index, applet.data);
        }
        for (int i = 0; i < count; ++i) panel.Call(CPL_STOP, i, applets[i].data);
        panel.Call(CPL_EXIT, 0, 0);
    }
    FreeLibrary(module);
    if (window != 0) DestroyWindow(window);
    return status;
}
