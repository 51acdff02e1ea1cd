// Resource identifiers of the platform library, the same in every build.
#pragma once

#define IDD_SETTINGS 110
#define IDB_BANNER 116

// The brand images: taskbar icons of the H/PC builds, bitmaps of the Pocket PC build.
#define IDI_BRAND_LOST 112
#define IDI_BRAND_ACTIVE 113
#define IDI_BRAND 114
#define IDB_BRAND_LOST 122
#define IDB_BRAND_ACTIVE 123
#define IDB_BRAND 124

// Controls of the settings dialog.
#define IDC_START_STOP 1001
#define IDC_OPTIMISE 1010
#define IDC_TAGLINE 1012
#define IDC_WELCOME 1013
#define IDC_VERSION 1017
#define IDC_QUIT 1018
#define IDC_SPARE 1019
#define IDC_SERVER 1020
#define IDC_STATUS 1023

#define IDS_PROGRAM_FOLDER 1
#define IDS_START_PAGE_FOLDER 2
#define IDS_VERSION_NUMBER 3
#define IDS_ERROR_RESULT 4
#define IDS_ERROR_SYSTEM 5
#define IDS_WELCOME 7
#define IDS_PRODUCT 8
#define IDS_VERSION_LABEL 9
#define IDS_LOGIN_DENIED 10
#define IDS_LOGIN_ERROR_CAPTION 11
#define IDS_NO_LOGIN_CONNECTION 12
#define IDS_SERVER_NOT_VERIFIED 13
#define IDS_SERVER_NAME_UNKNOWN 14
#define IDS_SERVER_LABEL 15
#define IDS_START 16
#define IDS_STOP 17
#define IDS_STATUS_CAPTION 18
#define IDS_STATUS_ON 19
#define IDS_STATUS_STARTING 20
#define IDS_STATUS_OFF 21
#define IDS_STATUS_WAITING 22
#define IDS_DEFAULT_SERVER 24
#define IDS_RESET_DEVICE 26
#define IDS_LANGUAGE 27
#define IDS_SERVER_CLOSED 28
