// The handheld's installation package: a cabinet holding the package's files and our
// manifest "_setup.ini", which says what the installer does with them:
//     [Package]
//     Name=Halvoran for Pocket PC          the package's name, kept as HKLM SOFTWARE\Apps\<Name>
//     DAT=Halvoran for Windows CE.DAT      its file in \Windows\AppMgr (a name ending in .DAT)
//     Folder=\Program Files\Halvoran       the program folder (below \Program Files)
//     Setup=setup.dll                      the setup library in the cabinet (optional)
//     [Files]
//     Halvoran PPC.exe=%InstallDir%        a file of the cabinet and the folder it goes to:
//                                          the program folder or a folder below it
//     [Shortcuts]
//     \Windows\Start Menu\Programs\Halvoran.lnk=Halvoran PPC.exe
//                                          a shortcut below \Windows\Start Menu to a file of
//                                          the package
// The installer keeps a record of each package it installed, \Windows\AppMgr\<Name>.record:
// the manifest of the version installed and, under [Leftovers], Path= lines naming what an
// earlier version placed that is still to be removed. What two packages both name is theirs in
// common: it goes only with the last record that names it.
// A package description for `hostctl cab make` is the same with one section more, [Sources],
// naming the file to put in the cabinet for each name (relative paths are below the build).
// Every name is a plain file name, and every path stays where it is said to be: what a
// cabinet names can place files only in its program folder, besides the installer's own
// shortcut, record and setup library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hostctl::cab {

struct PackageFile {
    std::string name;    // in the cabinet
    std::string folder;  // the device folder it goes to (%InstallDir% resolved)
};
struct Shortcut {
    std::string link;    // the device path of the shortcut
    std::string target;  // a file of the package (its name)
};
struct Package {
    std::string name, dat, folder, setup;
    std::vector<PackageFile> files;
    std::vector<Shortcut> shortcuts;
    std::map<std::string, std::string> sources;  // description only: name -> host path
};

// What a cabinet may hold: the whole file, each file in it, all of them, and their number.
inline constexpr uint64_t kMaxCabinetBytes = 64u << 20;
inline constexpr uint64_t kMaxFileBytes = 32u << 20;
inline constexpr uint64_t kMaxTotalBytes = 96u << 20;
inline constexpr unsigned kMaxFiles = 256;
inline constexpr uint64_t kMaxManifestBytes = 64u << 10;
inline constexpr char kManifestName[] = "_setup.ini";

// Reads and checks a manifest (or, with `description`, a package description); false with
// the reason in `error`.
bool ParseManifest(const std::string& text, bool description, Package& out, std::string& error);
// The manifest text of a package (without its sources).
std::string ManifestText(const Package& package);

// The device path a file of the package is installed as.
std::string TargetPath(const PackageFile& file);
// The device path of the package's .DAT file.
std::string DatPath(const Package& package);
// Every device path the package places: its files, its shortcuts and its .DAT file.
std::vector<std::string> Placed(const Package& package);
// Whether a path is one that some package could place (a leftover read from a record).
bool PlaceablePath(std::string_view path);
// Device paths compared as the device compares them (letter case aside).
bool SamePath(std::string_view a, std::string_view b);

inline constexpr char kAppMgrFolder[] = "\\Windows\\AppMgr";

// What the installer keeps of a package: its manifest and what is left of earlier versions.
struct Record {
    Package package;
    std::vector<std::string> leftovers;
};
std::string RecordText(const Record& record);
// Reads a record, checked as a manifest is; false with the reason in `error`.
bool ParseRecord(const std::string& text, Record& out, std::string& error);

// Reads a cabinet from its bytes: its manifest, and the bytes of every file the manifest
// names (and the setup library), by name. Sizes are checked against the limits above before
// anything is decompressed, and again after. False with the reason in `error`.
bool ReadCabinet(const std::string& bytes, Package& package,
                 std::map<std::string, std::string>& files, std::string& error);

// Writes a cabinet (MSZIP) of the manifest and the given files; false with the reason.
bool WriteCabinet(const std::string& path, const std::string& manifest,
                  const std::map<std::string, std::string>& files, std::string& error);

}  // namespace hostctl::cab
