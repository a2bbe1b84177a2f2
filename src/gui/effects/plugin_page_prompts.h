// PluginPagePrompts: the questions of the effects dialog's plug-in page,
// each a modal dialog made for one use: the main window's prompts (file
// chooser, message boxes) plus a chooser for an existing directory and a
// single-choice list. The page asks through this class so that tests can
// answer in place of a person.
//
// Threads: user-interface thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gui/user_prompts.h"

namespace tarvio {

class PluginPagePrompts : public UserPrompts {
  public:
    /// A directory chooser that accepts only an existing directory; the
    /// chosen directory, or nothing on Cancel.
    virtual std::optional<std::string> choose_existing_directory(wxWindow* parent,
                                                                 const std::string& title);
    /// A single-choice list with `text` above it; the index of the chosen
    /// entry, or nothing on Cancel.
    virtual std::optional<std::size_t> choose_one(wxWindow* parent, const std::string& text,
                                                  const std::string& title,
                                                  const std::vector<std::string>& choices);
};

}  // namespace tarvio
