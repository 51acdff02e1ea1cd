// The Modem Setup Wizard's resources: its two dialogs, their controls and its strings.
#pragma once

#define IDD_WIZARD 102
#define IDD_LOCK_CODE 130

// Strings.
#define IDS_CANCEL_QUESTION 4
#define IDS_CANCEL_CAPTION 5
#define IDS_NO_ESN 6
#define IDS_MODEM_ACTIVE 7
#define IDS_MODEM_ERROR 8
#define IDS_MODEM_ADVICE 9
#define IDS_ALREADY_RUNNING 10
#define IDS_CANNOT_START 11
// Page 7 when the numbers matched but the modem did not take the number, or did not restart.
#define IDS_NUMBER_NOT_TAKEN 12
#define IDS_RESET_FAILED 13

// The wizard's controls, by page.
#define IDC_NEW_NUMBER 1005
#define IDC_CONFIRM_NUMBER 1006
#define IDC_WELCOME_TEXT 1007
#define IDC_PREPARE_TEXT 1008
#define IDC_ESN_PROMPT 1009
#define IDC_NUMBER_PROMPT 1012
#define IDC_CONFIRM_PROMPT 1013
#define IDC_CONFIRM_ERROR 1014
#define IDC_DONE_TEXT 1015
#define IDC_NUMBER_ERROR 1016
#define IDC_WELCOME_NEEDS 1017
#define IDC_PREPARE_NEXT 1018
#define IDC_NUMBER_ERROR_BACK 1019
#define IDC_ESN 1020
#define IDC_CURRENT_NUMBER 1021
#define IDC_CURRENT_NUMBER_LABEL 1022
#define IDC_STATUS 1024
#define IDC_STATUS_INFO 1025
#define IDC_BACK 32857
#define IDC_NEXT 32882
#define IDC_CANCEL 32771
#define IDC_FINISH 32772

// The lock code dialog's controls.
#define IDC_LOCK_CODE 1026
#define IDC_LOCK_INVALID 1027
