// An application whose map takes the help command (ID_HELP) that dialogs and pages pass on,
// and counts it. One class per test file that includes this (its members are the file's own).
#pragma once

#include "afx/afxwin.h"

namespace {

class CHelpApp : public CWinApp {
public:
    int helps = 0;

protected:
    void OnHelpCommand() { ++helps; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelpCommand)
END_MESSAGE_MAP()

}  // namespace
