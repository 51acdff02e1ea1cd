// Branding values from the ID key and the substitution of "$(product)" and "$(company)".
#include "Branding.h"

#include <string_view>
#include <vector>

#include "PanelRegistry.h"
#include "PanelState.h"

#ifndef HVPANEL_COMPANY_NAME
#error \
    "HVPANEL_COMPANY_NAME, the maker's name used when the registry names none, is set by the build"
#endif

namespace {

// One less than the 500-character buffer in LoadBrandedText, which leaves room for the NUL.
constexpr size_t kBrandedTextLimit = 499;

void DefaultThenRegistry(LPCSTR fallback, LPCSTR valueName, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return;
    // lstrcpynA ends the text with a NUL even when it cuts it, so the buffer holds a usable string
    // before the registry is tried.
    lstrcpynA(buffer, fallback, static_cast<int>(size));
    ReadRegString(HKEY_LOCAL_MACHINE, HV_ID_KEY, valueName, buffer, size);
}

// Replaces each `placeholder` outside inserted text, left to right, then cuts the result at the
// limit. `inserted` marks, character by character, what earlier replacements put in.
void Substitute(std::string& text, std::vector<bool>& inserted, std::string_view placeholder,
                std::string_view value) {
    size_t from = 0;
    for (;;) {
        size_t at = text.find(placeholder, from);
        if (at == std::string::npos) break;
        bool clear = true;
        // One inserted character is enough to reject a match. If the product name is "$(company)",
        // "Use $(product)" becomes "Use $(company)" with positions 4 to 13 marked, and the company
        // pass leaves it alone.
        for (size_t i = at; i < at + placeholder.size(); ++i) clear = clear && !inserted[i];
        if (!clear) {
            from = at + 1;
            continue;
        }
        text.replace(at, placeholder.size(), value);
        // Text and marks must stay equally long: replacing a 10-character placeholder by a
        // 3-character name removes 10 marks and adds 3 set ones.
        auto first = inserted.begin() + static_cast<std::ptrdiff_t>(at);
        first = inserted.erase(first, first + static_cast<std::ptrdiff_t>(placeholder.size()));
        inserted.insert(first, value.size(), true);
        // Continuing behind the value keeps a name that contains its own placeholder from being
        // replaced forever.
        from = at + value.size();
    }
    if (text.size() > kBrandedTextLimit) {
        text.resize(kBrandedTextLimit);
        inserted.resize(kBrandedTextLimit);
    }
}

}  // namespace

void GetProductName(LPSTR buffer, DWORD size) {
    DefaultThenRegistry("Halvoran", "ProductName", buffer, size);
}

void GetCompanyName(LPSTR buffer, DWORD size) {
    DefaultThenRegistry(HVPANEL_COMPANY_NAME, "CompanyName", buffer, size);
}

void LoadBrandedText(UINT id, LPSTR out, int outSize) {
    // Both names must fit in 50 characters with their NUL; GetProductName and GetCompanyName keep
    // the default when the registry's name cannot be read within that.
    char product[50];
    char company[50];
    GetProductName(product, sizeof product);
    GetCompanyName(company, sizeof company);
    char loaded[500];
    LoadPanelText(id, loaded, sizeof loaded);
    std::string text = SubstituteBranding(loaded, product, company);
    if (out == nullptr || outSize <= 0) return;
    lstrcpynA(out, text.c_str(), outSize);
}

std::string SubstituteBranding(std::string text, const char* product, const char* company) {
    if (text.size() > kBrandedTextLimit) text.resize(kBrandedTextLimit);
    std::vector<bool> inserted(text.size(), false);
    // Both passes share the marks, which is how the second one recognises what the first put in;
    // swapping them would change which name wins inside the other.
    Substitute(text, inserted, "$(product)", product);
    Substitute(text, inserted, "$(company)", company);
    return text;
}

int PanelMessageBox(LPCSTR text, UINT style) {
    char caption[50];
    GetProductName(caption, sizeof caption);
    // Without an owner window, MB_TASKMODAL is what disables the thread's other top-level windows
    // while the box is open.
    return MessageBoxA(0, text, caption, style | MB_TASKMODAL);
}

int PanelMessageBoxId(UINT id, UINT style) {
    char text[256];
    LoadPanelText(id, text, sizeof text);
    return PanelMessageBox(text, style);
}
