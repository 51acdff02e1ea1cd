// Which browser is the default one (the program that opens a ".htm" file), its version, and
// how many windows it has open.
#include <cstdlib>
#include <cstring>
#include <string>

#include "AidState.h"
#include "Browsers.h"

namespace {

constexpr char kProbeFolder[] = "C:\\";
constexpr char kProbeName[] = "somefname.htm";

int IExplorerVersion() {
    std::string version;
    if (!ReadRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version",
                     version))
        return kOtherBrowser;
    Trace("Internet Explorer Version=%s\n", version.c_str());
    // The dot belongs to the test: "4.72" is version 4, while "40.1" falls through to
    // kOtherBrowser.
    if (version.rfind("4.", 0) == 0) return kIExplorer4;
    if (version.rfind("5.", 0) == 0) return kIExplorer5;
    return kOtherBrowser;
}

// A window of the browser: its title exactly the name, or holding " - " and the name.
bool IsBrowserTitle(const char* title, const char* name) {
    return std::strcmp(title, name) == 0 ||
           std::strstr(title, (std::string(" - ") + name).c_str()) != nullptr;
}

struct Count {
    int code;
};

BOOL CALLBACK CountWindow(HWND hwnd, LPARAM lParam) {
    const int code = reinterpret_cast<Count*>(lParam)->code;
    char title[512] = {};
    // TRUE keeps the enumeration going, so a window without a title is passed over and does not
    // end the count.
    if (GetWindowTextA(hwnd, title, sizeof title) <= 0) return TRUE;
    // The two versions of a browser share one title and are not told apart here. Codes other than
    // these four match no window and give a count of 0.
    bool ours = (code == kNetscape40 || code == kNetscape45) ? IsBrowserTitle(title, "Netscape")
                : (code == kIExplorer4 || code == kIExplorer5)
                    ? IsBrowserTitle(title, "Microsoft Internet Explorer")
                    : false;
    if (ours) ++Aid().windowCount;
    return TRUE;
}

}  // namespace

int NetscapeVersion() {
    std::string version;
    if (!ReadRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion",
                     version))
        return kOtherBrowser;
    // Kept for Profile45, which builds a registry path from it; the number below is taken from the
    // whole text.
    Aid().netscapeVersion = version.substr(0, 24);
    Trace("Netscape Version=%s\n", Aid().netscapeVersion.c_str());
    // strtod stops at the first character that is no part of a number, so "4.51 [en]" gives 4.51
    // and so kNetscape45, while "4.08 [en]" gives kNetscape40. Text without a leading number gives
    // 0 and ends as kOtherBrowser.
    double number = std::strtod(version.c_str(), nullptr);
    if (number > 4.99) {
        Trace("Invalid Netscape Version, > 4.99\n");
        return kOtherBrowser;
    }
    if (number > 4.49) return kNetscape45;
    if (number > 3.99) return kNetscape40;
    return kOtherBrowser;
}

int BrowserType() {
    const std::string probe = std::string(kProbeFolder) + kProbeName;
    // FindExecutableA needs a file that exists, so a small one is made for the question and
    // deleted once it is answered.
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return kBrowserError;
    const char line[] = "<HTML> <\\HTML>\r\n";
    DWORD written = 0;
    // The size less one leaves out the terminating zero of the literal.
    WriteFile(file, line, sizeof line - 1, &written, nullptr);
    CloseHandle(file);
    char program[MAX_PATH] = {};
    HINSTANCE found = FindExecutableA(kProbeName, kProbeFolder, program);
    int code;
    // Values below 32 are error codes. Only SE_ERR_NOASSOC, no program tied to the extension,
    // means that there is no browser; the others, such as 2 for a file not found, count as errors.
    if (found < 32) {
        code = found == SE_ERR_NOASSOC ? kNoBrowser : kBrowserError;
    } else {
        // Lower case for the searches below, since the path may come back as "IEXPLORE.EXE".
        for (char* c = program; *c != 0; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        Trace("Default browser=%s\n", program);
        if (std::strstr(program, "netscape") != nullptr) {
            code = NetscapeVersion();
        } else if (std::strstr(program, "iexplore") != nullptr) {
            code = IExplorerVersion();
        } else {
            code = kOtherBrowser;
        }
    }
    DeleteFileA(probe.c_str());
    Trace("Browser type=%s\n", BrowserName(code));
    return code;
}

int CountBrowserWindows(int code) {
    // Every call counts afresh.
    Aid().windowCount = 0;
    // May live on the stack, because EnumWindows returns only after its last call of CountWindow.
    Count count{code};
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
    return Aid().windowCount;
}
