// The dial-up daemon's parts: its settings, the phonebook, the calls, and the table that holds
// them for every process of the device.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/ras.h"
#include "host/winerror.h"

namespace host::ras {

// HKEY_LOCAL_MACHINE "Host\Ras": the waits of a dial, read when a dial starts. Tests shorten
// them; the defaults are a modem's.
struct Timeouts {
    DWORD dialMs = 60000;      // `DialTimeoutMs`: from the dial command to the modem's result
    DWORD loginMs = 10000;     // `LoginTimeoutMs`: silence while logging in
    DWORD commandMs = 5000;    // `CommandTimeoutMs`: an init command's answer
    DWORD idleExitMs = 10000;  // `IdleExitMs`: the daemon ends after this long with nothing to do
};
Timeouts ReadTimeouts();

// A modem of HKEY_LOCAL_MACHINE "Host\RasDevices\<name>".
struct Device {
    std::string name;
    std::string type = "modem";  // `Type`
    std::string port;            // `Port`, such as COM3
    std::string init;            // `Init`, an AT command list "[E0V1][&C1]"
    bool login = false;          // `Login`: the peer asks "login:" and "Password:"
};
std::vector<Device> ReadDevices();
bool FindDevice(const std::string& name, Device& device);
// The commands of a list "[A][B]" in order; a last "[" without "]" takes the rest.
std::vector<std::string> SplitCommandList(const std::string& list);

// One phonebook entry: its properties as the library sends them (name=value) and its dial
// parameters.
struct Entry {
    std::map<std::string, std::string> properties;
    std::string user, domain, password;
    bool hasPassword = false;
};

// fs/Windows/rasphone.pbk, read at start and written whole (through a new file renamed into
// place) after each change. The password is kept sealed with the user's data-protection key:
// the file never holds it in the clear.
class Phonebook {
public:
    void Load();
    // Entries in the order they were created.
    std::vector<std::string> Names() const;
    bool Find(const std::string& name, Entry& entry) const;
    bool Put(const std::string& name, const Entry& entry);
    bool Remove(const std::string& name);

private:
    bool Save() const;
    std::vector<std::pair<std::string, Entry>> entries_;
};

// A call, from the dial to the hang-up. Its thread dials and then relays the data; the other
// threads read its state and counters and ask it to end.
struct Call {
    HRASCONN handle = 0;
    std::string entry;
    Device device;
    std::string number, user, password;

    // Guarded by the table's lock; `changed` is signalled at every step.
    std::vector<std::pair<DWORD, DWORD>> steps;  // (state, error) in order
    DWORD state = RASCS_OpenPort;
    DWORD error = 0;
    bool finished = false;  // the dial ended: connected, failed, or the line dropped

    std::atomic<uint64_t> bytesTx{0}, bytesRx{0}, framesTx{0}, framesRx{0};
    std::atomic<uint64_t> connectedAtMs{0};  // steady-clock ms at RASCS_Connected; 0 before
    std::atomic<DWORD> bps{0};

    int wake[2] = {-1, -1};  // written by a hang-up; the call's thread ends its work
    std::thread worker;
};

class Table {
public:
    std::mutex lock;
    std::condition_variable changed;
    std::map<HRASCONN, std::shared_ptr<Call>> calls;  // in handle order, which is dial order
    Phonebook phonebook;
    std::atomic<int> clients{0};
    std::atomic<uint64_t> lastActivityMs{0};

    HRASCONN NextHandle();
    // Records a step of the call and wakes who waits for it.
    void Step(Call& call, DWORD state, DWORD error, bool finished);

private:
    HRASCONN next_ = 0;
};

// The call's thread: dial, log in, relay until hang-up.
void RunCall(Table& table, std::shared_ptr<Call> call, Timeouts timeouts);
uint64_t NowMs();

// Serves one client's requests until it closes.
void ServeClient(Table& table, int fd);

}  // namespace host::ras
