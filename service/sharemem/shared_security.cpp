/*
 * Builds a security descriptor whose access list holds one allow entry per row of kGrants, with
 * descriptor and list in a single heap block. The block is stored only after every step has
 * worked, so Get() returns null after any failure.
 */
#include "service/sharemem/shared_security.h"

namespace {

struct ACE_GRANT {
    WELL_KNOWN_SID_TYPE sid;
    bool full;
};

const ACE_GRANT kGrants[] = {
    {WinWorldSid, false},
    {WinLocalSystemSid, true},
    {WinBuiltinAdministratorsSid, true},
};
const int kGrantCount = sizeof(kGrants) / sizeof(kGrants[0]);

}  // namespace

SharedSecurity_t::SharedSecurity_t(DWORD everyone, DWORD full) : m_attributes(), m_pBlock(nullptr) {
    BYTE sids[kGrantCount][SECURITY_MAX_SID_SIZE];
    DWORD acl_size = sizeof(ACL);
    for (int i = 0; i < kGrantCount; ++i) {
        DWORD size = SECURITY_MAX_SID_SIZE;
        if (!CreateWellKnownSid(kGrants[i].sid, nullptr, sids[i], &size)) return;
        // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, hence the subtraction.
        // With SIDs of 12, 12 and 16 bytes the entries take 20, 20 and 24, which with the 8-byte
        // header makes 72.
        acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids[i]);
    }
    // InitializeAcl needs a size that is a multiple of 4; 72 stays 72.
    acl_size = (acl_size + sizeof(DWORD) - 1) & ~(sizeof(DWORD) - 1);
    void* block = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH + acl_size);
    if (block == nullptr) return;
    PSECURITY_DESCRIPTOR descriptor = block;
    ACL* acl = reinterpret_cast<ACL*>(static_cast<BYTE*>(block) + SECURITY_DESCRIPTOR_MIN_LENGTH);
    bool built = InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                 InitializeAcl(acl, acl_size, ACL_REVISION);
    for (int i = 0; built && i < kGrantCount; ++i)
        built = AddAccessAllowedAce(acl, ACL_REVISION, kGrants[i].full ? full : everyone, sids[i]) != FALSE;
    // The list must be set as present: a descriptor without one would give everyone full access.
    built = built && SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE);
    if (!built) {
        LocalFree(block);
        return;
    }
    // The descriptor points at the list inside this block, so the block must live as long as the
    // attributes are in use.
    m_pBlock = block;
    m_attributes.nLength = sizeof(m_attributes);
    m_attributes.lpSecurityDescriptor = descriptor;
    m_attributes.bInheritHandle = FALSE;
}

SharedSecurity_t::~SharedSecurity_t() {
    if (m_pBlock != nullptr) LocalFree(m_pBlock);
}
