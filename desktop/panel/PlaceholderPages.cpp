// The pages not built yet.
#include "PlaceholderPages.h"

#include <string>

// Gives the unbuilt pages a Load and Save that each pass their operation's name to the shared
// Trace and answer TRUE, so a caller sees them succeed.
IMPLEMENT_DYNAMIC(CPlaceholderPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CAboutPage, CPlaceholderPage)

CPlaceholderPage::CPlaceholderPage(UINT templateId, const char* className)
    : CPropertyPage(templateId), className_(className) {}

void CPlaceholderPage::Trace(const char* operation) const {
    OutputDebugStringA((std::string(className_) + "::" + operation + " placeholder\n").c_str());
}

BOOL CPlaceholderPage::Load() {
    Trace("Load");
    return TRUE;
}

BOOL CPlaceholderPage::Save() {
    Trace("Save");
    return TRUE;
}
