// The pages of the settings sheet that are not built yet. Each shows its template (whose caption
// is its tab title) and nothing else; the load and save of a settings page say on the debugger
// output that they are placeholders and succeed, reading and writing nothing.
#pragma once

#include "afx/afxdlgs.h"

class CPlaceholderPage : public CPropertyPage {
    DECLARE_DYNAMIC(CPlaceholderPage)

public:
    CPlaceholderPage(UINT templateId, const char* className);
    // "<class>::Load placeholder" and "<class>::Save placeholder"; 1.
    BOOL Load();
    BOOL Save();

protected:
    void Trace(const char* operation) const;

private:
    const char* className_;
};

#define HV_PLACEHOLDER_PAGE(theClass, templateId)        \
    class theClass : public CPlaceholderPage {           \
        DECLARE_DYNAMIC(theClass)                        \
                                                         \
    public:                                              \
        enum { IDD = templateId };                       \
        theClass() : CPlaceholderPage(IDD, #theClass) {} \
    };

HV_PLACEHOLDER_PAGE(CAboutPage, 279)
