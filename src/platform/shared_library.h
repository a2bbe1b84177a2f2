// SharedLibrary: one shared library opened while the program runs (dlopen)
// and closed again when the object goes, with typed look-ups of its
// functions. Every failure comes with a text that names the library (and
// the function) and gives the dynamic loader's own reason, ready for a log
// line. The program opens libraries by their versioned sonames
// ("libespeak-ng.so.1"), found the way the dynamic loader finds any library.
//
// All symbols are bound when the library opens (RTLD_NOW), so a library
// whose own dependencies are missing fails here and never in a later call;
// the symbols stay local to this handle (RTLD_LOCAL).
//
// Threads: open() from any thread (the loader has its own lock, and its
// error text is per thread); one object may be read (resolve) from several
// threads at once, but is moved and destroyed by its owner alone.
#pragma once

#include <optional>
#include <string>

namespace tarvio::platform {

class SharedLibrary {
  public:
    /// Opens the library; absent, with `error` set, when it cannot be loaded.
    static std::optional<SharedLibrary> open(const std::string& file_name, std::string& error);

    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// The name the library was opened by.
    const std::string& file_name() const { return _file_name; }

    /// Points `function` at the library's function of that name. False, with
    /// `function` null and `error` set, when the library has no such symbol.
    template <typename Function>
    bool resolve(const char* symbol_name, Function*& function, std::string& error) const {
        void* address = _symbol(symbol_name, error);
        function = reinterpret_cast<Function*>(address);
        return address != nullptr;
    }

  private:
    SharedLibrary(std::string file_name, void* handle);
    void* _symbol(const char* symbol_name, std::string& error) const;
    void _close();

    std::string _file_name;
    void* _handle = nullptr;
};

}  // namespace tarvio::platform
