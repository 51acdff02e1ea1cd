// The machine number, which names the client's cache folder, and the client identifier that the
// status page shows: the number's decimal digits and their sum, five bits to a symbol.
#pragma once

#include "host/win32.h"

// The volume serial number of "c:\" mixed with the CRC-32 of this computer's name (its first
// label, in capitals), or with the volume's maximum component length when the name cannot be
// found; 0 when the volume cannot be read.
DWORD GetMachineNumber();

// The identifier of GetMachineNumber(): a new text (delete[] it).
char* GetClientIdString();
// The identifier of `number`: "%.6lu" of it, then "%.2d" of its digits' sum, encoded by
// EncodeClientId. A new text (delete[] it).
char* ClientIdOf(DWORD number);
// The text's bits, most significant first, five to a symbol of "23456789ABCDEFGHIJKLMNPRSTUVWXYZ";
// the last group padded with zero bits, and a "2" after a text whose bits fill the last group
// exactly. A new text of at least 8n/5 + 2 characters (delete[] it).
char* EncodeClientId(const char* text);
