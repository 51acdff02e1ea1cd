// DialerRoot: the registry path of everything the dialer keeps, built from the resource
// library's strings 4, 5 and 1, so that another resource library gives another identity. The
// same path is used under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
#pragma once

#include "dialer/core/Text.h"

// "Software\<company>\<product>\<version>", each string at most 255 characters.
tstring BuildDialerRoot(HINSTANCE resources);
// The resource library's string of that id, at most 255 characters; empty when it has none.
tstring LoadResourceText(HINSTANCE resources, UINT id);
