// The byte layout of every record that crosses a process, a file or a module, held here in one
// place. A record without pointers has the size and offsets it has on the 32-bit platform the
// system's code was written for; a record that holds pointers says so and is held to the
// 64-bit layout that this build gives it (only modules of one build meet through it).
#include <cstddef>
#include <cstring>

#include "host/resource_table.h"
#include "host/win32.h"
#include "platform/PlatformExports.h"
#include "support/device_fixture.h"

namespace {

// ---- Clock and files: written to files and registry values, sent between processes.

static_assert(sizeof(FILETIME) == 8);
static_assert(offsetof(FILETIME, dwLowDateTime) == 0 && offsetof(FILETIME, dwHighDateTime) == 4);

static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(SYSTEMTIME, wYear) == 0 && offsetof(SYSTEMTIME, wMonth) == 2 &&
              offsetof(SYSTEMTIME, wDayOfWeek) == 4 && offsetof(SYSTEMTIME, wDay) == 6 &&
              offsetof(SYSTEMTIME, wHour) == 8 && offsetof(SYSTEMTIME, wMinute) == 10 &&
              offsetof(SYSTEMTIME, wSecond) == 12 && offsetof(SYSTEMTIME, wMilliseconds) == 14);

template <class Data>
constexpr bool FindDataHead() {
    return offsetof(Data, dwFileAttributes) == 0 && offsetof(Data, ftCreationTime) == 4 &&
           offsetof(Data, ftLastAccessTime) == 12 && offsetof(Data, ftLastWriteTime) == 20 &&
           offsetof(Data, nFileSizeHigh) == 28 && offsetof(Data, nFileSizeLow) == 32 &&
           offsetof(Data, dwReserved0) == 36 && offsetof(Data, dwReserved1) == 40 &&
           offsetof(Data, cFileName) == 44;
}
static_assert(FindDataHead<WIN32_FIND_DATAW>() && FindDataHead<WIN32_FIND_DATAA>());
static_assert(sizeof(WIN32_FIND_DATAW) == 592 &&
              offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 44 + 2 * MAX_PATH);
static_assert(sizeof(WIN32_FIND_DATAA) == 320 &&
              offsetof(WIN32_FIND_DATAA, cAlternateFileName) == 44 + MAX_PATH);

// ---- Windows: WM_COPYDATA between processes. Holds a pointer: 64-bit layout. Only the
// dwData and cbData values and the bytes behind lpData cross; the receiver gets a record of
// its own.

static_assert(sizeof(COPYDATASTRUCT) == 24);
static_assert(offsetof(COPYDATASTRUCT, dwData) == 0 && offsetof(COPYDATASTRUCT, cbData) == 8 &&
              offsetof(COPYDATASTRUCT, lpData) == 16);

// ---- Windows: WM_HELP's record. Its context id is pointer-sized: 64-bit layout (Win32: 28
// bytes, the point at 20).

static_assert(sizeof(HELPINFO) == 32);
static_assert(offsetof(HELPINFO, iCtrlId) == 8 && offsetof(HELPINFO, hItemHandle) == 12 &&
              offsetof(HELPINFO, dwContextId) == 16 && offsetof(HELPINFO, MousePos) == 24);

// ---- Resources: the table a module exports to the loader. Holds pointers: 64-bit layout.

static_assert(sizeof(HostResourceEntry) == 40);
static_assert(offsetof(HostResourceEntry, typeName) == 0 &&
              offsetof(HostResourceEntry, name) == 8 && offsetof(HostResourceEntry, typeId) == 16 &&
              offsetof(HostResourceEntry, nameId) == 18 &&
              offsetof(HostResourceEntry, language) == 20 &&
              offsetof(HostResourceEntry, reserved) == 22 &&
              offsetof(HostResourceEntry, size) == 24 && offsetof(HostResourceEntry, data) == 32);
static_assert(sizeof(HostResourceDirectory) == 16);
static_assert(offsetof(HostResourceDirectory, magic) == 0 &&
              offsetof(HostResourceDirectory, count) == 4 &&
              offsetof(HostResourceDirectory, entries) == 8);

// The version block as rcgen writes it: nodes of three WORDs and a UTF-16 key, each part
// aligned to 4 bytes. These are the nodes with fixed keys; a String node's key is its name.
struct VersionRoot {  // "VS_VERSION_INFO", value VS_FIXEDFILEINFO
    WORD wLength;
    WORD wValueLength;
    WORD wType;
    WCHAR szKey[16];
    WORD padding;
    VS_FIXEDFILEINFO value;
};
struct StringFileInfoNode {  // "StringFileInfo", no value
    WORD wLength;
    WORD wValueLength;
    WORD wType;
    WCHAR szKey[15];
};
struct StringTableNode {  // "040904b0": language and code page in hex, no value
    WORD wLength;
    WORD wValueLength;
    WORD wType;
    WCHAR szKey[9];
};
struct VarFileInfoNode {  // "VarFileInfo", no value; its first child starts 2 bytes on, at 32
    WORD wLength;
    WORD wValueLength;
    WORD wType;
    WCHAR szKey[12];
};
struct TranslationNode {  // "Translation", value: language and code page WORDs
    WORD wLength;
    WORD wValueLength;
    WORD wType;
    WCHAR szKey[12];
    WORD padding;
    WORD value[2];
};

static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwSignature) == 0 &&
              offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8 &&
              offsetof(VS_FIXEDFILEINFO, dwProductVersionMS) == 16 &&
              offsetof(VS_FIXEDFILEINFO, dwFileFlagsMask) == 24 &&
              offsetof(VS_FIXEDFILEINFO, dwFileOS) == 32 &&
              offsetof(VS_FIXEDFILEINFO, dwFileType) == 36 &&
              offsetof(VS_FIXEDFILEINFO, dwFileDateLS) == 48);
static_assert(offsetof(VersionRoot, szKey) == 6 && offsetof(VersionRoot, value) == 40 &&
              sizeof(VersionRoot) == 92);
static_assert(sizeof(StringFileInfoNode) == 36);
static_assert(sizeof(StringTableNode) == 24);
static_assert(sizeof(VarFileInfoNode) == 30);
static_assert(offsetof(TranslationNode, value) == 32 && sizeof(TranslationNode) == 36);

// ---- Bitmaps: read from files and resources as bytes.

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(offsetof(BITMAPFILEHEADER, bfType) == 0 && offsetof(BITMAPFILEHEADER, bfSize) == 2 &&
              offsetof(BITMAPFILEHEADER, bfReserved1) == 6 &&
              offsetof(BITMAPFILEHEADER, bfReserved2) == 8 &&
              offsetof(BITMAPFILEHEADER, bfOffBits) == 10);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4 &&
              offsetof(BITMAPINFOHEADER, biHeight) == 8 &&
              offsetof(BITMAPINFOHEADER, biPlanes) == 12 &&
              offsetof(BITMAPINFOHEADER, biBitCount) == 14 &&
              offsetof(BITMAPINFOHEADER, biCompression) == 16 &&
              offsetof(BITMAPINFOHEADER, biSizeImage) == 20 &&
              offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24 &&
              offsetof(BITMAPINFOHEADER, biClrUsed) == 32 &&
              offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(offsetof(BITMAPCOREHEADER, bcWidth) == 4 &&
              offsetof(BITMAPCOREHEADER, bcHeight) == 6 &&
              offsetof(BITMAPCOREHEADER, bcPlanes) == 8 &&
              offsetof(BITMAPCOREHEADER, bcBitCount) == 10);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3);
static_assert(sizeof(BITMAPINFO) == 44 && offsetof(BITMAPINFO, bmiColors) == 40);

// ---- The file dialogs' record. Holds pointers: 64-bit layout (handles stay 32-bit).

template <class Ofn>
constexpr bool FileDialogRecord() {
    return offsetof(Ofn, lStructSize) == 0 && offsetof(Ofn, hwndOwner) == 4 &&
           offsetof(Ofn, hInstance) == 8 && offsetof(Ofn, lpstrFilter) == 16 &&
           offsetof(Ofn, lpstrCustomFilter) == 24 && offsetof(Ofn, nMaxCustFilter) == 32 &&
           offsetof(Ofn, nFilterIndex) == 36 && offsetof(Ofn, lpstrFile) == 40 &&
           offsetof(Ofn, nMaxFile) == 48 && offsetof(Ofn, lpstrFileTitle) == 56 &&
           offsetof(Ofn, nMaxFileTitle) == 64 && offsetof(Ofn, lpstrInitialDir) == 72 &&
           offsetof(Ofn, lpstrTitle) == 80 && offsetof(Ofn, Flags) == 88 &&
           offsetof(Ofn, nFileOffset) == 92 && offsetof(Ofn, nFileExtension) == 94 &&
           offsetof(Ofn, lpstrDefExt) == 96 && offsetof(Ofn, lCustData) == 104 &&
           offsetof(Ofn, lpfnHook) == 112 && offsetof(Ofn, lpTemplateName) == 120 &&
           offsetof(Ofn, pvReserved) == 128 && offsetof(Ofn, dwReserved) == 136 &&
           offsetof(Ofn, FlagsEx) == 140 && sizeof(Ofn) == 144;
}
static_assert(FileDialogRecord<OPENFILENAMEW>() && FileDialogRecord<OPENFILENAMEA>());
static_assert(OPENFILENAME_SIZE_VERSION_400W == 128 && OPENFILENAME_SIZE_VERSION_400A == 128);

// ---- The platform library's records, bound at run time between separately built modules.

static_assert(sizeof(PlatSettings) == 424);
static_assert(offsetof(PlatSettings, dwOptimize) == 0 && offsetof(PlatSettings, dwEndCode) == 4 &&
              offsetof(PlatSettings, szServer) == 8 && offsetof(PlatSettings, szText) == 264);
static_assert(sizeof(PlatStatus) == 12);
static_assert(offsetof(PlatStatus, dwLastResult) == 0 &&
              offsetof(PlatStatus, dwConnectState) == 4 &&
              offsetof(PlatStatus, dwLoginRunning) == 8);

// The desktop installers' process list entry and the performance block they walk.
static_assert(sizeof(TASK_LIST) == 96);
static_assert(offsetof(TASK_LIST, flags) == 8 && offsetof(TASK_LIST, hwnd) == 12);
static_assert(offsetof(TASK_LIST, ProcessName) == 16 && offsetof(TASK_LIST, WindowTitle) == 32);
static_assert(sizeof(PERF_OBJECT_TYPE) == 64 && sizeof(PERF_COUNTER_DEFINITION) == 40);
static_assert(sizeof(PERF_INSTANCE_DEFINITION) == 24 && sizeof(PERF_DATA_BLOCK) == 88);
static_assert(offsetof(PERF_DATA_BLOCK, PerfTime) == 56);
static_assert(sizeof(ACL) == 8 && sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20);

// The declared version nodes are the bytes rcgen wrote into the test module.
using LayoutsTest = testing_support::ModulePathTest;

TEST_F(LayoutsTest, VersionNodesMatchTheBlockRcgenWrote) {
    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    ASSERT_NE(r, 0u);
    auto block = static_cast<const BYTE*>(LockResource(LoadResource(h, r)));
    ASSERT_NE(block, nullptr);
    VersionRoot root;
    std::memcpy(&root, block, sizeof root);
    EXPECT_EQ(root.wValueLength, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(std::u16string(root.szKey), u"VS_VERSION_INFO");
    EXPECT_EQ(root.value.dwSignature, VS_FFI_SIGNATURE);
    // The first child follows the root's value.
    StringFileInfoNode child;
    std::memcpy(&child, block + sizeof root, sizeof child);
    EXPECT_EQ(std::u16string(child.szKey), u"StringFileInfo");
    StringTableNode table;
    std::memcpy(&table, block + sizeof root + sizeof child, sizeof table);
    EXPECT_EQ(table.szKey[8], u'\0');
    EXPECT_EQ(table.wValueLength, 0);
    FreeLibrary(h);
}

}  // namespace
