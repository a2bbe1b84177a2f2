// MessageCatalog: one compiled GNU gettext catalog (.mo file) held in memory:
// the translations by original text and the plural rule of its
// Plural-Forms header. An empty catalog is the null catalog, which returns
// every message unchanged.
//
// Reads both byte orders and checks every offset against the file size, so
// a damaged file is reported instead of read out of bounds. Catalogs must be
// UTF-8 (or plain ASCII).
//
// Threads: immutable after load(); every lookup may run on any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "utils/plural_expression.h"

namespace tarvio {

class MessageCatalog {
  public:
    /// The null catalog.
    MessageCatalog() = default;

    /// Reads a .mo file; nullptr with a reason in `error` when it cannot be
    /// opened or is not a valid catalog.
    static std::unique_ptr<MessageCatalog> load(const std::filesystem::path& file,
                                                std::string& error);
    /// Parses the bytes of a .mo file (as load()).
    static std::unique_ptr<MessageCatalog> parse(const std::string& bytes, std::string& error);

    /// The translation, or the message itself when there is none.
    std::string gettext(const std::string& message) const;
    /// The plural form for n, or singular (n == 1) / plural without a translation.
    std::string ngettext(const std::string& singular, const std::string& plural,
                         unsigned long n) const;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::size_t plural_count() const { return nplurals_; }

  private:
    bool read_header_(const std::string& header, std::string& error);

    // Original text (the singular for plural entries) -> its forms.
    std::unordered_map<std::string, std::vector<std::string>> entries_;
    PluralExpression plural_;
    std::size_t nplurals_ = 2;
};

}  // namespace tarvio
