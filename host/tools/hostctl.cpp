/*
 * Entry point of the command-line tool, with two helpers that its commands share. Control runs
 * from main through a table pairing each command name with a function: the first argument picks
 * the row, the words after it become the function's arguments, and the function's return value
 * becomes the process exit status. Before that call, main checks that the device folder exists,
 * except for the commands that can run without one. Usage errors and failures reported through the
 * shared helper end with status 2.
 */
#include "hostctl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/device.h"

namespace hostctl {

// Tries the readings from most to least specific to a person typing: a window titled "42" wins
// over the window whose handle is 42.
HWND FindWindowArg(const std::string& name) {
    // A null class or title tells FindWindowA to ignore that criterion, so each of these two calls
    // matches on one property alone.
    if (HWND hwnd = FindWindowA(nullptr, name.c_str())) return hwnd;
    if (HWND hwnd = FindWindowA(name.c_str(), nullptr)) return hwnd;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x10" gives 16 and "16" gives 16, but a leading
    // zero means octal, so "010" gives 8.
    unsigned long number = std::strtoul(name.c_str(), &end, 0);
    // The whole text must be a number: for "12ab" parsing stops at "a", so *end is not 0 and the
    // result is 0. Zero is refused because it is the "no window" answer, and is also what strtoul
    // returns when it finds no digits. Where unsigned long has 64 bits, the upper limit also
    // catches "-1" and overflowing input, both of which come back as huge values.
    if (name.empty() || *end != 0 || number == 0 || number > 0xFFFFFFFFul) return 0;
    HWND hwnd = static_cast<HWND>(number);
    // A well-formed number can still name no window, or one already destroyed, so the handle must
    // be live to be returned.
    return IsWindow(hwnd) ? hwnd : 0;
}

// Returning the status lets a caller report and leave in one statement, `return Fail(...)`. The
// value 2 stays distinct from the 1 (cancelled) and 3 (partly failed) that the cab command
// returns.
int Fail(const std::string& message) {
    // The message goes in as an argument, not as the format, so a percent sign in a path or a
    // user's word prints literally.
    std::fprintf(stderr, "hostctl: %s\n", message.c_str());
    return 2;
}

}  // namespace hostctl

namespace {

// Written by hand, separately from kCommands: a command added or changed there needs its lines
// here too. The adjacent literals join into one string, so each line carries its own \n.
constexpr const char* kUsage =
    "usage: hostctl COMMAND ...\n"
    "  init [--profile NAME] [DIR]       create a device (default: $HOST_DEVICE); NAME pocketpc\n"
    "                                    (what a new device is), hpc (an H/PC 2000, 640 x 240)\n"
    "                                    or desktop (Windows 2000, with the Control Panel as\n"
    "                                    C:\\Windows\\control.exe and the help program's\n"
    "                                    hand cursor in C:\\Windows\\winhlp32.exe)\n"
    "  path DEVICE-PATH                  print the file that a device path names\n"
    "  reg get ROOT KEY [VALUE]          print a value (or the default value)\n"
    "  reg set ROOT KEY VALUE TYPE DATA  TYPE is dword, sz or binary (hex bytes)\n"
    "  reg delete ROOT KEY [VALUE]       delete a value, or the key with all below it\n"
    "  reg dump [ROOT [KEY]]             print keys and values\n"
    "  install handheld                  install the handheld client and its platform\n"
    "                                    libraries under \\Program Files\\Halvoran, and the\n"
    "                                    browser (hostbrowse) as \\Windows\\iexplore.exe\n"
    "  install dialer                    install the Windows dialer and its resource library\n"
    "                                    under C:\\Program Files\\Corvex Dialer\n"
    "  install ce-dialer                 install the Windows CE dialer, its resource library,\n"
    "                                    plug-ins and wizard under \\Program Files\\Corvex\n"
    "                                    Dialer, SwiCDMA, and the handheld client as the H/PC\n"
    "                                    client \\Program Files\\Halvoran\\Halvoran HPC.exe\n"
    "  install ras                       install rasapi32, rnaph and pdh into \\Windows\n"
    "  install panel                     install the desktop optimiser's control panel applet\n"
    "                                    and its language libraries into C:\\Windows, and\n"
    "                                    HVCache and HVShare under C:\\Program Files\\Halvoran\n"
    "                                    \\Client; records DataDirectory unless one is set\n"
    "  modem add NAME COMn TTY [OPTIONS] a modem on TTY as port COMn and RAS device NAME\n"
    "                                    (--login: its peer asks for user and password); on a\n"
    "                                    Windows CE device also its driver: Drivers\\PCMCIA\\ID\n"
    "                                    (--builtin: Drivers\\BuiltIn\\ID; --unimodem: the name "
    "in\n"
    "                                    its Unimodem subkey) and Drivers\\Active\\NN; ID is\n"
    "                                    --pnpid ID, else the name with \"_\" for the rest\n"
    "  ras entry NAME DEVICE NUMBER [USER PASSWORD]\n"
    "                                    write a phonebook entry (and its dial parameters)\n"
    "  ras show NAME                     print a phonebook entry, a \"name: value\" line each\n"
    "  ras list                          print the connections: handle, entry, device, state\n"
    "  ras dial ENTRY                    dial with the entry's saved parameters; prints the\n"
    "                                    connection's handle\n"
    "  ras hangup HANDLE|ENTRY           end a connection\n"
    "  ras pipe HANDLE|ENTRY             standard input to the connection's data stream and\n"
    "                                    the stream to standard output\n"
    "  run DEVICE-PATH [ARGUMENTS...]    start an installed program, wait for it and exit\n"
    "                                    with its exit code\n"
    "  shot WINDOW FILE.png              write a picture of a window\n"
    "  shot --holding ID FILE.png        ... of the topmost visible window holding control ID\n"
    "  ctl WINDOW ID                     print a control of a window: class, text (never a\n"
    "                                    password), states, image, items (a command bar's\n"
    "                                    buttons) and rectangle; ID -3: the window's menu\n"
    "                                    bar, its titles and their rectangles\n"
    "  tray list                         print the tray icons: owner, id, icon, tip, callback\n"
    "  tray click ID left|right          click a tray icon as the tray would\n"
    "  aircard insert|remove             put the AirCard in or take it out\n"
    "  aircard set KEY VALUE             set a key of the card's aircard.ini: KEY is a [Card]\n"
    "                                    key or SECTION.KEY\n"
    "  aircard show                      print the card's state\n"
    "  cab make CAB DESCRIPTION          write a cabinet for the handheld's installer from a\n"
    "                                    package description (hostctl_cab.cpp)\n"
    "  cab install CAB                   install a cabinet as the handheld's installer does,\n"
    "                                    calling its setup library's hooks\n"
    "  cab uninstall NAME                remove an installed package by its name\n"
    "  notify list                       print the user notifications: handle, event,\n"
    "                                    program, arguments\n"
    "  wakeup                            wake the device: run its wake-up notifications\n"
    "WINDOW is a window's title, else its class, else its handle (0x... or decimal).\n"
    "ROOT is HKCR, HKCU, HKLM or HKU (or their long names). The device is $HOST_DEVICE.\n";

struct Command {
    const char* name;
    int (*run)(const hostctl::Args&);
};

// Names are compared whole, so the order of the rows does not affect which one matches. The
// function pointers matter beyond the call: main recognises Init and Cab by them when it decides
// whether a device is needed.
constexpr Command kCommands[] = {
    {"init", hostctl::Init},
    {"path", hostctl::Path},
    {"reg", hostctl::Reg},
    {"install", hostctl::Install},
    {"run", hostctl::Run},
    {"shot", hostctl::Shot},
    {"modem", hostctl::Modem},
    {"ras", hostctl::Ras},
    {"ctl", hostctl::Ctl},
    {"tray", hostctl::Tray},
    {"aircard", hostctl::Aircard},
    // The handheld's installer and notifications.
    {"cab", hostctl::Cab},
    {"notify", hostctl::Notify},
    {"wakeup", hostctl::Wakeup},
};

}  // namespace

int main(int argc, char** argv) {
    // The argc test must come first, since argv[1] is only a usable string when a command was
    // given. Asked-for help goes to stdout with status 0; a missing command prints the same text
    // to stderr with status 2.
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // argc is at least 2 here, so the range is valid and is empty for a bare command. `hostctl reg
    // get HKCU Software` gives {"get", "HKCU", "Software"}.
    hostctl::Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0) continue;
        // Every command but init works on a device that is there; none makes one half-way.
        // `cab make` only turns a description into a cabinet (the build runs it, with no
        // device at all).
        const bool needsDevice =
            command.run != hostctl::Init &&
            !(command.run == hostctl::Cab && !args.empty() && args[0] == "make");
        if (needsDevice) {
            const std::string device = host::DeviceRoot().string();
            std::error_code ec;
            // With the error_code overload, a missing or unreadable path yields false instead of
            // an exception. A plain file at that path is refused as well.
            if (!std::filesystem::is_directory(device, ec))
                return hostctl::Fail("no device at " + device + " (hostctl init " + device + ")");
        }
        // Leaves the loop with the command's own status, so the code below it runs only when no
        // name matched.
        return command.run(args);
    }
    // The match is case-sensitive, so "Reg" ends up here. The long usage text is printed first,
    // which leaves the actual error as the last line on the terminal.
    std::fputs(kUsage, stderr);
    return hostctl::Fail(std::string("unknown command '") + argv[1] + "'");
}
