// Stands in for the device maker's asset program: writes "\Windows\cpqAssetData.dat" with
// five header bytes followed by the UTF-16 asset text given as its argument.
#include <string>

#include "host/base.h"
#include "host/files.h"
#include "host/text.h"

int main(int argc, char** argv) {
    std::u16string text = host::Utf8ToWide(argc > 1 ? argv[1] : "ASSET-0001");
    std::string bytes(5, '\x01');
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    HANDLE h =
        CreateFileW(u"\\Windows\\cpqAssetData.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return CloseHandle(h) && ok ? 0 : 1;
}
