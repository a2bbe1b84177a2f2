/*
 * Starts a private speech-dispatcher for tests and reads back what its one output module recorded.
 * The constructor writes a configuration tree into the temporary folder, spawns the server with
 * its configuration, socket, pid file and logs pointed there, and waits for the socket to appear;
 * the destructor ends the process. Each utterance runs a shell line that appends a start line to
 * spoken.log and a parameter line to parameters.log, sleeps for the seconds stored in
 * speaking_time, then appends an end line. A text stopped during the sleep therefore has a start
 * line but no end line. Everything else only reads or rewrites these files, so set_speaking_time
 * and clear take effect on the next utterance without restarting the server.
 */
#include "speech_dispatcher_server.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvio::test {
namespace {

// The generic module runs this shell line per text. It substitutes each
// $NAME once only, hence the copy into D.
std::string module_configuration(const std::filesystem::path& dir) {
    const std::string log = (dir / "spoken.log").string();
    const std::string params = (dir / "parameters.log").string();
    const std::string delay = (dir / "speaking_time").string();
    std::ostringstream conf;
    // The delay is read with cat on every utterance, so a new speaking_time applies to the next
    // text at once. The parameter line joins the text, voice, rate and volume with |, which is the
    // format that parameters() returns.
    conf << "GenericExecuteSynth \"D=\\'$DATA\\'; printf 'start:%s\\\\n' \\\"$D\\\" >> " << log
         << "; printf '%s|%s|%s|%s\\\\n' \\\"$D\\\" \\'$VOICE\\' \\'$RATE\\' \\'$VOLUME\\' >> "
         << params << "; sleep $(cat " << delay << "); printf 'end:%s\\\\n' \\\"$D\\\" >> " << log
         << "\"\n"
         // One chunk per text: no splitting at sentence ends.
         << "GenericMaxChunkLength 100000\n"
         << "GenericDelimiters \"\x01\"\n"
         << "AddVoice \"en\" \"MALE1\" \"recorder-voice\"\n"
         << "AddVoice \"de\" \"FEMALE1\" \"zweite Stimme\"\n"
         << "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
         << "GenericLanguage \"de\" \"de\" \"utf-8\"\n";
    return conf.str();
}

}  // namespace

SpeechDispatcherServer::SpeechDispatcherServer() {
    const auto conf = _dir / "conf";
    const auto home = _dir / "home";
    std::filesystem::create_directories(conf / "modules");
    std::filesystem::create_directories(_dir / "logs");
    std::filesystem::create_directories(home);
    write_file(conf / "speechd.conf",
               "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
               "DefaultModule recorder\n"
               "DefaultLanguage \"en\"\n"
               "AudioOutputMethod \"libao\"\n"
               "LogLevel 3\n");
    write_file(conf / "modules" / "recorder.conf", module_configuration(_dir.path()));
    // This file is only found because the server is spawned with HOME pointing at this folder.
    write_file(home / ".libao", "default_driver=null\n");  // no sound card needed
    // Creates speaking_time before the server can run any utterance, because the shell line reads
    // this file every time.
    set_speaking_time(0);

    const std::string socket = (_dir / "speechd.sock").string();
    // -C, -S, -P and -L point the configuration, socket, pid file and log folder into the
    // temporary folder, so these four come only from there.
    std::vector<std::string> args = {"speech-dispatcher",
                                     "-s",
                                     "-t",
                                     "0",
                                     "-C",
                                     conf.string(),
                                     "-S",
                                     socket,
                                     "-P",
                                     (_dir / "speechd.pid").string(),
                                     "-L",
                                     (_dir / "logs").string()};
    // The pointers point into the strings in args, which stay alive until after the spawn. The
    // list needs a final nullptr.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The new HOME comes first and every inherited HOME= entry is dropped, so the child sees
    // exactly one HOME. All other variables pass through unchanged.
    std::vector<std::string> env_strings = {"HOME=" + home.string()};
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "HOME=", 5) != 0)
            env_strings.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (_dir / "server.out").string();
    // Stdout is opened on server.out first, then stderr is duplicated from it. Both streams land
    // in one file, which the error messages below quote.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawnp searches PATH and returns an error number rather than setting errno, hence
    // strerror(result).
    const int result =
        posix_spawnp(&_pid, "speech-dispatcher", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        _pid = -1;
        _error = std::string("cannot start speech-dispatcher: ") + std::strerror(result);
        return;
    }
    // Checks up to 200 times, 50 ms apart, so it gives up after about 10 s.
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(socket))
            return;
        // If the child has already exited it is reaped here. _pid becomes -1 so the destructor
        // does not signal a reaped pid.
        if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
            _pid = -1;
            _error = "speech-dispatcher exited: " + read_file(output);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // _pid stays set in this case, so the destructor still terminates the silent server.
    _error = "speech-dispatcher did not open its socket: " + read_file(output);
}

SpeechDispatcherServer::~SpeechDispatcherServer() {
    // Covers a failed spawn and a server that exited early. Both are already reaped or never
    // existed.
    if (_pid <= 0)
        return;
    // Sends SIGTERM, then checks up to 100 times 50 ms apart (about 5 s). If the server is still
    // running it gets SIGKILL and a blocking wait, so no zombie remains.
    kill(_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(_pid, nullptr, WNOHANG) == _pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
}

void SpeechDispatcherServer::set_speaking_time(double seconds) {
    // std::to_string writes six decimals, for example 0.3 becomes "0.300000", which the shell line
    // passes to sleep.
    write_file(_dir / "speaking_time", std::to_string(seconds) + "\n");
}

void SpeechDispatcherServer::clear() {
    // Truncates both logs but leaves speaking_time as it is.
    write_file(_dir / "spoken.log", "");
    write_file(_dir / "parameters.log", "");
}

std::vector<std::string> SpeechDispatcherServer::_lines(const char* file,
                                                        const std::string& prefix) const {
    std::istringstream in(read_file(_dir / file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // rfind(prefix, 0) == 0 is a starts-with test; the prefix is stripped, so "start:Hallo"
        // with "start:" gives "Hallo". An empty prefix keeps every line.
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

std::vector<std::string> SpeechDispatcherServer::started() const {
    return _lines("spoken.log", "start:");
}

std::vector<std::string> SpeechDispatcherServer::finished() const {
    return _lines("spoken.log", "end:");
}

std::vector<std::string> SpeechDispatcherServer::parameters() const {
    return _lines("parameters.log", "");
}

namespace {
// Re-reads the whole list every 10 ms and needs an exact match of a full entry. The list is read
// before each deadline check, so even a zero limit gets one look.
bool wait_until_listed(const std::function<std::vector<std::string>()>& list,
                       const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const auto& entry : list()) {
            if (entry == text)
                return true;
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
}  // namespace

bool SpeechDispatcherServer::wait_started(const std::string& text,
                                          std::chrono::milliseconds limit) const {
    // Each poll re-reads spoken.log through started() or finished().
    return wait_until_listed([this] { return started(); }, text, limit);
}

bool SpeechDispatcherServer::wait_finished(const std::string& text,
                                           std::chrono::milliseconds limit) const {
    return wait_until_listed([this] { return finished(); }, text, limit);
}

}  // namespace tarvio::test
