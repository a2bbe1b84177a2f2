/*
 * Maps get, set and remove onto Keychain generic-password items whose service is SERVICE and whose
 * account is the entry name. Each call builds a fresh query with make_query, adds the keys its
 * operation needs, and turns the OSStatus into a CredentialResult. errSecItemNotFound becomes
 * missing on read and success on delete. CfRef releases each Core Foundation object the code
 * creates or copies when it leaves scope.
 */
#if defined(__APPLE__)

#include "config/credentials/keychain_credential_store.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <memory>

namespace tarvio {
namespace {

constexpr const char* SERVICE = "Tarvio Audio Player";

/// Owns one Core Foundation reference.
struct CfRef {
    CFTypeRef ref = nullptr;
    ~CfRef() {
        if (ref)
            CFRelease(ref);
    }
};

CFStringRef make_string(const std::string& s) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()),
                                   static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8, false);
}

/// The query that names one entry: class, service and account.
CFMutableDictionaryRef make_query(const std::string& entry) {
    CFMutableDictionaryRef q = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    // The dictionary's CFType callbacks retain service and account, so these holders may release
    // their own references on return; the caller owns the returned dictionary.
    CfRef service{make_string(SERVICE)};
    CfRef account{make_string(entry)};
    CFDictionarySetValue(q, kSecClass, kSecClassGenericPassword);
    CFDictionarySetValue(q, kSecAttrService, service.ref);
    CFDictionarySetValue(q, kSecAttrAccount, account.ref);
    return q;
}

std::string status_text(const char* what, OSStatus status) {
    std::string text = std::string(what) + " failed with status " + std::to_string(status);
    // The message is optional: a status without one, or whose text does not fit the 256-byte
    // buffer, gives only "SecItemDelete failed with status N" and the like.
    CfRef message{SecCopyErrorMessageString(status, nullptr)};
    if (message.ref) {
        char buf[256];
        if (CFStringGetCString(static_cast<CFStringRef>(message.ref), buf, sizeof(buf),
                               kCFStringEncodingUTF8))
            text += std::string(" (") + buf + ")";
    }
    return text;
}

}  // namespace

CredentialResult KeychainCredentialStore::get(const std::string& entry) {
    CfRef query{make_query(entry)};
    // CFTypeRef points to const, so the cast is needed to add keys to the dictionary make_query
    // created as mutable.
    auto* q = static_cast<CFMutableDictionaryRef>(const_cast<void*>(query.ref));
    CFDictionarySetValue(q, kSecReturnData, kCFBooleanTrue);
    // Asks for the data of a single matching item; on success data.ref receives a CFDataRef, which
    // CfRef releases after the bytes are copied out.
    CFDictionarySetValue(q, kSecMatchLimit, kSecMatchLimitOne);
    CfRef data;
    OSStatus status = SecItemCopyMatching(q, &data.ref);
    if (status == errSecItemNotFound)
        return CredentialResult::missing();
    if (status != errSecSuccess)
        return CredentialResult::failure(status_text("SecItemCopyMatching", status));
    auto bytes = static_cast<CFDataRef>(data.ref);
    return CredentialResult::success(
        std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)),
                    static_cast<std::size_t>(CFDataGetLength(bytes))));
}

CredentialResult KeychainCredentialStore::set(const std::string& entry, const std::string& secret) {
    CfRef query{make_query(entry)};
    auto* q = static_cast<CFMutableDictionaryRef>(const_cast<void*>(query.ref));
    CfRef data{CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(secret.data()),
                            static_cast<CFIndex>(secret.size()))};
    CfRef update{CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks)};
    auto* u = static_cast<CFMutableDictionaryRef>(const_cast<void*>(update.ref));
    CFDictionarySetValue(u, kSecValueData, data.ref);
    // Updating first keeps an existing item and changes only its data; errSecItemNotFound means
    // there is none yet, so the query plus the data becomes a new item.
    OSStatus status = SecItemUpdate(q, u);
    if (status == errSecItemNotFound) {
        CFDictionarySetValue(q, kSecValueData, data.ref);
        status = SecItemAdd(q, nullptr);
        if (status != errSecSuccess)
            return CredentialResult::failure(status_text("SecItemAdd", status));
        return CredentialResult::success();
    }
    if (status != errSecSuccess)
        return CredentialResult::failure(status_text("SecItemUpdate", status));
    return CredentialResult::success();
}

CredentialResult KeychainCredentialStore::remove(const std::string& entry) {
    CfRef query{make_query(entry)};
    OSStatus status = SecItemDelete(static_cast<CFDictionaryRef>(query.ref));
    // A missing item counts as removed, as the CredentialStore interface requires.
    if (status != errSecSuccess && status != errSecItemNotFound)
        return CredentialResult::failure(status_text("SecItemDelete", status));
    return CredentialResult::success();
}

std::shared_ptr<CredentialStore> make_platform_credential_store() {
    return std::make_shared<KeychainCredentialStore>();
}

}  // namespace tarvio

#endif
