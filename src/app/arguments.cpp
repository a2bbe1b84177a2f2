/*
 * Turns the command-line words into an optional project path and an exit status. Each word is
 * classified unless a bare "--" has already ended the options. The first positional word becomes
 * the project, while later positionals and unknown options are collected and reported together
 * with status 2. A help word stops parsing at once: plain help prints usage and help to out with
 * status 0, and help with text glued to it is a usage error.
 */
#include "app/arguments.h"

#include <regex>
#include <string_view>

namespace tarvio {
namespace {

constexpr std::string_view PROGRAM = "tarvio";
constexpr std::string_view USAGE = "usage: tarvio [-h] [project]\n";
constexpr std::string_view HELP =
    "\n"
    "Tarvio Audio Player - Accessible cross-platform audio player\n"
    "\n"
    "positional arguments:\n"
    "  project     Path to a .tvpj project file to open on startup\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help message and exit\n";

/// How one command-line word reads.
enum class Kind { Positional, Help, Unknown };

struct Word {
    Kind kind;
    std::string ignored;  // text glued to -h/--help ("-hx", "--help=x")
    bool has_ignored = false;
};

// Matches -5, -0.5 and -.5 but not -5. or -1e3, so such words are taken as a project path rather
// than an unknown option.
bool looks_like_negative_number(const std::string& arg) {
    static const std::regex number(R"(^-\d+$|^-\d*\.\d+$)");
    return std::regex_match(arg, number);
}

Word classify(const std::string& arg) {
    // An empty word, a lone "-" or any word not starting with '-' is positional.
    if (arg.size() < 2 || arg[0] != '-')
        return {Kind::Positional, {}, false};
    if (arg == "-h" || arg == "--help")
        return {Kind::Help, {}, false};
    if (arg.rfind("--", 0) == 0) {
        // Long options may be shortened to any unique prefix (--he) and take
        // a value after "=", which --help refuses.
        auto eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        // Any prefix of --help longer than "--" selects help (--h, --he, --hel), while --x falls
        // through to be unknown.
        if (name.size() > 2 && std::string_view("--help").substr(0, name.size()) == name) {
            if (eq == std::string::npos)
                return {Kind::Help, {}, false};
            // "--he=x" yields the ignored text "x", which the caller turns into a usage error.
            return {Kind::Help, arg.substr(eq + 1), true};
        }
    } else if (arg[1] == 'h') {
        // "-hh" repeats the flag; "-hx" or "-h=x" glue text to it.
        auto rest = arg.substr(2);
        if (!rest.empty() && rest[0] == '=')
            return {Kind::Help, rest.substr(1), true};
        // "-hhh" leaves rest "hh", all h, so it is plain help; "-hhx" yields the ignored text "x".
        auto not_h = rest.find_first_not_of('h');
        if (not_h == std::string::npos)
            return {Kind::Help, {}, false};
        return {Kind::Help, rest.substr(not_h), true};
    }
    // Dash words containing a space, like "-my song.tvpj", are taken as paths.
    if (looks_like_negative_number(arg) || arg.find(' ') != std::string::npos) {
        return {Kind::Positional, {}, false};
    }
    // Any other dash word, such as -x or --unknown, is unknown.
    return {Kind::Unknown, {}, false};
}

int usage_error(std::ostream& err, const std::string& message) {
    err << USAGE << PROGRAM << ": error: " << message << "\n";
    return 2;
}

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
    Arguments result;
    std::vector<std::string> unrecognized;
    bool project_taken = false;
    bool options_ended = false;
    for (const auto& arg : args) {
        Word word{Kind::Positional, {}, false};
        // Only the first bare "--" ends the options; a later "--" is classified as positional.
        if (!options_ended && arg == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended)
            word = classify(arg);
        switch (word.kind) {
            case Kind::Help:
                if (word.has_ignored) {
                    // Help returns at once, so any unknown words collected before it are never
                    // reported.
                    result.exit_status =
                        usage_error(err, "argument -h/--help: ignored explicit argument '" +
                                             word.ignored + "'");
                    return result;
                }
                out << USAGE << HELP;
                out.flush();
                result.exit_status = 0;
                return result;
            case Kind::Unknown:
                unrecognized.push_back(arg);
                break;
            case Kind::Positional:
                // A second positional is reported as unrecognized instead of replacing the first.
                if (project_taken) {
                    unrecognized.push_back(arg);
                } else {
                    project_taken = true;
                    result.project = arg;
                }
                break;
        }
    }
    if (!unrecognized.empty()) {
        std::string list;
        for (const auto& arg : unrecognized)
            list += (list.empty() ? "" : " ") + arg;
        result.exit_status = usage_error(err, "unrecognized arguments: " + list);
        // On an error no project is returned, even if one was taken.
        result.project.reset();
    }
    return result;
}

}  // namespace tarvio
