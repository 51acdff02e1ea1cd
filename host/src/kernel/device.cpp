#include "host/device.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "advapi/registry_cache.h"
#include "kernel/device_root.h"
#include "kernel/profile.h"
#include "util/ini.h"
#include "util/read_mostly_mutex.h"

namespace host {
namespace {

// profile.ini: the head, the lines of the device's kind, then what every kind has.
constexpr char kProfileHead[] =
    "; What this device is. Edit to make it another kind of device.\n"
    "[Device]\n";
constexpr char kProfileTail[] =
    "; 1 makes the OEM-text query fail.\n"
    "OemInfoFails=0\n"
    "UniqueId=000102030405060708090A0B0C0D0E0F\n"
    "CodePage=1252\n"
    "StoreFreeBytes=8388608\n"
    "VolumeSerial=305419896\n"
    "HklmReadOnly=0\n"
    "[Network]\n"
    "; Empty: the host's name, and its first non-loopback IPv4 address (else 127.0.0.1).\n"
    "HostName=\n"
    "Address=\n";

struct DeviceKind {
    const char* name;
    const char* lines;
};
// The first is what a fresh device is.
constexpr DeviceKind kKinds[] = {
    {"pocketpc",
     "Platform=PocketPC\n"
     "PlatformType=PocketPC\n"
     "PlatformId=3\n"
     "OSMajor=3\n"
     "OSMinor=0\n"
     "OSBuild=9348\n"
     "OEMInfo=PocketPC Reference Device\n"
     "ProcessorType=2577\n"
     "ScreenWidth=240\n"
     "ScreenHeight=320\n"},
    // An H/PC 2000 handheld on Windows CE 3.0, with its wide, low screen.
    {"hpc",
     "Platform=HPC2000\n"
     "PlatformType=HPC2000\n"
     "PlatformId=3\n"
     "OSMajor=3\n"
     "OSMinor=0\n"
     "OSBuild=126\n"
     "OEMInfo=H/PC 2000 Reference Device\n"
     "ProcessorType=2577\n"
     "ScreenWidth=640\n"
     "ScreenHeight=240\n"},
    // 32-bit Windows 2000 (the NT platform, version 5.0), where the Windows dialer and the
    // desktop pieces run.
    {"desktop",
     "Platform=Windows\n"
     "PlatformType=Windows\n"
     "PlatformId=2\n"
     "OSMajor=5\n"
     "OSMinor=0\n"
     "OSBuild=2195\n"
     "OEMInfo=Desktop Reference Computer\n"
     "ProcessorType=586\n"
     "ScreenWidth=1024\n"
     "ScreenHeight=768\n"},
};

bool WriteProfile(const std::filesystem::path& file, const DeviceKind& kind) {
    std::ofstream out(file, std::ios::trunc);
    out << kProfileHead << kind.lines << kProfileTail;
    return static_cast<bool>(out);
}

}  // namespace

std::filesystem::path DeviceRootIn(
    const std::function<std::optional<std::string>(const char* name)>& variable) {
    auto set = [&](const char* name) {
        std::optional<std::string> value = variable(name);
        return value && !value->empty() ? value : std::nullopt;
    };
    if (auto device = set("HOST_DEVICE")) return *device;
    std::filesystem::path state;
    if (auto xdg = set("XDG_STATE_HOME")) {
        state = *xdg;
    } else {
        state = std::filesystem::path(variable("HOME").value_or("/tmp")) / ".local" / "state";
    }
    return state / "halvoran" / "device";
}

std::filesystem::path DeviceRoot() {
    auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    if (const char* device = std::getenv("HOST_DEVICE"); device != nullptr && *device != 0) {
        // Every registry read asks: the path is made again only when the variable changed.
        // The cache outlives the program's global and thread-local objects, whose destructors
        // may still reach the registry as the program ends.
        struct Cache {
            std::mutex lock;
            std::string device;
            std::filesystem::path root;
        };
        static Cache* cache = new Cache;
        std::lock_guard<std::mutex> hold(cache->lock);
        if (cache->device != device) {
            cache->device = device;
            cache->root = DeviceRootIn(environment);
        }
        return cache->root;
    }
    return DeviceRootIn(environment);
}

std::filesystem::path DeviceRunDir() {
    std::filesystem::path run = DeviceRoot() / "run";
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    return run;
}

bool InitDevice(const std::filesystem::path& root) {
    std::error_code ec;
    for (const char* sub : {"fs", "run", "fs/My Documents", "fs/Windows", "fs/Program Files",
                            "fs/C", "fs/C/Windows"}) {
        std::filesystem::create_directories(root / sub, ec);
        if (ec) return false;
    }
    // A device made afresh under a name this process used before has a registry of its own.
    registry::DeviceMade();
    std::filesystem::path profile = root / "profile.ini";
    return std::filesystem::exists(profile) || WriteProfile(profile, kKinds[0]);
}

bool SetDeviceProfile(const std::filesystem::path& root, std::string_view name) {
    for (const DeviceKind& kind : kKinds)
        if (name == kind.name) return WriteProfile(root / "profile.ini", kind);
    return false;
}

namespace {

// The profile, read again only when the file changes: callers such as the local time
// and the OEM text ask for values many times a second.
struct ProfileCache {
    ReadMostlyMutex lock;  // shared while the file is the one read last
    std::filesystem::path path;
    struct stat seen = {};
    // Shared with the callers that read it, so that a read copies nothing.
    std::shared_ptr<const std::vector<IniSection>> sections =
        std::make_shared<const std::vector<IniSection>>();
};

// File times are coarse: a file changed twice within one tick keeps its time. A file changed
// in the last second is therefore always read again.
bool SameFile(const struct stat& a, const struct stat& b) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - a.st_mtim.tv_sec < 2) return false;
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::shared_ptr<const std::vector<IniSection>> ProfileSections() {
    static auto* cache = new ProfileCache;
    std::filesystem::path path = DeviceRoot() / "profile.ini";
    struct stat now = {};
    if (stat(path.c_str(), &now) != 0) return std::make_shared<const std::vector<IniSection>>();
    {
        std::shared_lock<ReadMostlyMutex> guard(cache->lock);
        if (path == cache->path && SameFile(now, cache->seen)) return cache->sections;
    }
    std::lock_guard<ReadMostlyMutex> guard(cache->lock);
    if (path != cache->path || !SameFile(now, cache->seen)) {
        std::ifstream in(path, std::ios::binary);
        cache->sections = std::make_shared<const std::vector<IniSection>>(
            ParseIni(std::string(std::istreambuf_iterator<char>(in), {})));
        cache->path = path;
        cache->seen = now;
    }
    return cache->sections;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot() : sections_(ProfileSections()) {}

std::string ProfileSnapshot::String(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const IniSection* found = FindIniSection(*sections_, section);
    if (const IniEntry* entry = found ? FindIniEntry(*found, key) : nullptr) return entry->value;
    return std::string(defaultValue);
}

long ProfileSnapshot::Int(std::string_view section, std::string_view key, long defaultValue) const {
    std::string text = String(section, key, "");
    if (text.empty()) return defaultValue;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    return end != nullptr && *end == 0 ? value : defaultValue;
}

std::string ProfileString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    return ProfileSnapshot().String(section, key, defaultValue);
}

long ProfileInt(std::string_view section, std::string_view key, long defaultValue) {
    return ProfileSnapshot().Int(section, key, defaultValue);
}

}  // namespace host
