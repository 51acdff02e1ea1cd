// The About picture's loader and drawing over any bytes of an "RBMP" resource: a picture that
// loads has a positive size and draws, unscaled and stretched, without reading past its block;
// one that does not load has no size and draws nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dialer/app/dialogs/DibImage.h"
#include "dialer/core/Resources.h"
#include "host/device.h"
#include "host/modules.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

HDC g_dc = 0;
int g_width = 0;
int g_height = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-dib-image-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    setenv("HOST_MODULE_PATH", FUZZ_LIB_DIR, 1);
    Check(host::InitDevice(pattern));
    // A surface to draw on without a display: a bitmap of the resource library in a memory DC.
    HINSTANCE resources = LoadLibraryA("DialRes001.dll");
    Check(resources != 0);
    HBITMAP surface = LoadBitmapA(resources, MAKEINTRESOURCEA(IDB_BANNER));
    Check(surface != 0);
    BITMAP bm{};
    Check(GetObjectW(surface, sizeof bm, &bm) != 0);
    g_width = bm.bmWidth;
    g_height = bm.bmHeight;
    g_dc = CreateCompatibleDC(0);
    Check(g_dc != 0);
    SelectObject(g_dc, surface);
    Check(GetPixel(g_dc, 0, 0) != CLR_INVALID);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    CDibImage image;
    const int loaded = image.LoadBytes(data, static_cast<DWORD>(size));
    Check(loaded == 0 || loaded == 1);
    const int width = image.GetWidth(), height = image.GetHeight();
    Check(loaded == 1 ? width > 0 && height > 0 : width == 0 && height == 0);
    const RECT whole{0, 0, width, height};
    const int unscaled = image.Draw(g_dc, whole, whole);
    const int stretched = image.Draw(g_dc, RECT{0, 0, g_width, g_height}, whole);
    if (loaded == 0) Check(unscaled == 0 && stretched == 0);
    image.Release();
    Check(image.GetWidth() == 0 && image.Draw(g_dc, whole, whole) == 0);
    return 0;
}
