// Choosing and loading the language libraries.
#include "LanguageLibraries.h"

#include <cstdio>

#include "PanelState.h"
#include "host/win32.h"

namespace {

// The key is spelled as the client's installer spells it; names ignore case.
constexpr const char* kLanguageKey = "SOFTWARE\\Halvoran\\Client\\HVClient";

// The names of the language pair from Language, read whatever its type; both stay empty when
// it is absent or a name would not fit its 80 characters.
void LanguageNames(char (&text)[80], char (&form)[80]) {
    text[0] = form[0] = 0;
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLanguageKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    char language[256] = {};
    DWORD size = sizeof language;
    LONG result = RegQueryValueExA(key, "Language", nullptr, nullptr,
                                   reinterpret_cast<LPBYTE>(language), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return;
    // A value that fills the buffer has no room for its end: end it here. It is then longer
    // than any name can hold, and counts as absent.
    language[sizeof language - 1] = 0;
    int t = std::snprintf(text, sizeof text, "Lintext_%s.dll", language);
    int f = std::snprintf(form, sizeof form, "Linform_%s.dll", language);
    if (t < 0 || f < 0 || t >= static_cast<int>(sizeof text) ||
        f >= static_cast<int>(sizeof form)) {
        text[0] = form[0] = 0;
    }
}

HINSTANCE LoadNamed(const char* name) {
    return *name != 0 ? LoadLibraryA(name) : 0;
}

void FreeText() {
    if (g_hTextLibrary != 0) FreeLibrary(g_hTextLibrary);
    g_hTextLibrary = 0;
}

}  // namespace

bool LoadLanguageLibraries() {
    char textName[80];
    char formName[80];
    LanguageNames(textName, formName);
    if (g_hTextLibrary == 0) g_hTextLibrary = LoadNamed(textName);
    if (g_hFormLibrary == 0) g_hFormLibrary = LoadNamed(formName);
    if (g_hFormLibrary == 0) {
        FreeText();
        g_hTextLibrary = LoadLibraryA("Lintext.dll");
        g_hFormLibrary = LoadLibraryA("Linform.dll");
        if (g_hFormLibrary == 0) {
            FreeText();
            return false;
        }
    }
    return true;
}

void FreeLanguageLibraries() {
    FreeText();
    if (g_hFormLibrary != 0) FreeLibrary(g_hFormLibrary);
    g_hFormLibrary = 0;
}
