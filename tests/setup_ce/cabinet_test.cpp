// Our cabinets as other readers see them (cabextract), and cabinets from elsewhere that the
// installer refuses before it touches the device, or installs only into their program folder.
#include <gtest/gtest.h>

#include <set>

#include "ce_support.h"

namespace ce_setup_test {
namespace {

class CabinetTest : public CeSetupTest {
protected:
    // The regular files below the device's fs/, relative to it.
    std::set<std::string> DeviceFiles() const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Device() / "fs"))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), Device() / "fs").string());
        return files;
    }
    // A cabinet written by gcab (not by us) of the files in `folder`, stored by their names.
    fs::path GcabCabinet(const fs::path& folder, const std::string& name) {
        const fs::path cabinet = Device() / name;
        std::string files;
        for (const auto& entry : fs::directory_iterator(folder))
            files += " '" + entry.path().filename().string() + "'";
        auto made = RunProcess(
            {"sh", "-c",
             "cd '" + folder.string() + "' && gcab -c -z -n '" + cabinet.string() + "'" + files});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return cabinet;
    }
    fs::path Folder(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path folder = Device() / name;
        fs::create_directories(folder);
        for (const auto& [file, text] : files)
            std::ofstream(folder / file, std::ios::binary) << text;
        return folder;
    }
};

// cabextract lists and tests the build's cabinet and one that hostctl makes from a
// description, and finds in them what went in.
TEST_F(CabinetTest, CabextractReadsOurCabinets) {
    auto listed = RunProcess({"cabextract", "-l", BuiltCabinet().string()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const char* name : {"_setup.ini", "Halvoran PPC.exe", "PocketPlat.dll", "setup.dll"})
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
    auto tested = RunProcess({"cabextract", "-t", BuiltCabinet().string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("All done, no errors."), std::string::npos) << tested.out;

    const fs::path in = Folder("in", {{"notes.txt", std::string(70000, 'n') + "end"}});
    std::ofstream(Device() / "package.cabdesc")
        << "[Package]\nName=Notes\nDAT=Notes.DAT\nFolder=\\Program Files\\Notes\n"
           "[Files]\nnotes.txt=%InstallDir%\n[Sources]\nnotes.txt="
        << (in / "notes.txt").string() << "\n";
    const fs::path made = Device() / "notes.cab";
    auto make = RunProcess(
        {Hostctl(), "cab", "make", made.string(), (Device() / "package.cabdesc").string()});
    ASSERT_EQ(make.exitCode, 0) << make.err;
    const fs::path out = Device() / "out";
    auto extracted = RunProcess({"cabextract", "-q", "-d", out.string(), made.string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(ReadAll(out / "notes.txt"), ReadAll(in / "notes.txt"));
    EXPECT_EQ(ReadAll(out / "_setup.ini"),
              "[Package]\nName=Notes\nDAT=Notes.DAT\nFolder=\\Program Files\\Notes\n"
              "[Files]\nnotes.txt=%InstallDir%\n[Shortcuts]\n");
}

// A data block may carry no checksum (0): cabextract and the installer both take such a
// cabinet, refuse one whose checksum is wrong, and take the build's own.
TEST_F(CabinetTest, CabextractAndTheInstallerAgreeOnChecksums) {
    const std::string plain =
        ReadAll(GcabCabinet(Folder("plain", {{"_setup.ini",
                                              "[Package]\nName=Plain\nDAT=Plain.DAT\n"
                                              "Folder=\\Program Files\\Plain\n"
                                              "[Files]\na.txt=%InstallDir%\n"},
                                             {"a.txt", std::string(50000, 'a') + "end"}}),
                            "plain.cab"));
    auto le = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(plain[at + i]);
        return value;
    };
    // Each data block's checksum, changed by `change`.
    auto checksums = [&](uint32_t (*change)(uint32_t)) {
        std::string b = plain;
        size_t at = le(36, 4);
        for (uint32_t n = le(40, 2); n > 0; --n) {
            const uint32_t sum = change(le(at, 4));
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(sum >> (8 * i));
            at += 8 + le(at + 4, 2);
        }
        return b;
    };
    ASSERT_GT(le(40, 2), 1u);  // more than one block
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
    } kCases[] = {
        {"no checksums", checksums([](uint32_t) { return 0u; }), true},
        {"wrong checksums", checksums([](uint32_t sum) { return sum ^ 0x100u; }), false},
        {"the build's own", ReadAll(BuiltCabinet()), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const fs::path cabinet = Device() / "checksums.cab";
        std::ofstream(cabinet, std::ios::binary | std::ios::trunc) << c.bytes;
        auto tested = RunProcess({"cabextract", "-t", cabinet.string()});
        EXPECT_EQ(tested.exitCode == 0, c.taken) << tested.out << tested.err;
        if (std::string(c.what) == "the build's own") {
            EXPECT_EQ(Install(cabinet), 0) << UiLog();
            EXPECT_TRUE(Installed("Halvoran PPC.exe"));
            continue;
        }
        auto installed = RunProcess({Hostctl(), "cab", "install", cabinet.string()});
        EXPECT_EQ(installed.exitCode, c.taken ? 0 : 2) << installed.err;
        EXPECT_EQ(ReadAll(Fs("Program Files/Plain/a.txt")),
                  c.taken ? std::string(50000, 'a') + "end" : "");
        if (c.taken) {
            EXPECT_EQ(RunProcess({Hostctl(), "cab", "uninstall", "Plain"}).exitCode, 0);
        }
    }
}

// A package of someone else's without a setup library puts its files into its own folder and
// nothing else besides the installer's record, and goes again without a trace.
TEST_F(CabinetTest, AForeignPackageStaysInItsFolder) {
    const fs::path cabinet = GcabCabinet(
        Folder("foreign", {{"_setup.ini",
                            "[Package]\nName=Other\nDAT=Other.DAT\nFolder=\\Program Files\\Other\n"
                            "[Files]\na.txt=%InstallDir%\nb.txt=%InstallDir%\\Sub\n"
                            "[Shortcuts]\n\\Windows\\Start Menu\\Other.lnk=a.txt\n"},
                           {"a.txt", "alpha"},
                           {"b.txt", "beta"},
                           {"..\\evil.txt", "not named by the manifest"}}),
        "other.cab");
    const std::set<std::string> before = DeviceFiles();
    auto installed = RunProcess({Hostctl(), "cab", "install", cabinet.string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    std::set<std::string> added;
    for (const std::string& file : DeviceFiles())
        if (before.count(file) == 0) added.insert(file);
    EXPECT_EQ(added,
              (std::set<std::string>{"Program Files/Other/a.txt", "Program Files/Other/Sub/b.txt",
                                     "Windows/Start Menu/Other.lnk", "Windows/AppMgr/Other.DAT",
                                     "Windows/AppMgr/Other.record"}));
    EXPECT_EQ(ReadAll(Fs("Program Files/Other/Sub/b.txt")), "beta");
    EXPECT_EQ(ReadAll(Fs("Windows/Start Menu/Other.lnk")), "28#\"\\Program Files\\Other\\a.txt\"");

    auto removed = RunProcess({Hostctl(), "cab", "uninstall", "Other"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(DeviceFiles(), before);
    EXPECT_FALSE(fs::exists(Fs("Program Files/Other")));
    EXPECT_FALSE(
        testing_support::registry::KeyExists(u"SOFTWARE\\Apps\\Other", HKEY_LOCAL_MACHINE));
}

// Cabinets whose manifest would reach outside the program folder, or that are no cabinets of
// ours, are refused before anything is written or shown.
TEST_F(CabinetTest, HostileCabinetsAreRefusedUntouched) {
    const std::string head = "[Package]\nName=Evil\nDAT=Evil.DAT\nFolder=\\Program Files\\Evil\n";
    struct Case {
        const char* what;
        std::string manifest;
    } kCases[] = {
        {"folder elsewhere",
         "[Package]\nName=Evil\nDAT=Evil.DAT\nFolder=\\Windows\n"
         "[Files]\na.txt=%InstallDir%\n"},
        {"folder climbing",
         "[Package]\nName=Evil\nDAT=Evil.DAT\n"
         "Folder=\\Program Files\\..\\Windows\n[Files]\na.txt=%InstallDir%\n"},
        {"file name with a path", head + "[Files]\n..\\..\\Windows\\a.txt=%InstallDir%\n"},
        {"file target climbing", head + "[Files]\na.txt=%InstallDir%\\..\\..\\Windows\n"},
        {"file target elsewhere", head + "[Files]\na.txt=\\Windows\n"},
        {"file named twice", head + "[Files]\na.txt=%InstallDir%\nA.TXT=%InstallDir%\\Sub\n"},
        {"shortcut elsewhere", head + "[Files]\na.txt=%InstallDir%\n[Shortcuts]\n"
                                      "\\Windows\\a.lnk=a.txt\n"},
        {"shortcut climbing", head + "[Files]\na.txt=%InstallDir%\n[Shortcuts]\n"
                                     "\\Windows\\Start Menu\\..\\..\\a.lnk=a.txt\n"},
        {"shortcut to elsewhere", head + "[Files]\na.txt=%InstallDir%\n[Shortcuts]\n"
                                         "\\Windows\\Start Menu\\a.lnk=\\Windows\\x.exe\n"},
        {"record with a path",
         "[Package]\nName=Evil\nDAT=..\\..\\Evil.DAT\n"
         "Folder=\\Program Files\\Evil\n[Files]\na.txt=%InstallDir%\n"},
        {"name with a path",
         "[Package]\nName=..\\Evil\nDAT=Evil.DAT\n"
         "Folder=\\Program Files\\Evil\n[Files]\na.txt=%InstallDir%\n"},
        {"setup library with a path", head + "Setup=..\\a.txt\n[Files]\na.txt=%InstallDir%\n"},
        {"record named like a setup library",
         "[Package]\nName=Evil\nDAT=Other.dll\n"
         "Folder=\\Program Files\\Evil\n[Files]\na.txt=%InstallDir%\n"},
        {"file the cabinet lacks", head + "[Files]\nmissing.txt=%InstallDir%\n"},
        {"no manifest", ""},
    };
    const std::set<std::string> before = DeviceFiles();
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> files{{"a.txt", "payload"}};
        if (!c.manifest.empty()) files.push_back({"_setup.ini", c.manifest});
        const fs::path cabinet = GcabCabinet(Folder("hostile" + std::to_string(n), files),
                                             "h" + std::to_string(n) + ".cab");
        ++n;
        auto run = RunProcess({Hostctl(), "cab", "install", cabinet.string()});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(DeviceFiles(), before);
    }

    // Cabinets whose header says more than the installer takes, and what is no cabinet.
    const std::string good =
        ReadAll(GcabCabinet(Folder("good", {{"_setup.ini", head + "[Files]\na.txt=%InstallDir%\n"},
                                            {"a.txt", "payload"}}),
                            "good.cab"));
    ASSERT_GT(good.size(), 60u);
    auto patched = [&](size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = good;
        for (unsigned char byte : bytes) b[at++] = static_cast<char>(byte);
        return b;
    };
    const size_t firstFile =
        static_cast<unsigned char>(good[16]) | static_cast<unsigned char>(good[17]) << 8;
    struct Bytes {
        const char* what;
        std::string bytes;
    } kBytes[] = {
        {"a file of 2 GB", patched(firstFile, {0xff, 0xff, 0xff, 0x7f})},
        {"a cabinet of a set", patched(30, {0x01, 0x00})},
        {"data blocks without end", patched(36 + 4, {0xff, 0xff})},
        {"cut short", good.substr(0, 40)},
        {"no cabinet", std::string(200, 'x')},
    };
    for (const Bytes& c : kBytes) {
        SCOPED_TRACE(c.what);
        const fs::path cabinet = Device() / "patched.cab";
        std::ofstream(cabinet, std::ios::binary | std::ios::trunc) << c.bytes;
        auto run = RunProcess({Hostctl(), "cab", "install", cabinet.string()});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(DeviceFiles(), before);
    }
    EXPECT_EQ(UiLog(), "");
}

// The package's pieces as the device holds them: whether its key and record exist.
class PackageTest : public CabinetTest {
protected:
    // A cabinet of a package whose files are given as name, folder below the program folder
    // (empty for the folder itself) and text.
    struct File {
        std::string name, folder, text;
    };
    fs::path Package(const std::string& cabinet, const std::string& name, const std::string& dat,
                     const std::vector<File>& files, const std::string& shortcuts) {
        std::string manifest = "[Package]\nName=" + name + "\nDAT=" + dat +
                               "\nFolder=\\Program Files\\Common\n[Files]\n";
        std::vector<std::pair<std::string, std::string>> contents;
        for (const File& f : files) {
            manifest += f.name + "=%InstallDir%" + (f.folder.empty() ? "" : "\\" + f.folder) + "\n";
            contents.push_back({f.name, f.text});
        }
        contents.push_back({"_setup.ini", manifest + "[Shortcuts]\n" + shortcuts});
        return GcabCabinet(Folder(cabinet, contents), cabinet + ".cab");
    }
    int Run(const std::vector<std::string>& words) {
        std::vector<std::string> argv{Hostctl(), "cab"};
        argv.insert(argv.end(), words.begin(), words.end());
        auto run = RunProcess(argv);
        if (!run.err.empty()) std::fprintf(stderr, "%s", run.err.c_str());
        return run.exitCode;
    }
    static bool Keyed(const std::string& name) {
        return testing_support::registry::KeyExists(
            u"SOFTWARE\\Apps\\" + std::u16string(name.begin(), name.end()), HKEY_LOCAL_MACHINE);
    }
    // Nothing of any package is left: the device's files are those it had, and no key.
    void ExpectGone(const std::set<std::string>& before, const std::vector<std::string>& names) {
        EXPECT_EQ(DeviceFiles(), before);
        EXPECT_FALSE(fs::exists(Fs("Program Files/Common")));
        for (const std::string& name : names) EXPECT_FALSE(Keyed(name)) << name;
    }
};

// An upgrade to a version with fewer files takes away what only the old one placed (its file
// in a folder of its own, that folder and its shortcut); the removal then leaves nothing.
TEST_F(PackageTest, AnUpgradeTakesWhatOnlyTheOldVersionPlaced) {
    const std::set<std::string> before = DeviceFiles();
    const fs::path v1 =
        Package("v1", "Pkg", "Pkg.DAT", {{"a.txt", "", "a1"}, {"b.txt", "Sub", "b1"}},
                "\\Windows\\Start Menu\\B.lnk=b.txt\n");
    const fs::path v2 = Package("v2", "Pkg", "Pkg.DAT", {{"a.txt", "", "a2"}}, "");
    ASSERT_EQ(Run({"install", v1.string()}), 0);
    EXPECT_EQ(ReadAll(Fs("Program Files/Common/Sub/b.txt")), "b1");
    EXPECT_TRUE(fs::exists(Fs("Windows/Start Menu/B.lnk")));
    ASSERT_EQ(Run({"install", v2.string()}), 0);
    EXPECT_EQ(ReadAll(Fs("Program Files/Common/a.txt")), "a2");
    EXPECT_FALSE(fs::exists(Fs("Program Files/Common/Sub")));
    EXPECT_FALSE(fs::exists(Fs("Windows/Start Menu/B.lnk")));
    EXPECT_TRUE(Keyed("Pkg"));
    EXPECT_EQ(Run({"uninstall", "Pkg"}), 0);
    ExpectGone(before, {"Pkg"});
    EXPECT_EQ(Run({"uninstall", "Pkg"}), 2);
}

// Two packages that name one file, one shortcut and one .DAT file: removing either leaves the
// other whole (its shortcut leading to its own file), and removing both leaves nothing.
TEST_F(PackageTest, PackagesSharingAFileAreRemovedInEitherOrder) {
    const std::set<std::string> before = DeviceFiles();
    const fs::path one =
        Package("one", "One", "Common.DAT", {{"shared.txt", "", "one"}, {"one.txt", "", "1"}},
                "\\Windows\\Start Menu\\Shared.lnk=shared.txt\n");
    const fs::path two =
        Package("two", "Two", "Common.DAT", {{"shared.txt", "", "two"}, {"two.txt", "Two", "2"}},
                "\\Windows\\Start Menu\\Shared.lnk=two.txt\n");
    for (const auto& [first, second] : {std::pair{"One", "Two"}, std::pair{"Two", "One"}}) {
        SCOPED_TRACE(std::string(first) + " first");
        ASSERT_EQ(Run({"install", one.string()}), 0);
        ASSERT_EQ(Run({"install", two.string()}), 0);
        ASSERT_EQ(Run({"uninstall", first}), 0);
        EXPECT_FALSE(Keyed(first));
        EXPECT_TRUE(Keyed(second));
        EXPECT_TRUE(fs::exists(Fs("Program Files/Common/shared.txt")));
        EXPECT_TRUE(fs::exists(Fs("Windows/AppMgr/Common.DAT")));
        EXPECT_EQ(fs::exists(Fs("Program Files/Common/one.txt")), std::string(second) == "One");
        EXPECT_EQ(fs::exists(Fs("Program Files/Common/Two/two.txt")), std::string(second) == "Two");
        EXPECT_EQ(ReadAll(Fs("Windows/Start Menu/Shared.lnk")),
                  std::string(second) == "One" ? "34#\"\\Program Files\\Common\\shared.txt\""
                                               : "35#\"\\Program Files\\Common\\Two\\two.txt\"");
        ASSERT_EQ(Run({"uninstall", second}), 0);
        ExpectGone(before, {"One", "Two"});
    }
}

// A package half installed on a device whose HKEY_LOCAL_MACHINE cannot be written (no key)
// is still known by its record, and goes whole.
TEST_F(PackageTest, AHalfInstalledPackageWithoutItsKeyIsRemoved) {
    const std::set<std::string> before = DeviceFiles();
    const fs::path cabinet = Package("ro", "Pkg", "Pkg.DAT", {{"a.txt", "", "a"}},
                                     "\\Windows\\Start Menu\\A.lnk=a.txt\n");
    SetProfile("Device", "HklmReadOnly", "1");
    EXPECT_EQ(Run({"install", cabinet.string()}), 3);
    EXPECT_TRUE(fs::exists(Fs("Program Files/Common/a.txt")));
    EXPECT_FALSE(Keyed("Pkg"));
    EXPECT_EQ(Run({"uninstall", "Pkg"}), 0);
    ExpectGone(before, {"Pkg"});
}

}  // namespace
}  // namespace ce_setup_test
