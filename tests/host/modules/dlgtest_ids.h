// Ids of DlgTest's resources, shared by its resource script and the tests.
#pragma once

#define IDD_PANEL 110
#define IDD_FORM 120
#define IDD_BROKEN 130
#define IDB_BANNER 116
#define IDB_GLYPH 122
#define IDI_CORNER 112
#define IDC_TAGLINE 1012
#define IDC_SERVER 1020
#define IDC_QUIT 1018
#define IDC_OPTIMISE 1010
#define IDC_START 1001
#define IDC_WELCOME 1013
#define IDC_BANNER 1030
#define IDC_NAME 201
#define IDC_PASSWORD 202
#define IDC_AUTO 203
#define IDC_LINK 204
#define IDC_ICON 205
#define IDC_PLAIN 206
