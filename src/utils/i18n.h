// I18n: the program's translation manager. Loads the message catalog of one
// domain ("tarvio") for one language from locale/<language>/LC_MESSAGES/
// <domain>.mo beside the executable and translates English texts with it;
// without a catalog every text stays English (the null catalog).
//
// The module holds one current instance, created on first use by get_i18n()
// (system language) and replaced once at start-up by initialize_i18n().
// Translation needs no toolkit: the catalogs are read by MessageCatalog, so
// the process's locale and environment are never touched.
//
// Threads: the current instance is set on the user-interface thread during
// start-up; _(), ngettext() and every const member may be called from any
// thread at any time (the instance pointer and the catalog are guarded).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "utils/message_catalog.h"

namespace tarvio {

class I18n {
  public:
    /// The settings value that means: follow the operating system.
    static constexpr const char* SYSTEM_LANGUAGE = "system";

    /// Loads the catalog of `domain` for `language` (absent, empty or
    /// "system": the system language).
    explicit I18n(std::string domain = "tarvio",
                  const std::optional<std::string>& language = std::nullopt);

    /// Normalises the language and reloads the catalog.
    void set_language(const std::optional<std::string>& language);

    std::string gettext(const std::string& message) const;
    /// The catalog's form for n; without a catalog the singular when n == 1.
    std::string ngettext(const std::string& singular, const std::string& plural,
                         unsigned long n) const;

    /// "en" plus every language with a catalog of this domain, sorted.
    std::vector<std::string> get_available_languages() const;

    const std::string& domain() const { return domain_; }
    const std::filesystem::path& locale_dir() const { return locale_dir_; }
    std::string language() const;
    /// The loaded catalog (empty: the null catalog).
    std::shared_ptr<const MessageCatalog> translation() const;

    /// Absent, empty or "system" gives the system language; anything else
    /// is returned unchanged.
    static std::string _normalize_language(const std::optional<std::string>& language);
    /// The language code from LANGUAGE, LC_ALL, LC_MESSAGES, LANG (first
    /// non-empty), else the platform's UI language or the process locale;
    /// "en" when nothing is found. "de_DE.UTF-8" and "de:en" give "de",
    /// "C" gives "c".
    static std::string _get_system_language();

  private:
    void _load_translation();

    std::string domain_;
    std::filesystem::path locale_dir_;
    mutable std::mutex mutex_;  // guards language_ and translation_
    std::string language_;
    std::shared_ptr<const MessageCatalog> translation_;
};

/// The catalog folder (ResourcePaths): "locale" in the program directory,
/// created when missing (a failure is logged at DEBUG and the path returned
/// anyway), or the installed program's catalog folder, never created.
std::filesystem::path get_locale_dir();

/// Makes a new I18n the current instance and returns it.
std::shared_ptr<I18n> initialize_i18n(const std::string& domain = "tarvio",
                                      const std::optional<std::string>& language = std::nullopt);

/// The current instance, created with the system language on first use.
std::shared_ptr<I18n> get_i18n();

/// Translates a user-interface text with the current instance.
std::string _(const std::string& message);

/// The current instance's plural form of a text for the count n.
std::string ngettext(const std::string& singular, const std::string& plural, unsigned long n);

}  // namespace tarvio
