// hostctl tray list | click ID left|right: the device's tray icons, and a click on one as the
// tray gives it: through the display's own pointer on the icon's window when a tray holds it,
// else as the owner's callback messages (button down, then up) that the tray would post.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/shell.h"
#include "hostctl.h"

namespace hostctl {
namespace {

int List() {
    for (const host::TrayIconRecord& icon : host::DeviceTrayIcons())
        std::printf("0x%08X\t%u\t%s\t%s\n", icon.owner, icon.id,
                    icon.icon.empty() ? "-" : icon.icon.c_str(), icon.tip.c_str());
    return 0;
}

// Runs xdotool with these words; true when it succeeded.
bool Xdotool(std::vector<std::string> words) {
    words.insert(words.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Click(const std::string& idText, const std::string& button) {
    const bool right = button == "right";
    if (!right && button != "left")
        return Fail("the button is left or right, not '" + button + "'");
    char* end = nullptr;
    unsigned long id = std::strtoul(idText.c_str(), &end, 0);
    if (idText.empty() || *end != 0) return Fail("not an icon id: '" + idText + "'");
    for (const host::TrayIconRecord& icon : host::DeviceTrayIcons()) {
        if (icon.id != id) continue;
        if (icon.docked != 0) {
            RECT r{};
            GetClientRect(icon.docked, &r);
            if (!Xdotool({"mousemove", "--window", std::to_string(icon.docked),
                          std::to_string(r.right / 2), std::to_string(r.bottom / 2), "click",
                          right ? "3" : "1"}))
                return Fail("xdotool could not click the icon's window");
            return 0;
        }
        if (icon.callback == 0) return Fail("the icon has no callback message");
        const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        const UINT up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
        if (!PostMessageW(icon.owner, icon.callback, icon.id, down) ||
            !PostMessageW(icon.owner, icon.callback, icon.id, up))
            return Fail("the icon's owner cannot be reached");
        return 0;
    }
    return Fail("no tray icon " + idText);
}

}  // namespace

int Tray(const Args& args) {
    if (args.size() == 1 && args[0] == "list") return List();
    if (args.size() == 3 && args[0] == "click") return Click(args[1], args[2]);
    return Fail("usage: hostctl tray list | tray click ID left|right");
}

}  // namespace hostctl
