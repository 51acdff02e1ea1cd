// Stands in for advapi32's security calls: identifiers, access lists and descriptors are built
// in the platform's byte layout and kept with registry keys, never enforced; access tokens
// hold every privilege (see host/security.h).
#include "host/security.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "advapi/registry_core.h"
#include "host/base.h"
#include "kernel/object.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

// Builds security identifiers, access lists and descriptors as raw bytes and answers the token
// calls. A caller allocates a SID, initializes an ACL, appends entries that copy the SID, then
// initializes an absolute descriptor and points it at the ACL. SelfRelative flattens such a
// descriptor, pointers and all, into one block that can be stored, and RegGetKeySecurity hands a
// key's block back. A token is an object without state: its type alone tells AdjustTokenPrivileges
// that a handle is a token. The BOOL calls report failure through the last error, while
// RegGetKeySecurity returns the error itself.
class TokenObject : public KernelObject {};

// A SID is 8 fixed bytes (revision, count, six of authority) and 4 for each sub-authority, so one
// with 2 sub-authorities takes 16. The count is read from the SID, which must not be null.
DWORD SidLength(const void* sid) {
    return 8 + 4 * static_cast<const SID*>(sid)->SubAuthorityCount;
}

// The ACL's size as its header gives it; 0 for none.
DWORD AclLength(const ACL* acl) {
    // AclSize is the list's whole room, including the free space after the last entry, so a copy
    // of this length keeps that room.
    return acl != nullptr ? acl->AclSize : 0;
}

// A part of a self-relative descriptor at its offset, when it lies inside.
const BYTE* Part(const BYTE* base, DWORD size, DWORD offset, DWORD minimum) {
    // An offset of 0 means the part is absent. offset <= size is tested before the subtraction,
    // which would otherwise wrap: with size 100, offset 96 and minimum 8, just 4 bytes remain and
    // the answer is null.
    return offset != 0 && offset <= size && size - offset >= minimum ? base + offset : nullptr;
}

}  // namespace

namespace registry {

// The self-relative bytes of a descriptor in either form.
std::vector<BYTE> SelfRelative(const void* descriptor) {
    // Both forms begin with the same revision and control fields, so Control can be read through
    // the absolute type before the form is known.
    const auto* absolute = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
    // The header's room comes first, so that the size of out is at any moment the offset of the
    // next part from the descriptor's start.
    std::vector<BYTE> out(sizeof(SECURITY_DESCRIPTOR_RELATIVE));
    SECURITY_DESCRIPTOR_RELATIVE head{};
    head.Revision = absolute->Revision;
    // The other control bits are carried over. SE_DACL_PRESENT matters most: a present but null
    // DACL and an absent one both get offset 0, and this bit tells them apart.
    head.Control = static_cast<WORD>(absolute->Control | SE_SELF_RELATIVE);
    const BYTE *owner = nullptr, *group = nullptr, *sacl = nullptr, *dacl = nullptr;
    if ((absolute->Control & SE_SELF_RELATIVE) != 0) {
        const auto* relative = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(descriptor);
        const auto* base = static_cast<const BYTE*>(descriptor);
        // A self-relative descriptor carries no total size: its parts are read as they say.
        constexpr DWORD kAny = 0xFFFFFFFF;
        // The minimum is what must be there before a part's length can be read: the 8 fixed bytes
        // of a SID, or the header of an ACL.
        owner = Part(base, kAny, relative->Owner, 8);
        group = Part(base, kAny, relative->Group, 8);
        sacl = Part(base, kAny, relative->Sacl, sizeof(ACL));
        dacl = Part(base, kAny, relative->Dacl, sizeof(ACL));
    } else {
        owner = static_cast<const BYTE*>(absolute->Owner);
        group = static_cast<const BYTE*>(absolute->Group);
        sacl = reinterpret_cast<const BYTE*>(absolute->Sacl);
        dacl = reinterpret_cast<const BYTE*>(absolute->Dacl);
    }
    // Returns the offset at which the part lands, or 0 for a missing one, which is the format's
    // own mark of absence. After the 20-byte header a 16-byte owner lands at 20 and the group at
    // 36.
    auto append = [&](const BYTE* part, DWORD length) -> DWORD {
        if (part == nullptr || length == 0) return 0;
        DWORD at = static_cast<DWORD>(out.size());
        out.insert(out.end(), part, part + length);
        return at;
    };
    head.Owner = append(owner, owner ? SidLength(owner) : 0);
    head.Group = append(group, group ? SidLength(group) : 0);
    head.Sacl = append(sacl, AclLength(reinterpret_cast<const ACL*>(sacl)));
    head.Dacl = append(dacl, AclLength(reinterpret_cast<const ACL*>(dacl)));
    // The header is copied last because its offsets are known only now, and out.data() is taken
    // only now because the insertions may have moved the buffer.
    std::memcpy(out.data(), &head, sizeof head);
    return out;
}

}  // namespace registry
}  // namespace host

HOSTAPI BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                      BYTE nSubAuthorityCount, DWORD nSubAuthority0,
                                      DWORD nSubAuthority1, DWORD nSubAuthority2,
                                      DWORD nSubAuthority3, DWORD nSubAuthority4,
                                      DWORD nSubAuthority5, DWORD nSubAuthority6,
                                      DWORD nSubAuthority7, PSID* pSid) {
    // More than eight sub-authorities would overrun both the array below and the block allocated
    // for the SID.
    if (pIdentifierAuthority == nullptr || pSid == nullptr || nSubAuthorityCount > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD sub[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                          nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    // The block has room for eight sub-authorities whatever the count, 40 bytes in all. It comes
    // from calloc, so FreeSid must release it with free, and the unused slots stay zero.
    auto* sid = static_cast<BYTE*>(std::calloc(1, 8 + 4 * 8));
    if (sid == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    sid[0] = 1;
    sid[1] = nSubAuthorityCount;
    std::memcpy(sid + 2, pIdentifierAuthority->Value, 6);
    std::memcpy(sid + 8, sub, 4 * nSubAuthorityCount);
    *pSid = sid;
    return TRUE;
}

// Takes a SID from AllocateAndInitializeSid; null is accepted, as free ignores it. The null result
// means success.
HOSTAPI LPVOID FreeSid(PSID pSid) {
    std::free(pSid);
    return nullptr;
}

HOSTAPI DWORD GetLengthSid(PSID pSid) {
    return pSid != nullptr ? host::SidLength(pSid) : 0;
}

HOSTAPI BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    // 0xFFFC is the largest multiple of 4 that the 16-bit AclSize can hold. The length is rounded
    // down to such a multiple below, so 103 bytes become a list of 100.
    if (pAcl == nullptr || nAclLength > 0xFFFC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (nAclLength < sizeof(ACL)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *pAcl = ACL{static_cast<BYTE>(dwAclRevision), 0, static_cast<WORD>(nAclLength & ~3u), 0, 0};
    return TRUE;
}

HOSTAPI BOOL AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask,
                                   PSID pSid) {
    if (pAcl == nullptr || pSid == nullptr || dwAceRevision < ACL_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The entries in use, after the header.
    auto* bytes = reinterpret_cast<BYTE*>(pAcl);
    // Entries vary in length and the header keeps just their number, so the end of the last one is
    // found by adding up their sizes.
    DWORD used = sizeof(ACL);
    for (WORD i = 0; i < pAcl->AceCount; ++i) {
        ACE_HEADER header;
        std::memcpy(&header, bytes + used, sizeof header);
        used += header.AceSize;
    }
    // An entry is a 4-byte header, a 4-byte mask and the SID: 20 bytes for a SID with one
    // sub-authority. An ACL of 28 bytes holds exactly one of these after its own 8-byte header.
    const DWORD size = 8 + host::SidLength(pSid);
    // Tested before anything is written, so a refused entry leaves the list as it was. Passing
    // also proves that size fits the 16-bit field of the entry's header, since AclSize is 16 bits
    // itself.
    if (used + size > pAcl->AclSize) {
        SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, static_cast<BYTE>(AceFlags),
                      static_cast<WORD>(size)};
    std::memcpy(bytes + used, &header, sizeof header);
    std::memcpy(bytes + used + 4, &AccessMask, 4);
    std::memcpy(bytes + used + 8, pSid, host::SidLength(pSid));
    ++pAcl->AceCount;
    return TRUE;
}

HOSTAPI BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return AddAccessAllowedAceEx(pAcl, dwAceRevision, 0, AccessMask, pSid);
}

// Control starts at 0, without SE_SELF_RELATIVE, which makes this an absolute descriptor. It must
// run before SetSecurityDescriptorDacl, which reads Control.
HOSTAPI BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                          DWORD dwRevision) {
    if (pSecurityDescriptor == nullptr || dwRevision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor) = SECURITY_DESCRIPTOR{
        static_cast<BYTE>(dwRevision), 0, 0, nullptr, nullptr, nullptr, nullptr};
    return TRUE;
}

HOSTAPI BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                                       PACL pDacl, BOOL bDaclDefaulted) {
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    // A self-relative descriptor has a 32-bit offset where the absolute one has a pointer, so a
    // DACL cannot be stored in it this way.
    if (sd == nullptr || (sd->Control & SE_SELF_RELATIVE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both bits are cleared first, so that a second call does not inherit the defaulted mark of an
    // earlier one.
    sd->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (bDaclPresent) {
        sd->Control |= SE_DACL_PRESENT;
        if (bDaclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
        // The pointer is stored, not the list, so the ACL must live as long as the descriptor is
        // used. A null pDacl is kept with the present bit set, which on the platform differs from
        // having no DACL.
        sd->Dacl = pDacl;
    } else {
        sd->Dacl = nullptr;
    }
    return TRUE;
}

HOSTAPI LONG RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION,
                               PSECURITY_DESCRIPTOR pSecurityDescriptor,
                               LPDWORD lpcbSecurityDescriptor) {
    if (lpcbSecurityDescriptor == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> descriptor;
    if (LONG rc = host::registry::GetKeySecurity(hKey, descriptor)) return rc;
    // A key without a stored descriptor is answered with a bare 20-byte header that has no owner,
    // group or lists, so the caller still gets a valid descriptor.
    if (descriptor.empty()) {
        SECURITY_DESCRIPTOR empty{
            SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr, nullptr, nullptr, nullptr};
        descriptor = host::registry::SelfRelative(&empty);
    }
    // A null or short buffer gets the needed size along with the error, so a caller can ask first,
    // allocate and call again.
    if (pSecurityDescriptor == nullptr || *lpcbSecurityDescriptor < descriptor.size()) {
        *lpcbSecurityDescriptor = static_cast<DWORD>(descriptor.size());
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(pSecurityDescriptor, descriptor.data(), descriptor.size());
    *lpcbSecurityDescriptor = static_cast<DWORD>(descriptor.size());
    return ERROR_SUCCESS;
}

// Any nonzero process handle yields a new token handle; the requested access is not looked at.
HOSTAPI BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD, LPHANDLE TokenHandle) {
    if (TokenHandle == nullptr || ProcessHandle == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *TokenHandle = host::AddHandle(std::make_shared<host::TokenObject>());
    return TRUE;
}

HOSTAPI BOOL LookupPrivilegeValueW(LPCWSTR, LPCWSTR lpName, PLUID lpLuid) {
    // The platform's numbers of the privileges a program may ask for by name.
    static constexpr struct {
        std::u16string_view name;
        DWORD value;
    } kPrivileges[] = {{u"SeShutdownPrivilege", 19},     {u"SeDebugPrivilege", 20},
                       {u"SeBackupPrivilege", 17},       {u"SeRestorePrivilege", 18},
                       {u"SeSystemtimePrivilege", 12},   {u"SeChangeNotifyPrivilege", 23},
                       {u"SeTakeOwnershipPrivilege", 9}, {u"SeSecurityPrivilege", 8}};
    if (lpName == nullptr || lpLuid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Names compare without regard to case, so "sedebugprivilege" gives the LUID with low part 20
    // and high part 0.
    for (const auto& privilege : kPrivileges) {
        if (host::EqualNoCase(privilege.name, lpName)) {
            *lpLuid = LUID{privilege.value, 0};
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

HOSTAPI BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
    return LookupPrivilegeValueW(host::WideArg(lpSystemName), host::WideArg(lpName), lpLuid);
}

HOSTAPI BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL, PTOKEN_PRIVILEGES NewState, DWORD,
                                   PTOKEN_PRIVILEGES, LPDWORD ReturnLength) {
    if (!host::LookupHandleAs<host::TokenObject>(TokenHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    (void)NewState;
    if (ReturnLength != nullptr) *ReturnLength = 0;
    // Callers read the last error even after TRUE, since ERROR_NOT_ALL_ASSIGNED is reported that
    // way. It is cleared here so that a stale error is not taken for a refused privilege.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
