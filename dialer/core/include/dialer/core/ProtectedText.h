// A text kept in the registry sealed for the current user, as the dialer keeps an entry's
// password: the system's data protection over the text's 8-bit form in the code page, without a
// terminator and with an empty description, stored as REG_BINARY. The 8-bit form is the same in
// the Windows and the Windows CE build, so either reads what the other wrote.
#pragma once

#include <vector>

#include "dialer/core/RegValue.h"

// The sealed bytes of the text; false when it cannot be sealed.
bool ProtectText(tstring_view text, std::vector<BYTE>& sealed);

// The text a value holds: a REG_BINARY unsealed, or a REG_SZ as it stands (a value put there
// by hand or by provisioning). Bytes that cannot be unsealed, or any other type, read as empty,
// which is said on standard error without the value's content.
tstring ReadProtectedText(const CRegValue& value);

// Writes the text sealed into the value as REG_BINARY: 1 on success. Nothing is written when
// the text cannot be sealed.
BOOL WriteProtectedText(CRegValue& value, tstring_view text);
