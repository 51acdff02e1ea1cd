// Branding values from the ID key and the substitution of "$(product)" and "$(company)".
#include "Branding.h"

#include <string>
#include <string_view>
#include <vector>

#include "PanelRegistry.h"
#include "PanelState.h"

#ifndef HVPANEL_COMPANY_NAME
#error \
    "HVPANEL_COMPANY_NAME, the maker's name used when the registry names none, is set by the build"
#endif

namespace {

constexpr size_t kBrandedTextLimit = 499;

void DefaultThenRegistry(LPCSTR fallback, LPCSTR valueName, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return;
    lstrcpynA(buffer, fallback, static_cast<int>(size));
    ReadRegString(HKEY_LOCAL_MACHINE, HV_ID_KEY, valueName, buffer, size);
}

// Replaces each `placeholder` outside inserted text, left to right, cutting at the limit.
// `inserted` marks, character by character, what earlier replacements put in.
void Substitute(std::string& text, std::vector<bool>& inserted, std::string_view placeholder,
                std::string_view value) {
    size_t from = 0;
    for (;;) {
        size_t at = text.find(placeholder, from);
        if (at == std::string::npos) return;
        bool clear = true;
        for (size_t i = at; i < at + placeholder.size(); ++i) clear = clear && !inserted[i];
        if (!clear) {
            from = at + 1;
            continue;
        }
        text.replace(at, placeholder.size(), value);
        inserted.erase(inserted.begin() + static_cast<std::ptrdiff_t>(at),
                       inserted.begin() + static_cast<std::ptrdiff_t>(at + placeholder.size()));
        inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(at), value.size(), true);
        if (text.size() > kBrandedTextLimit) {
            text.resize(kBrandedTextLimit);
            inserted.resize(kBrandedTextLimit);
        }
        from = at + value.size();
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
    char product[50];
    char company[50];
    GetProductName(product, sizeof product);
    GetCompanyName(company, sizeof company);
    char loaded[500];
    LoadPanelText(id, loaded, sizeof loaded);

    std::string text = loaded;
    std::vector<bool> inserted(text.size(), false);
    Substitute(text, inserted, "$(product)", product);
    Substitute(text, inserted, "$(company)", company);
    if (out == nullptr || outSize <= 0) return;
    lstrcpynA(out, text.c_str(), outSize);
}

int PanelMessageBox(LPCSTR text, UINT style) {
    char caption[50];
    GetProductName(caption, sizeof caption);
    return MessageBoxA(0, text, caption, style | MB_TASKMODAL);
}

int PanelMessageBoxId(UINT id, UINT style) {
    char text[256];
    LoadPanelText(id, text, sizeof text);
    return PanelMessageBox(text, style);
}
