#include "fetch/CaptureLog.h"
#include "upload/Errors.h"

#include <aclapi.h>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <vector>
#include <windows.h>

namespace {

// The runtime's codes are the system's own: 3 "Invalid filename" for a missing folder, as
// the runtime words it, 5 "File access denied"; other codes keep their number.
[[noreturn]] void RaiseSystemError(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        RaiseInOutError(ENOENT);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        RaiseInOutError(EINVAL);
    case ERROR_TOO_MANY_OPEN_FILES:
        RaiseInOutError(EMFILE);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        RaiseInOutError(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        RaiseInOutError(ENOSPC);
    default:
        throw EInOutError(int(code), "I/O error " + std::to_string(code));
    }
}

// Closes the handle on every way out of Create but the one that hands it to the runtime.
struct THandleCloser {
    void operator()(void *handle) const { CloseHandle(handle); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

// One piece of the process token's information (TokenUser, TokenOwner).
std::vector<char> TokenInformation(TOKEN_INFORMATION_CLASS what) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const THandle closer(token);
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<char> data(size);
    if (size == 0 || !GetTokenInformation(token, what, data.data(), size, &size))
        return {};
    return data;
}

// The user this process runs as, and the owner it gives what it creates (an elevated
// administrator's files may belong to the Administrators group).
struct TIdentity {
    std::vector<char> User = TokenInformation(TokenUser);
    std::vector<char> Owner = TokenInformation(TokenOwner);
    PSID UserSid() const {
        return User.empty() ? nullptr : reinterpret_cast<const TOKEN_USER *>(User.data())->User.Sid;
    }
    PSID OwnerSid() const {
        return Owner.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER *>(Owner.data())->Owner;
    }
    bool Is(PSID sid) const {
        return sid && ((UserSid() && EqualSid(sid, UserSid())) ||
                       (OwnerSid() && EqualSid(sid, OwnerSid())));
    }
};

// On a volume that keeps permissions, the file must be ours, and is then made ours alone: an
// existing file keeps the permissions it had, and a new one inherits the folder's.
bool MakeOwnOnly(HANDLE file) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        !(flags & FILE_PERSISTENT_ACLS))
        return true;
    const TIdentity me;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool ours = me.Is(owner);
    LocalFree(descriptor);
    if (!ours || !me.UserSid())
        return false;
    std::vector<char> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(me.UserSid()));
    PACL dacl = reinterpret_cast<PACL>(acl.data());
    return InitializeAcl(dacl, DWORD(acl.size()), ACL_REVISION) &&
           AddAccessAllowedAce(dacl, ACL_REVISION, FILE_ALL_ACCESS, me.UserSid()) &&
           SetSecurityInfo(file, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

// The full name of what the handle opened, as GetFullPathName would write it. A link that
// wine follows silently (a Unix symbolic link) shows only here, as another name.
bool OpenedAsNamed(HANDLE file, const std::string &path) {
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return false;
    // Short (8.3) names in the path would differ from the opened name's long ones.
    char longName[MAX_PATH];
    length = GetLongPathNameA(full, longName, MAX_PATH);
    const std::string named = length > 0 && length < MAX_PATH ? longName : full;
    char opened[MAX_PATH + 8];
    length = GetFinalPathNameByHandleA(file, opened, sizeof opened, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof opened)
        return false;
    std::string final = opened;
    if (final.rfind("\\\\?\\UNC\\", 0) == 0)
        final.replace(0, 8, "\\\\");
    else if (final.rfind("\\\\?\\", 0) == 0)
        final.erase(0, 4);
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, final.c_str(), -1, named.c_str(),
                          -1) == CSTR_EQUAL;
}

} // namespace

// The fixed name sits in a folder every user can write, so another user may have put a
// link, a junction, a folder or a file of their own there. Nothing at the name is deleted
// first (wine deletes a symbolic link's target), and nothing is truncated until it is known
// to be a regular file of ours with no other name. What the open itself created at a place
// it should not have is removed again through the handle.
void TCaptureLog::Create(const std::string &path) {
    Close();
    const DWORD before = GetFileAttributesA(path.c_str());
    if (before != INVALID_FILE_ATTRIBUTES &&
        (before & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        RaiseInOutError(EACCES);
    THandle file(CreateFileA(path.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0,
                             nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        RaiseSystemError(GetLastError());
    }
    // A dangling link is invisible before the open, which then creates its target and says
    // the file existed.
    const bool created =
        GetLastError() != ERROR_ALREADY_EXISTS || before == INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plainFile =
        GetFileType(file.get()) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(file.get(), &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        info.nNumberOfLinks == 1 && OpenedAsNamed(file.get(), path);
    if (!plainFile || !MakeOwnOnly(file.get())) {
        if (created) {
            FILE_DISPOSITION_INFO remove{TRUE};
            SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
        }
        RaiseInOutError(EACCES);
    }
    if (!SetEndOfFile(file.get()))
        RaiseSystemError(GetLastError());
    const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_BINARY);
    if (handle < 0)
        RaiseInOutError(EMFILE);
    file.release();
    FHandle = handle;
    FBuffer.clear();
    FBuffer.reserve(BufferSize);
}
