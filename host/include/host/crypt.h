// Data protection for the current user: CryptProtectData seals a byte string so that only the
// same user gets it back with CryptUnprotectData.
//
// The seal is libsodium's secretbox under a per-user key, kept in the device at
// keys/<uid>.key (32 random bytes, mode 0600, made at first use). A sealed blob is a version
// byte, the nonce, the sealed bytes (the description and the data) and the authenticator; optional
// entropy is mixed into the key, so the same entropy must be given back. Output blobs are
// allocated from the local heap and freed with LocalFree. A blob that was altered, sealed for
// another user or with other entropy fails with 13 (ERROR_INVALID_DATA).
#pragma once

#include "wintypes.h"

typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
} DATA_BLOB, *PDATA_BLOB;

// Not used: nothing here ever asks a person.
typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;
    DWORD dwPromptFlags;
    HWND hwndApp;
    LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define CRYPTPROTECT_LOCAL_MACHINE 0x4

// The local heap that the blobs come from. HLOCAL is the block's address, so unlike the other
// handles it grows on a 64-bit build.
typedef void* HLOCAL;
// NULL on success.
HOSTAPI HLOCAL LocalFree(HLOCAL hMem);

HOSTAPI BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                              LPVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct,
                              DWORD dwFlags, DATA_BLOB* pDataOut);
// *ppszDataDescr (when asked for) gets the description, freed with LocalFree.
HOSTAPI BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr,
                                DATA_BLOB* pOptionalEntropy, LPVOID pvReserved,
                                CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                                DATA_BLOB* pDataOut);
