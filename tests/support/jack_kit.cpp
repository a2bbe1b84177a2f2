/*
 * Runs a JACK dummy server for tests and prepares the files its ALSA devices read and write.
 * start() writes the ALSA configuration with the temporary folder filled in, exports each output
 * device's file through its variable, fills each input file with one second of zeros, claims a
 * server name and sets the JACK and ALSA variables before starting the server. start_server_
 * spawns jackd and counts it as up only when jack_wait exits with 0. kill_server() sets killed_,
 * so stop() first brings the server back up and then ends it with SIGTERM. A flock on a lock file
 * reserves one of six fixed names while the kit lives.
 */
#include "support/jack_kit.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp gets the process's whole environment through this, including the variables start()
// set.
extern char** environ;

namespace tarvio::test {

namespace {

std::string read_text(const std::filesystem::path& file) {
    // A missing file gives an empty string, which start() reports as the configuration not being
    // found.
    std::ifstream in(file);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

/// Runs a program with the process's environment, output to `log`.
int spawn(const std::vector<std::string>& args, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes stdout to the log, appending, stderr is joined to it, and stdin reads
    // /dev/null so the program never waits on terminal input.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up in PATH; a nonzero result means no child was made, reported as
    // -1.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

/// Waits for a child; its exit status, or -1 when it is still running at
/// the deadline.
int wait_for(int pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // A normal exit gives its code and death by a signal gives 128; a waitpid error gives 127.
        // Only -1 means still running, which callers check with < 0. Polls every 20 ms.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (r < 0)
            return 127;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

const std::vector<JackKit::Device>& JackKit::devices() {
    // Output devices carry the variable that start() sets to their output file; input devices have
    // nullptr and get a silent input file instead.
    static const std::vector<Device> table = {
        {"tarvio_out1", 0, 2, "TARVIO_OUT1_FILE"},
        {"tarvio_out2", 0, 2, "TARVIO_OUT2_FILE"},
        {"tarvio_out3", 0, 2, "TARVIO_OUT3_FILE"},
        {"tarvio_in_mono", 1, 0, nullptr},
        {"tarvio_in_stereo", 2, 0, nullptr},
        {"tarvio_in_quad", 4, 0, nullptr},
        {"tarvio_in_line", 2, 0, nullptr},
        {"tarvio_in_aux", 2, 0, nullptr},
        {"tarvio_out_mono", 0, 1, "TARVIO_OUT_MONO_FILE"},
        {"default", 0, 2, "TARVIO_DEFAULT_OUT_FILE"},
    };
    return table;
}

JackKit::JackKit() : dir_("tarvio-jack") {}

JackKit::~JackKit() {
    stop();
    if (name_lock_fd_ >= 0)
        ::close(name_lock_fd_);
}

std::string JackKit::claim_server_name_() {
    // Names run tarvio-kit-0 to -5; LOCK_NB makes flock fail at once when another process holds a
    // name, and the kept descriptor holds the lock until the destructor closes it.
    constexpr int kNames = 6;  // leaves two of the registry's slots to others
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "tarvio-kit-" + std::to_string(i);
        const std::string lock = "/tmp/" + name + ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            name_lock_fd_ = fd;
            return name;
        }
        ::close(fd);
    }
    // This fallback holds no lock, and the name differs in every process.
    return "tarvio-test-" + std::to_string(getpid());  // every name in use: a name of its own
}

bool JackKit::start(std::string* error) {
    if (running())
        return true;
    // Each failure stops whatever had been started and reports false.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    std::string conf =
        read_text(std::filesystem::path(TARVIO_TEST_SUPPORT_DIR) / "jack_alsa.conf.in");
    if (conf.empty())
        return fail("jack_alsa.conf.in not found");
    replace_all(conf, "@INPUT_DIR@", dir_.path().string());
    std::ofstream(dir_ / "asound.conf") << conf;

    for (const auto& device : devices()) {
        if (device.file_variable != nullptr) {
            setenv(device.file_variable, output_file(device.name).c_str(), 1);
        } else {
            write_input(device.name,
                        std::vector<float>(
                            static_cast<std::size_t>(kSampleRate * device.input_channels), 0.0f));
        }
    }
    // The name is claimed once per kit, so restart_server() and the restart in stop() reuse it.
    if (server_name_.empty())
        server_name_ = claim_server_name_();
    setenv("JACK_DEFAULT_SERVER", server_name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);

    return start_server_(error);
}

bool JackKit::start_server_(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    const auto log = dir_ / "jackd.log";
    // Dummy driver without real-time scheduling at kSampleRate, 1024 frames per period, 8 capture
    // and 8 playback ports.
    pid_ = spawn({"jackd", "--no-realtime", "-d", "dummy", "-r", std::to_string(kSampleRate), "-p",
                  "1024", "-C", "8", "-P", "8"},
                 log);
    if (pid_ <= 0)
        return fail("jackd could not be started");
    // A client's notification socket is named after the client alone
    // (/dev/shm/jack_<client>_<uid>_0), not its server: two kits waiting at
    // the same moment under jack_wait's default name take each other's
    // socket, and both servers refuse the client.
    int waiter = spawn({"jack_wait", "-n", server_name_ + "-wait", "-w", "-t", "10"},
                       dir_ / "jack_wait.log");
    if (waiter <= 0)
        return fail("jack_wait could not be started");
    // jack_wait gives up on its own after 10 s; the 15 s limit here is a margin. A timeout (-1)
    // kills and reaps it, and any nonzero status fails with the jackd log as the message.
    int status = wait_for(waiter, std::chrono::seconds(15));
    if (status != 0) {
        if (status < 0) {
            ::kill(waiter, SIGKILL);
            wait_for(waiter, std::chrono::seconds(1));
        }
        return fail("JACK server did not start: " + read_text(log));
    }
    return true;
}

void JackKit::kill_server() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    // Reaps the killed server so its pid is not left as a zombie.
    wait_for(pid_, std::chrono::seconds(5));
    pid_ = -1;
    killed_ = true;
}

bool JackKit::restart_server(std::string* error) {
    if (running())
        return true;
    // Cleared so that stop() does not bring up the new server a second time.
    killed_ = false;
    return start_server_(error);
}

void JackKit::stop() {
    // The restarted server falls through to the SIGTERM below. If that start fails, its fail()
    // calls stop() again, which finds killed_ already cleared, so there is no loop.
    if (pid_ <= 0 && killed_) {
        killed_ = false;
        start_server_(nullptr);  // a failed start stops what it started
    }
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Gives the server 5 s to exit after SIGTERM, then SIGKILL, waiting 2 s more to reap it.
    if (wait_for(pid_, std::chrono::seconds(5)) < 0) {
        ::kill(pid_, SIGKILL);
        wait_for(pid_, std::chrono::seconds(2));
    }
    pid_ = -1;
}

std::filesystem::path JackKit::output_file(const std::string& device) const {
    return dir_ / (device + ".out.raw");
}

std::filesystem::path JackKit::input_file(const std::string& device) const {
    return dir_ / (device + ".raw");
}

void JackKit::write_input(const std::string& device, const std::vector<float>& samples) const {
    std::ofstream out(input_file(device), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

std::vector<float> JackKit::read_output(const std::string& device) const {
    std::ifstream in(output_file(device), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file gives no samples, and trailing bytes short of a whole float are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace tarvio::test
