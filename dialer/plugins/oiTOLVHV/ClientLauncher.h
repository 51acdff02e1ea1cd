// CClientLauncher: the optimisation plug-in object of the Windows CE dialer. Before an entry is
// dialled it makes sure that the optimiser's H/PC client runs; after the hang-up it closes the
// client's window, which ends the client. The client is known only by its window's title.
#pragma once

#include "dialer/CeInterfaces.h"

class CClientLauncher : public ce::COptimizationInterface {
public:
    CClientLauncher();

    // Starts the client unless its window exists: 0, or kOptimizationNotInstalled when the
    // program cannot be started. The entry is not looked at.
    int Start(Connectoid* entry) override;
    int GetStartResult() override;
    int Reserved3() override;
    int QueryState() override;
    int Reserved5() override;
    int PrepareStop() override;
    // Destroys the client's window, when there is one; always 0.
    int Stop() override;

private:
    // The first top-level window titled exactly m_szTitle, in the system's order, into m_hFound.
    void FindClientWindow();
    static BOOL CALLBACK MatchTitle(HWND window, LPARAM self);

    WCHAR m_szTitle[128];
    HWND m_hFound = 0;
};
