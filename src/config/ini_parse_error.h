// IniParseError: raised by IniDocument::read when a text is not a readable
// INI document (a key before the first section, a line that is neither a
// section, a key nor a comment, a section or key given twice). The message
// names the line number and the problem, never the line's text, so that a
// secret on a broken line cannot reach a log.
//
// Threads: a plain value type.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvio {

class IniParseError : public std::runtime_error {
  public:
    IniParseError(std::size_t line, const std::string& problem)
        : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}

    /// The 1-based line where reading stopped.
    std::size_t line() const { return line_; }

  private:
    std::size_t line_;
};

}  // namespace tarvio
