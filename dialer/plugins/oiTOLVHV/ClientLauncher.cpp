/*
 * Finds a program by its window title, starts it when no such window exists, and looks for the
 * window again at Stop. FindClientWindow runs MatchTitle over the top-level windows, and the
 * result comes back through m_hFound, which the caller must clear first, since a search without a
 * match leaves it alone.
 */
#include "ClientLauncher.h"

namespace {

constexpr WCHAR kClientTitle[] = u"Halvoran";
constexpr WCHAR kClientProgram[] = u"\\Program Files\\Halvoran\\Halvoran HPC.exe";

}  // namespace

CClientLauncher::CClientLauncher() {
    wcsncpy(m_szTitle, kClientTitle, 127);
    // wcsncpy writes no terminating zero when the source fills all 127 characters.
    m_szTitle[127] = 0;
}

BOOL CALLBACK CClientLauncher::MatchTitle(HWND window, LPARAM self) {
    auto* launcher = reinterpret_cast<CClientLauncher*>(self);
    WCHAR title[128] = {};
    GetWindowTextW(window, title, 128);
    if (wcscmp(title, launcher->m_szTitle) != 0) return TRUE;
    launcher->m_hFound = window;
    // FALSE stops EnumWindows, so a later window with the same title cannot replace this one.
    return FALSE;
}

void CClientLauncher::FindClientWindow() {
    EnumWindows(&CClientLauncher::MatchTitle, reinterpret_cast<LPARAM>(this));
}

int CClientLauncher::Start(Connectoid*) {
    m_lastError = 0;
    m_hFound = 0;
    FindClientWindow();
    if (m_hFound != 0) return 0;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(kClientProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       nullptr, &process)) {
        // Not waited for: the client lives on after the dial.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        m_lastError = ce::kOptimizationNotInstalled;
    }
    return m_lastError;
}

int CClientLauncher::GetStartResult() {
    return 0;
}

int CClientLauncher::Reserved3() {
    return 0;
}

int CClientLauncher::QueryState() {
    return 0;
}

int CClientLauncher::Reserved5() {
    return 0;
}

int CClientLauncher::PrepareStop() {
    return 0;
}

int CClientLauncher::Stop() {
    m_hFound = 0;
    FindClientWindow();
    if (m_hFound != 0) DestroyWindow(m_hFound);
    return 0;
}
