// String ids of ModTest, shared by its resource script and the tests.
#pragma once

#define IDS_HELLO 1
#define IDS_ESCAPES 2
#define IDS_UNICODE 17
#define IDS_FAR 300
#define IDR_PAYLOAD 219
#define IDD_SMALL 110
#define IDD_EXTENDED 111
#define IDI_TEST 112
#define IDM_MAIN 136
