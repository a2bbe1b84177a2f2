// LazyLibrary: a shared library and the table of the functions the program
// calls in it, opened and looked up on first use instead of at program
// start, so that start-up never loads a library (and everything it drags
// in) before it is needed. A library or a function that is missing makes
// get() answer null and error() say which, with the loader's reason; the
// answer is kept: the library is tried once per object.
//
// `Functions` is a plain table of function pointers with the library's
// file name FILE_NAME and
//   static bool resolve(const SharedLibrary&, Functions&, std::string& error);
// that fills every entry or answers false with the error of the first
// missing one.
//
// The object that stands for the whole process (process_wide()) is created
// once and never destroyed: a library whose threads may still run at exit
// must not be closed under them.
//
// Threads: get() and error() from any thread; the first get() loads while
// any other caller waits for it (std::call_once), and every later call only
// reads what it left.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/shared_library.h"

namespace tarvio::platform {

template <typename Functions>
class LazyLibrary {
  public:
    explicit LazyLibrary(std::string file_name) : _file_name(std::move(file_name)) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    /// The process's one for `Functions::FILE_NAME`, loaded by its first
    /// get() and never closed (see above).
    static LazyLibrary& process_wide() {
        static auto* library = new LazyLibrary(Functions::FILE_NAME);
        return *library;
    }

    /// The table of functions, loading the library on the first call; null
    /// when the library or one of its functions could not be had.
    const Functions* get() {
        std::call_once(_once, [this] { _load(); });
        return _library ? &_functions : nullptr;
    }

    /// Why get() answers null; empty when the library loaded. Loads it first if need be.
    const std::string& error() {
        get();
        return _error;
    }

    const std::string& file_name() const { return _file_name; }

  private:
    void _load() {
        std::optional<SharedLibrary> library = SharedLibrary::open(_file_name, _error);
        if (!library)
            return;
        Functions functions{};
        if (!Functions::resolve(*library, functions, _error))
            return;  // the library closes again
        _functions = functions;
        _library = std::move(library);
    }

    const std::string _file_name;
    std::once_flag _once;
    // Written once by the loading call, read-only afterwards.
    std::optional<SharedLibrary> _library;
    Functions _functions{};
    std::string _error;
};

}  // namespace tarvio::platform
