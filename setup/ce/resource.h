// Resource ids of the setup hook library.
#pragma once

#define IDS_NOT_INSTALLED 4
#define IDS_WARNING 5
#define IDS_INSTALL_TITLE 6
#define IDS_PROVIDER_SWITCH 7
#define IDS_REMOVAL_INCOMPLETE 8

#define IDD_LICENCE 101
#define IDC_AGREEMENT 102
#define IDC_ACCEPT 103
#define IDC_DECLINE 104
#define IDD_SETUP_COMPLETE 106
#define IDC_GREETING 1001
