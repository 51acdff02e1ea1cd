// The handheld's installation package (hostctl_cab.h): its manifest, and cabinets read and
// written with libgcab. A cabinet comes from outside, so its header is read first to bound
// what decompressing it can produce, and every name and path of its manifest is checked
// before anything of it is used.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <set>

#include <libgcab.h>

#include "hostctl_cab.h"
#include "util/ini.h"

namespace hostctl::cab {
namespace {

constexpr char kInstallDir[] = "%InstallDir%";
// The closing backslash is part of the check: "\Program FilesX\a" does not match, and what follows
// the root must still pass PlainNames, so the bare root is refused as a folder.
constexpr char kFolderRoot[] = "\\Program Files\\";
constexpr char kShortcutRoot[] = "\\Windows\\Start Menu\\";
// The longest program folder: its files' paths must stay within the device's 259 characters.
constexpr size_t kMaxFolderChars = 160;
// A program folder of the full 160 characters leaves 99 for the rest of a file's path, its
// backslashes included. ParseManifest still measures each whole path, since a file may go to a
// folder further down.
constexpr size_t kMaxPathChars = 259;
constexpr uint64_t kBlockBytes = 32768;  // the most one data block of a cabinet unpacks to

// The lengths are compared first because a view need not end in a zero; strncasecmp then reads
// exactly that many characters of both.
bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && Same(text.substr(0, head.size()), head);
}

// A file name and nothing else: no folder, drive or wildcard, no control character, and not
// made of dots alone.
bool PlainName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // This refuses "." and "..", so no path built of plain names can climb out of the folder it
    // starts in.
    if (name.find_first_not_of('.') == std::string_view::npos) return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr)
            return false;
    return true;
}

// Backslash-separated plain names.
bool PlainNames(std::string_view path) {
    // Each round checks the part before the next backslash and drops it. An empty part fails in
    // PlainName, so a leading, doubled or closing backslash is refused: "Halvoran\Help" passes,
    // while "Halvoran\" leaves "" for the last round and does not.
    while (true) {
        size_t slash = path.find('\\');
        if (!PlainName(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

// A missing section and a missing key both give null, so callers test one pointer. The result is
// no copy but points to the parsed entry's own text, so the parsed sections must outlive it.
const std::string* Value(const host::IniSection* section, const char* key) {
    const host::IniEntry* entry = section != nullptr ? host::FindIniEntry(*section, key) : nullptr;
    return entry != nullptr ? &entry->value : nullptr;
}

// Hands back its condition and touches the error only on failure. Checks can thus be chained with
// ||, where the first to fail ends the chain and its reason is the one reported.
bool Check(bool ok, const std::string& what, std::string& error) {
    if (!ok) error = what;
    return ok;
}

// The caller makes sure that four bytes are there. Each goes through unsigned char first, as a
// plain char of 0x80 or more could be negative and would fill the higher bits with ones.
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 static_cast<unsigned char>(b[at + 1]) << 8);
}

// The cabinet's header and folder table: a single cabinet (no set), at most kMaxFiles files,
// and data blocks that cannot unpack to more than the limits allow.
bool CheckHeader(const std::string& b, std::string& error) {
    // The fixed part of the header is 36 bytes long; once that length is known, the fields up to
    // offset 35 can be read without further checks.
    if (b.size() < 36 || b.compare(0, 4, "MSCF") != 0) return Check(false, "not a cabinet", error);
    if (Le32(b, 8) > b.size()) return Check(false, "the cabinet is cut short", error);
    const unsigned folders = Le16(b, 26), files = Le16(b, 28), flags = Le16(b, 30);
    // The two low flags tell of a previous and a next cabinet, whose names would stand between the
    // header and the folder table. With both refused, the table follows directly after the
    // reserved bytes, which the offsets here and in FillMissingChecksums count on.
    if ((flags & 3) != 0) return Check(false, "a cabinet of a set is not taken", error);
    if (files > kMaxFiles) return Check(false, "the cabinet holds too many files", error);
    size_t at = 36;
    size_t folderReserve = 0;
    if ((flags & 4) != 0) {
        if (b.size() < 40) return Check(false, "the cabinet is cut short", error);
        folderReserve = static_cast<unsigned char>(b[38]);
        at = 40 + Le16(b, 36);
    }
    uint64_t blocks = 0;
    // A folder entry is eight bytes, the offset of its first data block, the number of its blocks
    // and the compression type, and then the reserved bytes the header announced. The bound is
    // tested on every round because the header's reserve can already put the table past the end.
    for (unsigned i = 0; i < folders; ++i, at += 8 + folderReserve) {
        if (at + 8 > b.size()) return Check(false, "the cabinet is cut short", error);
        blocks += Le16(b, at + 4);
    }
    // The last block of each folder may be only partly full, so one block for each folder is
    // allowed beyond the limit. The limit of 96 MiB is 3072 blocks of 32768 bytes; a cabinet with
    // one folder may therefore have 3073. The sum is in 64 bits, which even 65535 folders of 65535
    // blocks do not overflow.
    return Check(blocks * kBlockBytes <= kMaxTotalBytes + folders * kBlockBytes,
                 "the cabinet unpacks to too much", error);
}

// A data block's checksum: its bytes taken as little-endian 32-bit words (the last, short one
// with its bytes in order from the top) and joined by exclusive or.
uint32_t Checksum(const unsigned char* p, size_t n, uint32_t sum) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        sum ^= static_cast<uint32_t>(p[i]) | static_cast<uint32_t>(p[i + 1]) << 8 |
               static_cast<uint32_t>(p[i + 2]) << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
    uint32_t rest = 0;
    for (; i < n; ++i) rest = rest << 8 | p[i];
    return sum ^ rest;
}

// A data block may go without a checksum (0), which libgcab takes for a wrong one: each such
// block is given the checksum it would have had, so that libgcab still checks every block
// that has one. Blocks that do not fit the cabinet are left for libgcab to refuse.
void FillMissingChecksums(std::string& b) {
    const unsigned folders = Le16(b, 26), flags = Le16(b, 30);
    size_t at = 36, folderReserve = 0, dataReserve = 0;
    if ((flags & 4) != 0) {
        folderReserve = static_cast<unsigned char>(b[38]);
        dataReserve = static_cast<unsigned char>(b[39]);
        at = 40 + Le16(b, 36);
    }
    for (unsigned i = 0; i < folders && at + 8 <= b.size(); ++i, at += 8 + folderReserve) {
        // The folder entry gives the offset of its first block, and the blocks follow one another
        // from there. A block is its checksum (4 bytes), its packed size (2), its unpacked size
        // (2), the reserved bytes and then the data.
        size_t block = Le32(b, at);
        for (unsigned n = Le16(b, at + 4); n > 0; --n) {
            // Leaving the inner loop gives up only this folder's remaining blocks, as the place of
            // the next one is unknown; the other folders are still gone through.
            if (block + 8 + dataReserve > b.size()) break;
            const size_t bytes = Le16(b, block + 4);
            const size_t data = block + 8 + dataReserve;
            if (data + bytes > b.size()) break;
            if (Le32(b, block) == 0) {
                auto* p = reinterpret_cast<unsigned char*>(b.data());
                // The data is summed first and its result starts the sum over the two size fields
                // and the reserved bytes. They take two calls because each stretch is split into
                // words from its own start, and data of uneven length ends in a short word of its
                // own.
                uint32_t sum =
                    Checksum(p + block + 4, 4 + dataReserve, Checksum(p + data, bytes, 0));
                for (int k = 0; k < 4; ++k) b[block + k] = static_cast<char>(sum >> (8 * k));
            }
            block = data + bytes;
        }
    }
}

// Owns one reference to a GLib object and gives it up at the end of the scope, so early returns
// need no cleanup. It must not be copied, as both copies would give up the same reference.
template <typename T>
struct GPtr {
    T* p = nullptr;
    ~GPtr() {
        if (p != nullptr) g_object_unref(p);
    }
};

// GLib wants the error pointer to be null when a call may set it. One holder can serve several
// calls in a row because the functions here stop at the first that fails.
struct GErrorHolder {
    GError* e = nullptr;
    ~GErrorHolder() {
        if (e != nullptr) g_error_free(e);
    }
    std::string Message(const char* what) const {
        return std::string(what) + ": " + (e != nullptr ? e->message : "failed");
    }
};

}  // namespace

// The result is emptied first and then filled as the checks pass, so after a failure it may hold
// part of a package and is not to be used. Sections it does not look for are passed over, which is
// what lets ParseRecord hand it a whole record.
bool ParseManifest(const std::string& text, bool description, Package& out, std::string& error) {
    out = Package{};
    if (text.size() > kMaxManifestBytes) return Check(false, "the manifest is too long", error);
    std::vector<host::IniSection> sections = host::ParseIni(text);
    const host::IniSection* package = host::FindIniSection(sections, "Package");
    const std::string* name = Value(package, "Name");
    const std::string* dat = Value(package, "DAT");
    const std::string* folder = Value(package, "Folder");
    const std::string* setup = Value(package, "Setup");
    // Each null test stands before the use of its pointer, and the chain ends at the first
    // failure. A DAT name needs more than four characters: ".DAT" alone is refused, "a.DAT" is
    // taken.
    if (!Check(name != nullptr && PlainName(*name), "[Package] Name is no plain name", error) ||
        !Check(dat != nullptr && PlainName(*dat) && dat->size() > 4 &&
                   Same(std::string_view(*dat).substr(dat->size() - 4), ".DAT"),
               "[Package] DAT is no plain name ending in .DAT", error) ||
        !Check(setup == nullptr || setup->empty() || PlainName(*setup),
               "[Package] Setup is no plain name", error) ||
        !Check(folder != nullptr && StartsWith(*folder, kFolderRoot) &&
                   folder->size() <= kMaxFolderChars &&
                   PlainNames(std::string_view(*folder).substr(std::strlen(kFolderRoot))),
               "[Package] Folder is not a folder below \\Program Files", error))
        return false;
    out.name = *name;
    out.dat = *dat;
    out.folder = *folder;
    out.setup = setup != nullptr ? *setup : "";

    std::set<std::string> targets;
    if (const host::IniSection* files = host::FindIniSection(sections, "Files")) {
        for (const host::IniEntry& entry : files->entries) {
            std::string_view where = entry.value;
            // Either the variable alone or the variable, a backslash and plain names:
            // "%InstallDir%\Help" is taken, "%InstallDir%Help" and "%InstallDir%\" are not. The
            // check below must pass before the text after the variable is cut out, as that needs a
            // value at least as long as the variable.
            bool inFolder = StartsWith(where, kInstallDir) &&
                            (where.size() == std::strlen(kInstallDir) ||
                             (where[std::strlen(kInstallDir)] == '\\' &&
                              PlainNames(where.substr(std::strlen(kInstallDir) + 1))));
            if (!Check(PlainName(entry.key), "[Files] " + entry.key + ": no plain name", error) ||
                !Check(inFolder, "[Files] " + entry.key + ": not in " + kInstallDir, error))
                return false;
            PackageFile file{entry.key,
                             out.folder + std::string(where.substr(std::strlen(kInstallDir)))};
            // Names identify the cabinet's files, so they are unique too.
            std::string target = TargetPath(file), name = "\\" + entry.key;
            for (std::string* text : {&target, &name})
                for (char& c : *text)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!Check(TargetPath(file).size() <= kMaxPathChars,
                       "[Files] " + entry.key + ": the path is too long", error) ||
                !Check(targets.insert(target).second && targets.insert(name).second,
                       "[Files] " + entry.key + ": named twice", error))
                return false;
            out.files.push_back(std::move(file));
        }
    }
    if (!Check(out.files.size() <= kMaxFiles, "too many files", error)) return false;
    if (const host::IniSection* shortcuts = host::FindIniSection(sections, "Shortcuts")) {
        for (const host::IniEntry& entry : shortcuts->entries) {
            std::string_view link = entry.key;
            bool known = false;
            // The [Files] section has to be read before this. Letter case does not matter, and the
            // shortcut keeps the target as its own line spells it.
            for (const PackageFile& file : out.files) known = known || Same(file.name, entry.value);
            if (!Check(StartsWith(link, kShortcutRoot) && link.size() <= kMaxPathChars &&
                           PlainNames(link.substr(std::strlen(kShortcutRoot))) && link.size() > 4 &&
                           Same(link.substr(link.size() - 4), ".lnk"),
                       "[Shortcuts] " + entry.key + ": not a shortcut below \\Windows\\Start Menu",
                       error) ||
                !Check(known, "[Shortcuts] " + entry.key + ": not to a file of the package", error))
                return false;
            out.shortcuts.push_back({entry.key, entry.value});
        }
    }
    // A cabinet's manifest or a record is done here; its sources stay empty even if the text has
    // such a section.
    if (!description) return true;
    if (const host::IniSection* sources = host::FindIniSection(sections, "Sources"))
        for (const host::IniEntry& entry : sources->entries) out.sources[entry.key] = entry.value;
    // Unlike a shortcut's target, a source is looked up with its exact letter case: "a.exe" under
    // [Sources] does not serve a file listed as "A.exe". Entries that belong to no file are kept
    // without complaint.
    for (const PackageFile& file : out.files)
        if (!Check(out.sources.count(file.name) != 0, "[Sources] lacks " + file.name, error))
            return false;
    return Check(out.setup.empty() || out.sources.count(out.setup) != 0,
                 "[Sources] lacks " + out.setup, error);
}

// The reverse of ParseManifest. Each file's folder must begin with the package's folder, which is
// cut off by length and replaced by the variable: "\Program Files\Halvoran\Help" loses its first
// 23 characters and becomes "%InstallDir%\Help".
std::string ManifestText(const Package& package) {
    std::string text = "[Package]\nName=" + package.name + "\nDAT=" + package.dat +
                       "\nFolder=" + package.folder + "\n";
    if (!package.setup.empty()) text += "Setup=" + package.setup + "\n";
    text += "[Files]\n";
    for (const PackageFile& file : package.files)
        text += file.name + "=" + kInstallDir + file.folder.substr(package.folder.size()) + "\n";
    text += "[Shortcuts]\n";
    for (const Shortcut& shortcut : package.shortcuts)
        text += shortcut.link + "=" + shortcut.target + "\n";
    return text;
}

std::string TargetPath(const PackageFile& file) {
    return file.folder + "\\" + file.name;
}

std::string DatPath(const Package& package) {
    return std::string(kAppMgrFolder) + "\\" + package.dat;
}

// The setup library is not in the list, unless the package also names it among its files.
std::vector<std::string> Placed(const Package& package) {
    std::vector<std::string> paths;
    for (const PackageFile& file : package.files) paths.push_back(TargetPath(file));
    for (const Shortcut& shortcut : package.shortcuts) paths.push_back(shortcut.link);
    paths.push_back(DatPath(package));
    return paths;
}

// The root decides which rule applies: plain names at any depth below the program root, the same
// with an ending of .lnk below the Start Menu, or a single .DAT name directly in the AppMgr
// folder. Other paths are refused. Taking the last four characters cannot fail, as each root
// matched before it is longer than that.
bool PlaceablePath(std::string_view path) {
    const std::string dats = std::string(kAppMgrFolder) + "\\";
    if (path.size() > kMaxPathChars) return false;
    if (StartsWith(path, kFolderRoot)) return PlainNames(path.substr(std::strlen(kFolderRoot)));
    if (StartsWith(path, kShortcutRoot))
        return PlainNames(path.substr(std::strlen(kShortcutRoot))) &&
               Same(path.substr(path.size() - 4), ".lnk");
    return StartsWith(path, dats) && PlainName(path.substr(dats.size())) &&
           Same(path.substr(path.size() - 4), ".DAT");
}

bool SamePath(std::string_view a, std::string_view b) {
    return Same(a, b);
}

std::string RecordText(const Record& record) {
    std::string text = ManifestText(record.package) + "[Leftovers]\n";
    for (const std::string& path : record.leftovers) text += "Path=" + path + "\n";
    return text;
}

// The text is parsed twice, once inside ParseManifest and once here for the leftovers. As there, a
// failure can leave the result partly filled.
bool ParseRecord(const std::string& text, Record& out, std::string& error) {
    out = Record{};
    if (!ParseManifest(text, false, out.package, error)) return false;
    std::vector<host::IniSection> sections = host::ParseIni(text);
    if (const host::IniSection* leftovers = host::FindIniSection(sections, "Leftovers"))
        for (const host::IniEntry& entry : leftovers->entries) {
            if (!Check(Same(entry.key, "Path") && PlaceablePath(entry.value),
                       "[Leftovers] " + entry.value + ": not a path of a package", error))
                return false;
            out.leftovers.push_back(entry.value);
        }
    return true;
}

// The error must be empty on entry, because the loops below use it to note a failure and it is
// tested after them. The package and the files count only when the result is true.
bool ReadCabinet(const std::string& bytes, Package& package,
                 std::map<std::string, std::string>& files, std::string& error) {
    files.clear();
    if (bytes.size() > kMaxCabinetBytes) return Check(false, "the cabinet is too large", error);
    if (!CheckHeader(bytes, error)) return false;
    // A copy, because missing checksums are written into it. The memory stream reads these bytes
    // where they are, so the copy is declared before the stream and is destroyed after it.
    std::string checked = bytes;
    FillMissingChecksums(checked);
    GPtr<GCabCabinet> cabinet{gcab_cabinet_new()};
    GPtr<GInputStream> in{g_memory_input_stream_new_from_data(
        checked.data(), static_cast<gssize>(checked.size()), nullptr)};
    GErrorHolder gerror;
    if (!gcab_cabinet_load(cabinet.p, in.p, nullptr, &gerror.e))
        return Check(false, gerror.Message("cannot read the cabinet"), error);
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet.p);
    uint64_t total = 0;
    unsigned count = 0;
    for (guint i = 0; folders != nullptr && i < folders->len; ++i) {
        GSList* list =
            gcab_folder_get_files(static_cast<GCabFolder*>(g_ptr_array_index(folders, i)));
        for (GSList* at = list; at != nullptr; at = at->next) {
            guint32 size = gcab_file_get_size(static_cast<GCabFile*>(at->data));
            total += size;
            ++count;
            // Noted rather than returned at once, so that the list is still freed. Freeing it
            // releases the list alone, not the files in it.
            if (size > kMaxFileBytes) error = "a file of the cabinet is too large";
        }
        g_slist_free(list);
    }
    if (!error.empty()) return false;
    if (count > kMaxFiles || total > kMaxTotalBytes)
        return Check(false, "the cabinet unpacks to too much", error);
    // Without a target folder libgcab unpacks into memory, and each file's bytes can be fetched
    // from it afterwards. Nothing is written to disk under a name from the cabinet.
    if (!gcab_cabinet_extract(cabinet.p, nullptr, nullptr, nullptr, nullptr, nullptr, &gerror.e))
        return Check(false, gerror.Message("cannot unpack the cabinet"), error);

    std::map<std::string, std::string> unpacked;
    for (guint i = 0; i < folders->len; ++i) {
        GSList* list =
            gcab_folder_get_files(static_cast<GCabFolder*>(g_ptr_array_index(folders, i)));
        for (GSList* at = list; at != nullptr; at = at->next) {
            auto* file = static_cast<GCabFile*>(at->data);
            GBytes* data = gcab_file_get_bytes(file);
            gsize size = 0;
            const char* p =
                data != nullptr ? static_cast<const char*>(g_bytes_get_data(data, &size)) : nullptr;
            // The limits were checked against the declared sizes, so the unpacked size has to
            // agree with them. An empty file is no failure: its data pointer may be null with size
            // 0, and it is stored as an empty string.
            if (data == nullptr || size != gcab_file_get_size(file)) {
                error = std::string("cannot unpack ") + gcab_file_get_name(file);
                break;
            }
            // The first of a name counts, as a lookup by name would find it.
            unpacked.emplace(gcab_file_get_name(file), std::string(p != nullptr ? p : "", size));
        }
        g_slist_free(list);
        if (!error.empty()) return false;
    }
    auto manifest = unpacked.find(kManifestName);
    if (manifest == unpacked.end())
        return Check(false, std::string("the cabinet has no ") + kManifestName, error);
    if (!ParseManifest(manifest->second, false, package, error)) return false;
    std::vector<std::string> wanted;
    for (const PackageFile& file : package.files) wanted.push_back(file.name);
    if (!package.setup.empty()) wanted.push_back(package.setup);
    // Names are matched with their exact letter case here. Files of the cabinet that the manifest
    // does not name are dropped.
    for (const std::string& name : wanted) {
        auto found = unpacked.find(name);
        if (found == unpacked.end()) return Check(false, "the cabinet lacks " + name, error);
        files[name] = found->second;
    }
    return true;
}

bool WriteCabinet(const std::string& path, const std::string& manifest,
                  const std::map<std::string, std::string>& files, std::string& error) {
    GPtr<GCabCabinet> cabinet{gcab_cabinet_new()};
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    GErrorHolder gerror;
    // A fixed time: the same inputs make the same cabinet.
    GDateTime* when = g_date_time_new_utc(2001, 6, 1, 12, 0, 0);
    // Every reference taken here is dropped again, as the file keeps its bytes and the folder
    // keeps the file. The data is copied into the bytes object, so the caller's strings need not
    // outlive the call.
    auto add = [&](const std::string& name, const std::string& data) {
        GBytes* bytes = g_bytes_new(data.data(), data.size());
        GCabFile* file = gcab_file_new_with_bytes(name.c_str(), bytes);
        g_bytes_unref(bytes);
        gcab_file_set_date_time(file, when);
        bool added = gcab_folder_add_file(folder, file, FALSE, nullptr, &gerror.e);
        g_object_unref(file);
        return added;
    };
    // The manifest goes in first and the files follow in the map's order, sorted by name. After a
    // failure the remaining steps are skipped, which keeps the first error and never passes a set
    // one to another call.
    bool ok = add(kManifestName, manifest);
    for (auto it = files.begin(); ok && it != files.end(); ++it) ok = add(it->first, it->second);
    ok = ok && gcab_cabinet_add_folder(cabinet.p, folder, &gerror.e);
    // Both are released before the result is looked at, so success and failure share the cleanup.
    // The lambda above uses them and must not be called after this.
    g_object_unref(folder);
    g_date_time_unref(when);
    if (!ok) return Check(false, gerror.Message("cannot make the cabinet"), error);
    GPtr<GFile> target{g_file_new_for_path(path.c_str())};
    GPtr<GFileOutputStream> out{
        g_file_replace(target.p, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &gerror.e)};
    if (out.p == nullptr) return Check(false, gerror.Message(path.c_str()), error);
    // The close is checked like the write: a replaced file may get its new content only when the
    // stream is closed, so an error can first show there.
    if (!gcab_cabinet_write_simple(cabinet.p, G_OUTPUT_STREAM(out.p), nullptr, nullptr, nullptr,
                                   &gerror.e) ||
        !g_output_stream_close(G_OUTPUT_STREAM(out.p), nullptr, &gerror.e))
        return Check(false, gerror.Message(path.c_str()), error);
    return true;
}

}  // namespace hostctl::cab
