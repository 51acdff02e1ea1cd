// SwiCDMA.so: the AirCard's device library. It simulates the card of the device's aircard.ini
// (card.h): every call reads and writes that file under the device's card lock, waits as the
// card's scripted latency says on the host clock, and is written to run/swicdma.log with its
// process, arguments and time-out (lock codes as "*"). Notifications come from a thread of the
// library's own, one per process while the card is open.
#include "SwiCDMA.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "card.h"
#include "host/clock.h"
#include "host/device.h"
#include "host/sync.h"
#include "host/text.h"

namespace {

using swicdma::Card;
using swicdma::CardLock;

constexpr char16_t kDeviceName[] = u"AirCard510";
constexpr char kThreadName[] = "swicdma-notify";

void Log(const std::string& line) {
    std::string text =
        std::to_string(GetTickCount()) + " " + std::to_string(getpid()) + " " + line + "\n";
    int fd = open((host::DeviceRunDir() / "swicdma.log").c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write: lines of several processes never mix.
    ssize_t written = write(fd, text.data(), text.size());
    static_cast<void>(written);
    close(fd);
}

std::string Quote(std::u16string_view text) {
    return "\"" + host::WideToUtf8(text) + "\"";
}

// ---- Notifications

struct Pending {
    DWORD due;  // tick count
    DWORD value;
    DWORD error;
};

bool Before(DWORD a, DWORD b) {
    return static_cast<int32_t>(a - b) < 0;
}

// "DELAY:VALUE[:ERROR], ..." from the tick count start, in the order they fall due.
std::vector<Pending> ParseSchedule(const std::string& script, DWORD start) {
    std::vector<Pending> out;
    for (size_t at = 0; at < script.size();) {
        size_t comma = script.find(',', at);
        if (comma == std::string::npos) comma = script.size();
        std::string item = script.substr(at, comma - at);
        at = comma + 1;
        char* end = nullptr;
        unsigned long delay = std::strtoul(item.c_str(), &end, 10);
        if (end == item.c_str() || *end != ':') continue;
        const char* rest = end + 1;
        long value = std::strtol(rest, &end, 10);
        if (end == rest) continue;
        long error = *end == ':' ? std::strtol(end + 1, nullptr, 10) : 0;
        out.push_back({start + static_cast<DWORD>(delay), static_cast<DWORD>(value),
                       static_cast<DWORD>(error)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Pending& a, const Pending& b) { return Before(a.due, b.due); });
    return out;
}

// The thread that delivers one open's notifications. Its waits are on the host clock.
class Notifier {
public:
    ~Notifier() {
        std::thread thread = Quit();
        if (thread.joinable()) thread.join();
        if (wake_ != 0) CloseHandle(wake_);
    }

    // A new thread with the open's schedule.
    void Start(std::vector<Pending> schedule) {
        std::lock_guard<std::mutex> guard(lock_);
        if (wake_ == 0) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        pending_ = std::move(schedule);
        callback_ = nullptr;
        enabled_ = true;
        inCallback_ = false;
        unsigned generation = ++generation_;
        thread_ = std::thread([this, generation] { Run(generation); });
        threadId_ = thread_.get_id();
    }

    // The schedule after a reset replaces what was still to come.
    void Restart(std::vector<Pending> schedule) {
        std::lock_guard<std::mutex> guard(lock_);
        pending_ = std::move(schedule);
        SetEvent(wake_);
    }

    void SetCallback(SWI_NOTIFY_FN callback) {
        std::lock_guard<std::mutex> guard(lock_);
        callback_ = callback;
        SetEvent(wake_);
    }

    // Turning off returns when no callback runs (unless the callback itself turns them off).
    // Turning on again drops what fell due meanwhile, whether or not the thread saw it.
    void Enable(bool on) {
        std::unique_lock<std::mutex> guard(lock_);
        if (on && !enabled_) {
            DWORD now = GetTickCount();
            auto late = std::find_if(pending_.begin(), pending_.end(),
                                     [&](const Pending& p) { return Before(now, p.due); });
            pending_.erase(pending_.begin(), late);
        }
        enabled_ = on;
        SetEvent(wake_);
        if (!on)
            idle_.wait(guard,
                       [&] { return !inCallback_ || std::this_thread::get_id() == threadId_; });
    }

    // Ends the thread: the caller joins what it returns (nothing when the thread ends itself,
    // from its callback); no callback starts after this.
    std::thread Quit() {
        std::lock_guard<std::mutex> guard(lock_);
        ++generation_;
        callback_ = nullptr;
        pending_.clear();
        if (wake_ != 0) SetEvent(wake_);
        if (std::this_thread::get_id() == threadId_) {
            if (thread_.joinable()) thread_.detach();
            return {};
        }
        return std::move(thread_);
    }

private:
    void Run(unsigned generation) {
        // Named, so that a test that drives the virtual clock can find it and wait until it
        // waits: a relative wait that starts after the clock moved counts from there.
        pthread_setname_np(pthread_self(), kThreadName);
        std::unique_lock<std::mutex> guard(lock_);
        while (generation == generation_) {
            DWORD wait = INFINITE;
            if (!pending_.empty()) {
                DWORD now = GetTickCount();
                const Pending next = pending_.front();
                if (Before(now, next.due)) {
                    wait = next.due - now;
                } else if (!enabled_) {
                    // Stopped: what falls due meanwhile is lost.
                    pending_.erase(pending_.begin());
                    continue;
                } else if (callback_ != nullptr) {
                    pending_.erase(pending_.begin());
                    SWI_NOTIFY_FN callback = callback_;
                    inCallback_ = true;
                    guard.unlock();
                    Log("notify type=" + std::to_string(SWI_NOTIFY_STATE) +
                        " value=" + std::to_string(static_cast<int32_t>(next.value)) +
                        " error=" + std::to_string(next.error));
                    DWORD value = next.value;
                    callback(SWI_NOTIFY_STATE, &value, next.error);
                    guard.lock();
                    inCallback_ = false;
                    idle_.notify_all();
                    continue;
                }
                // Else it waits for a callback to be registered.
            }
            guard.unlock();
            WaitForSingleObject(wake_, wait);
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable idle_;
    HANDLE wake_ = 0;
    std::thread thread_;
    std::thread::id threadId_;
    unsigned generation_ = 0;
    std::vector<Pending> pending_;
    SWI_NOTIFY_FN callback_ = nullptr;
    bool enabled_ = true;
    bool inCallback_ = false;
};

struct Library {
    std::mutex apiLock;  // open and close
    std::atomic<bool> open{false};
    Notifier notifier;
};

// Destroyed at the end of the process or the library's unload: its thread ends first.
Library& Lib() {
    static Library library;
    return library;
}

// ---- Calls

enum Needs : unsigned { kNothing = 0, kOpen = 1, kCard = 2, kClosed = 4 };

// The first result of the function's script, taken from it; 0 when it has none.
DWORD TakeScripted(Card& card, const char* name) {
    std::string list = card.Get("Results", name);
    if (list.empty()) return SWI_OK;
    size_t comma = list.find(',');
    std::string first = list.substr(0, comma);
    std::string rest = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
    card.Set("Results", name, rest.empty() ? std::nullopt : std::optional<std::string>(rest));
    return static_cast<DWORD>(std::strtoul(first.c_str(), nullptr, 10));
}

using Act = std::function<DWORD(Card& card, std::string& outputs)>;

// One call: logged, checked (arguments, open, card), delayed by the card's latency, answered by
// the function's script or else by `act` on the card; `done` follows a result of 0.
DWORD Call(const char* name, const std::string& arguments, bool argumentsOk, unsigned needs,
           std::optional<DWORD> timeout, const Act& act,
           const std::function<void()>& done = nullptr) {
    Log(std::string(name) + "(" + arguments + ")");
    std::string outputs;
    auto finish = [&](DWORD result) {
        if (result == SWI_OK && done) done();
        Log(std::string(name) + " -> " + std::to_string(result) +
            (outputs.empty() ? "" : " " + outputs));
        return result;
    };
    if (!argumentsOk) return finish(SWI_ERR_ARGUMENT);
    if ((needs & kClosed) && Lib().open) return finish(SWI_ERR_ALREADY_OPEN);
    if ((needs & kOpen) && !Lib().open) return finish(SWI_ERR_NOT_OPEN);
    auto cardOut = [&](const Card& card) {
        return (needs & kCard) && card.GetInt("Card", "Inserted") == 0;
    };
    DWORD latency;
    {
        CardLock lock;
        Card card;
        card.Load();
        if (cardOut(card)) return finish(SWI_ERR_NO_CARD);
        latency = static_cast<DWORD>(std::max(0L, card.GetInt("Latency", name)));
    }
    if (timeout && latency > *timeout) {
        Sleep(*timeout);
        return finish(SWI_ERR_TIMEOUT);
    }
    if (latency > 0) Sleep(latency);
    DWORD result;
    {
        CardLock lock;
        Card card;
        card.Load();
        if (cardOut(card)) return finish(SWI_ERR_NO_CARD);
        result = TakeScripted(card, name);
        if (result == SWI_OK) result = act(card, outputs);
        card.Save();
    }
    return finish(result);
}

DWORD NoAct(Card&, std::string&) {
    return SWI_OK;
}

std::string Timeout(DWORD timeout) {
    return "timeout=" + std::to_string(timeout);
}

// A text of the card into the caller's buffer.
DWORD GetText(const char* name, const char* key, LPWSTR buffer, DWORD chars, DWORD timeout) {
    return Call(name, "chars=" + std::to_string(chars) + ", " + Timeout(timeout),
                buffer != nullptr && chars > 0, kOpen | kCard, timeout,
                [&](Card& card, std::string& outputs) {
                    std::u16string text = host::Utf8ToWide(card.Get("Card", key));
                    bool terminated = card.GetInt("Unterminated", name) == 0;
                    size_t n = std::min<size_t>(text.size(), terminated ? chars - 1 : chars);
                    std::copy_n(text.begin(), n, buffer);
                    if (terminated) buffer[n] = 0;
                    outputs = "text=" + Quote(std::u16string_view(text).substr(0, n)) +
                              (terminated ? "" : " unterminated");
                    return SWI_OK;
                });
}

DWORD GetNumber(const char* name, const char* key, const char* output, int* out, DWORD timeout) {
    return Call(name, Timeout(timeout), out != nullptr, kOpen | kCard, timeout,
                [&](Card& card, std::string& outputs) {
                    *out = static_cast<int>(card.GetInt("Card", key));
                    outputs = std::string(output) + "=" + std::to_string(*out);
                    return SWI_OK;
                });
}

// A lock call: `change` runs when the code is right; *ok tells whether it was.
DWORD LockCall(const char* name, const std::string& arguments, int code, BOOL* ok, DWORD timeout,
               const std::function<void(Card&)>& change) {
    return Call(name, arguments + ", " + Timeout(timeout), ok != nullptr, kOpen | kCard, timeout,
                [&](Card& card, std::string& outputs) {
                    bool right = card.GetInt("Card", "LockCode") == code;
                    if (right) change(card);
                    *ok = right ? TRUE : FALSE;
                    outputs = std::string("ok=") + (right ? "1" : "0");
                    return SWI_OK;
                });
}

std::vector<Pending> Schedule(const Card& card, const char* key) {
    return ParseSchedule(card.Get("Notify", key), GetTickCount());
}

}  // namespace

SWIAPI DWORD SwiApiOpen(LPCWSTR deviceName) {
    std::lock_guard<std::mutex> guard(Lib().apiLock);
    std::vector<Pending> schedule;
    return Call(
        "SwiApiOpen", "name=" + (deviceName != nullptr ? Quote(deviceName) : "null"),
        deviceName != nullptr, kClosed | kCard, std::nullopt,
        [&](Card& card, std::string&) {
            if (std::u16string_view(deviceName) != kDeviceName) return DWORD{SWI_ERR_NO_CARD};
            schedule = Schedule(card, "AfterOpen");
            return DWORD{SWI_OK};
        },
        [&] {
            Lib().open = true;
            Lib().notifier.Start(std::move(schedule));
        });
}

SWIAPI DWORD SwiApiClose(void) {
    std::thread thread;
    DWORD result;
    {
        std::lock_guard<std::mutex> guard(Lib().apiLock);
        result = Call("SwiApiClose", "", true, kOpen, std::nullopt, NoAct, [&] {
            Lib().open = false;
            thread = Lib().notifier.Quit();
        });
    }
    // Outside the lock: a callback still running may itself call the library.
    if (thread.joinable()) thread.join();
    return result;
}

SWIAPI DWORD SwiRegisterCallback(SWI_NOTIFY_FN callback) {
    return Call("SwiRegisterCallback", callback != nullptr ? "callback" : "null", true, kOpen,
                std::nullopt, NoAct, [&] { Lib().notifier.SetCallback(callback); });
}

SWIAPI DWORD SwiNotify(DWORD type) {
    return Call("SwiNotify", "type=" + std::to_string(type), true, kOpen, std::nullopt, NoAct, [&] {
        if (type == SWI_NOTIFY_STATE) Lib().notifier.Enable(true);
    });
}

SWIAPI DWORD SwiStopNotifying(DWORD type) {
    return Call("SwiStopNotifying", "type=" + std::to_string(type), true, kOpen, std::nullopt,
                NoAct, [&] {
                    if (type == SWI_NOTIFY_STATE) Lib().notifier.Enable(false);
                });
}

SWIAPI DWORD SwiGetDeviceID(LPWSTR buffer, DWORD chars, DWORD timeout) {
    return GetText("SwiGetDeviceID", "DeviceID", buffer, chars, timeout);
}

SWIAPI DWORD SwiGetFirmwareVersion(LPWSTR buffer, DWORD chars, DWORD timeout) {
    return GetText("SwiGetFirmwareVersion", "FirmwareVersion", buffer, chars, timeout);
}

SWIAPI DWORD SwiGetHardwareVersion(LPWSTR buffer, DWORD chars, DWORD timeout) {
    return GetText("SwiGetHardwareVersion", "HardwareVersion", buffer, chars, timeout);
}

SWIAPI DWORD SwiGetPhoneNumber(LPWSTR buffer, DWORD chars, DWORD timeout) {
    return GetText("SwiGetPhoneNumber", "PhoneNumber", buffer, chars, timeout);
}

SWIAPI DWORD SwiSetPhoneNumber(LPCWSTR number, DWORD timeout) {
    std::u16string_view text = number != nullptr ? number : u"";
    return Call("SwiSetPhoneNumber",
                "number=" + (number != nullptr ? Quote(text) : "null") + ", " + Timeout(timeout),
                number != nullptr && text.find_first_of(u"\r\n") == std::u16string_view::npos,
                kCard, timeout, [&](Card& card, std::string&) {
                    card.Set("Card", "PhoneNumber", host::WideToUtf8(text));
                    return SWI_OK;
                });
}

SWIAPI DWORD SwiGetServiceStatus(int* status, DWORD timeout) {
    return GetNumber("SwiGetServiceStatus", "ServiceStatus", "status", status, timeout);
}

SWIAPI DWORD SwiGetRssi(int* rssi, DWORD timeout) {
    return GetNumber("SwiGetRssi", "Rssi", "rssi", rssi, timeout);
}

SWIAPI DWORD SwiGetLockStatus(int* status, DWORD timeout) {
    return Call("SwiGetLockStatus", Timeout(timeout), status != nullptr, kOpen | kCard, timeout,
                [&](Card& card, std::string& outputs) {
                    *status = card.GetInt("Card", "LockEnabled") != 0 &&
                              card.GetInt("Card", "Unlocked") == 0;
                    outputs = "status=" + std::to_string(*status);
                    return SWI_OK;
                });
}

SWIAPI DWORD SwiUnlockModem(int code, BOOL* ok, DWORD timeout) {
    return LockCall("SwiUnlockModem", "code=*", code, ok, timeout,
                    [](Card& card) { card.Set("Card", "Unlocked", "1"); });
}

SWIAPI DWORD SwiChangeLockCode(int oldCode, int newCode, BOOL* ok, DWORD timeout) {
    return LockCall("SwiChangeLockCode", "old=*, new=*", oldCode, ok, timeout,
                    [&](Card& card) { card.Set("Card", "LockCode", std::to_string(newCode)); });
}

SWIAPI DWORD SwiLockEnable(int code, BOOL enable, BOOL* ok, DWORD timeout) {
    return LockCall(
        "SwiLockEnable", "code=*, enable=" + std::to_string(enable), code, ok, timeout,
        [&](Card& card) { card.Set("Card", "LockEnabled", enable != FALSE ? "1" : "0"); });
}

SWIAPI DWORD SwiDisableLock(int code, BOOL* ok, DWORD timeout) {
    return LockCall("SwiDisableLock", "code=*", code, ok, timeout,
                    [](Card& card) { card.Set("Card", "LockEnabled", "0"); });
}

SWIAPI DWORD SwiResetFW(void) {
    std::vector<Pending> schedule;
    return Call(
        "SwiResetFW", "", true, kCard, std::nullopt,
        [&](Card& card, std::string&) {
            card.Set("Card", "Unlocked", "0");
            schedule = Schedule(card, "AfterReset");
            return SWI_OK;
        },
        [&] {
            if (Lib().open) Lib().notifier.Restart(std::move(schedule));
        });
}
