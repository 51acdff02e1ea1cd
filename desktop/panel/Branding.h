// The names of the product and its maker, the texts that carry them, and the panel's message
// boxes (task-modal, without an owner window, captioned with the product name).
#pragma once

#include <string>

#include "host/win32.h"

// The buffer is first filled with "Halvoran" (cut to the size), then overwritten by the ID
// key's ProductName when that can be read within the size.
void GetProductName(LPSTR buffer, DWORD size);
// The same with CompanyName and the build's default company name.
void GetCompanyName(LPSTR buffer, DWORD size);

// Text `id` with every "$(product)" replaced by the product name, then every "$(company)" by
// the company name, left to right: inserted text is not searched again, and a result longer
// than 499 characters is cut. At most outSize-1 characters are copied, with a NUL.
void LoadBrandedText(UINT id, LPSTR out, int outSize);

// The substitution of LoadBrandedText over a text already loaded (at most 499 characters are
// kept).
std::string SubstituteBranding(std::string text, const char* product, const char* company);

// MessageBox(no owner, text, product name, style | MB_TASKMODAL).
int PanelMessageBox(LPCSTR text, UINT style);
// The same with text `id` (at most 255 characters).
int PanelMessageBoxId(UINT id, UINT style);
