/*
 * Wraps the dynamic loader. open refuses an empty name and binds every symbol at once. Lookups and
 * failures produce texts built from the library name and dlerror's reason. The object owns its
 * handle: a move hands the handle over and leaves the source with null, and destruction closes
 * whatever is still held.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace tarvio::platform {
namespace {

// The loader's reason for the last failure on this thread.
std::string loader_error() {
    // dlerror answers null when nothing has failed since the last call, so a fixed text stands in.
    const char* text = dlerror();
    return text ? text : "no reason given";
}

}  // namespace

std::optional<SharedLibrary> SharedLibrary::open(const std::string& file_name, std::string& error) {
    if (file_name.empty()) {
        error = "no library name given";
        return std::nullopt;
    }
    dlerror();  // forget an earlier failure on this thread
    void* handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = file_name + " could not be loaded: " + loader_error();
        return std::nullopt;
    }
    return SharedLibrary(file_name, handle);
}

SharedLibrary::SharedLibrary(std::string file_name, void* handle)
    : _file_name(std::move(file_name)), _handle(handle) {}

SharedLibrary::~SharedLibrary() {
    _close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : _file_name(std::move(other._file_name)), _handle(std::exchange(other._handle, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this check, a self-move would close the handle and then take back the null it had
    // just left.
    if (this != &other) {
        _close();
        _file_name = std::move(other._file_name);
        _handle = std::exchange(other._handle, nullptr);
    }
    return *this;
}

void* SharedLibrary::_symbol(const char* symbol_name, std::string& error) const {
    if (!_handle || !symbol_name) {
        error = _file_name + ": no library open or no function named";
        return nullptr;
    }
    // Clears any stale failure, so that the dlerror read after a failed lookup reports this one.
    dlerror();
    void* address = dlsym(_handle, symbol_name);
    if (!address) {
        // A symbol may in principle be null; none that this program looks up is.
        error = _file_name + " has no function " + symbol_name + ": " + loader_error();
    }
    return address;
}

void SharedLibrary::_close() {
    if (_handle)
        dlclose(_handle);
    // Resetting to null makes a second close harmless. This matters for a destructor that runs
    // after a move or a move-assignment.
    _handle = nullptr;
}

}  // namespace tarvio::platform
