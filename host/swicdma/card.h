// The simulated card: the device's aircard.ini, which every process of the device reads and
// writes under one lock (run/aircard.lock). A missing file is a device without a card.
//   [Card]          the card itself (kCardDefaults: the keys and their values when missing)
//   [Notify]        AfterOpen= and AfterReset=: notifications "DELAY:VALUE[:ERROR], ..." that
//                   follow SwiApiOpen and SwiResetFW by DELAY ms of the host clock
//   [Results]       per function name, results given in turn ("SwiGetLockStatus=3,3,3,0"): each
//                   call takes the first; 0 means the card answers as it is; used up, it does so
//   [Latency]       per function name, ms the card takes to answer; past the caller's time-out
//                   the call waits the time-out and answers 3
//   [Unterminated]  per function name of a text call, 1: the text comes without its terminating
//                   zero (as many characters as fit)
// Lock codes are integers. SwiCDMA.so and hostctl aircard share this code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/ini.h"

namespace swicdma {

struct CardKey {
    const char* key;
    const char* value;
};
// The [Card] keys: Inserted, Unlocked (since insertion or reset), LockEnabled, LockCode,
// DeviceID, FirmwareVersion, HardwareVersion, PhoneNumber, ServiceStatus, Rssi.
extern const std::vector<CardKey> kCardDefaults;

std::filesystem::path CardFile();

// Holds the device's card lock (flock) for its life.
class CardLock {
public:
    CardLock();
    ~CardLock();
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

private:
    int fd_ = -1;
};

// The file's text and what it says; Set edits the text in place (comments and other lines
// stay) and Save writes it back when it changed. Hold a CardLock around Load ... Save.
class Card {
public:
    void Load();
    bool Save();

    // A value; for [Card] a missing key gives its default.
    std::string Get(std::string_view section, std::string_view key) const;
    long GetInt(std::string_view section, std::string_view key) const;
    // nullopt removes the key.
    void Set(std::string_view section, std::string_view key, std::optional<std::string> value);

    const std::string& Text() const { return text_; }
    const std::vector<host::IniSection>& Sections() const { return sections_; }

private:
    std::string text_;
    std::vector<host::IniSection> sections_;
    bool changed_ = false;
};

// Sets (or with nullopt removes) key in [section] of INI text, keeping the other lines; a
// missing section is added at the end.
void SetIniValue(std::string& text, std::string_view section, std::string_view key,
                 const std::optional<std::string>& value);

}  // namespace swicdma
