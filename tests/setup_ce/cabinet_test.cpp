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
                                     "Windows/Start Menu/Other.lnk", "Windows/AppMgr/Other.DAT"}));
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

}  // namespace
}  // namespace ce_setup_test
