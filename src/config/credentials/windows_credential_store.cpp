/*
 * Stores each entry as a generic Windows credential named after the entry, holding the secret's
 * UTF-8 bytes unchanged. Each failed Win API call is reported with its name and GetLastError code,
 * and ERROR_NOT_FOUND becomes missing on read and success on delete.
 */
#if defined(_WIN32)

#include "config/credentials/windows_credential_store.h"

#include <wincred.h>
#include <windows.h>

#include <memory>

namespace tarvio {
namespace {

std::wstring widen(const std::string& utf8) {
    // An empty input returns early, since a zero length would make MultiByteToWideChar fail and n
    // be zero.
    if (utf8.empty())
        return {};
    // The first call measures the wide length and the second converts into a buffer of that size;
    // for entry "x" the target "Tarvio Audio Player/x" gives n = 21.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::wstring target_name(const std::string& entry) {
    return widen("Tarvio Audio Player/" + entry);
}

std::string last_error_text(const char* what) {
    return std::string(what) + " failed with Windows error " + std::to_string(GetLastError());
}

}  // namespace

CredentialResult WindowsCredentialStore::get(const std::string& entry) {
    PCREDENTIALW cred = nullptr;
    std::wstring target = target_name(entry);
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
        if (GetLastError() == ERROR_NOT_FOUND)
            return CredentialResult::missing();
        return CredentialResult::failure(last_error_text("CredReadW"));
    }
    std::string value(reinterpret_cast<const char*>(cred->CredentialBlob),
                      cred->CredentialBlobSize);
    // The buffer Windows allocated is zeroed before CredFree, leaving the only copy in value.
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return CredentialResult::success(std::move(value));
}

CredentialResult WindowsCredentialStore::set(const std::string& entry, const std::string& secret) {
    std::wstring target = target_name(entry);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<LPWSTR>(target.c_str());
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // UserName is a non-const pointer, so the name is kept in a static writable array rather than
    // passed as a literal.
    static wchar_t user[] = L"Tarvio Audio Player";
    cred.UserName = user;
    if (!CredWriteW(&cred, 0))
        return CredentialResult::failure(last_error_text("CredWriteW"));
    return CredentialResult::success();
}

CredentialResult WindowsCredentialStore::remove(const std::string& entry) {
    std::wstring target = target_name(entry);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
        return CredentialResult::failure(last_error_text("CredDeleteW"));
    return CredentialResult::success();
}

std::shared_ptr<CredentialStore> make_platform_credential_store() {
    return std::make_shared<WindowsCredentialStore>();
}

}  // namespace tarvio

#endif
