// ChildProcess on Windows: CreateProcessW without a console window, pipes
// passed through an explicit inheritance list (no other handle leaks into
// the child).
#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "utils/child_process.h"
#include "utils/tail_buffer.h"

namespace tarvio {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a child program with CreateProcessW and no console window, giving each of its three
// standard streams an inheritable duplicate of this process's own stream, the NUL device or an
// anonymous pipe, and naming exactly those three handles in a PROC_THREAD_ATTRIBUTE_HANDLE_LIST so
// that only they are inherited. The parent ends of the pipes stay in Impl: the caller writes stdin
// and reads stdout with a polled time-out, while a worker thread drains stderr into a TailBuffer.
// wait reaps the exit code once under the mutex and later calls return the stored code. The
// destructor kills a child that still runs, then closes the pipes and joins the drain thread
// before closing the last handles.
std::string last_error_text(DWORD code = GetLastError()) {
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // FormatMessageA allocates the buffer itself (freed with LocalFree); a length of 0 means the
    // system has no text for the code, so the number is reported instead.
    std::string result = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // System messages end with CR LF; stripping them lets the text sit inside a longer message.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    // The first call, with no output buffer, only returns the number of wide characters needed for
    // the UTF-8 input; the second call fills a string of exactly that size.
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

/// One argument quoted so that CommandLineToArgvW (and the C runtime) reads
/// it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An argument without blanks or quotes passes unchanged; an empty argument still gets quoted
    // as "" so that it does not vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    // Each pass consumes a run of backslashes and the one character after it: backslashes count
    // literally unless a quote or the closing quote follows, so `say "hi"` becomes "say \"hi\""
    // and `a b\` becomes "a b\\".
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

// Accepts null and INVALID_HANDLE_VALUE and always resets the handle to null, so a second call on
// the same handle does nothing.
void close_handle(HANDLE& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

struct ChildProcess::Impl {
    mutable std::mutex mutex;  // guards reaped, code, error
    // Null until start succeeds; every other method checks it.
    HANDLE process = nullptr;
    bool reaped = false;
    std::optional<int> code;
    std::string error;

    // Each parent end stays null when that stream is not a pipe.
    HANDLE stdin_write = nullptr;
    HANDLE stdout_read = nullptr;
    HANDLE stderr_read = nullptr;
    std::thread drain;
    TailBuffer stderr_text;
    std::mutex drain_mutex;
    std::condition_variable drain_done_cv;
    // True whenever no drain thread runs, so the wait in wait() returns at once for a child
    // without a stderr pipe.
    bool drain_done = true;

    void set_error(std::string text) {
        std::lock_guard lock(mutex);
        error = std::move(text);
    }

    void drain_stderr() {
        char buffer[8192];
        DWORD n = 0;
        // The loop ends at end of stream, once every holder of the pipe's write end has closed it,
        // or when ReadFile fails or is cancelled; drain_done is then raised for wait().
        while (ReadFile(stderr_read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            stderr_text.append(buffer, n);
        }
        std::lock_guard lock(drain_mutex);
        drain_done = true;
        drain_done_cv.notify_all();
    }
};

// Windows raises no signal for a closed pipe; write_stdin receives it as an error code instead.
void ChildProcess::ignore_broken_pipe_signal() {}

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    // A zero-time wait tells whether the child has exited; a child that still runs is killed and
    // then waited for without a time-out.
    if (impl_->process && !wait(std::chrono::milliseconds::zero())) {
        kill();
        wait();
    }
    close_handle(impl_->stdin_write);
    close_handle(impl_->stdout_read);
    if (impl_->drain.joinable()) {
        // CancelSynchronousIo breaks a ReadFile that still blocks, for instance while another
        // process keeps a copy of the stderr write end; stderr_read may be closed only after the
        // join, because the thread reads from it.
        CancelSynchronousIo(impl_->drain.native_handle());
        impl_->drain.join();
    }
    close_handle(impl_->stderr_read);
    close_handle(impl_->process);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const Options& options) {
    Impl& d = *impl_;
    if (d.process) {
        d.set_error("process already started");
        return false;
    }
    if (argv.empty() || argv.front().empty()) {
        d.set_error("no program given");
        return false;
    }
    // Only the three standard streams can be given to the child here.
    if (!options.extra_fds.empty()) {
        d.set_error("passing extra descriptors is not supported on Windows");
        return false;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_ends[3] = {nullptr, nullptr, nullptr};
    HANDLE parent_ends[3] = {nullptr, nullptr, nullptr};
    // Closes every handle created so far, both ends; entries that are still null are skipped.
    auto fail = [&](const std::string& text) {
        d.set_error(text);
        for (int i = 0; i < 3; ++i) {
            close_handle(child_ends[i]);
            close_handle(parent_ends[i]);
        }
        return false;
    };
    const Stream modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        Stream mode = modes[i];
        if (mode == Stream::Inherit) {
            // The duplicate is inheritable, as the handle list requires, and closing it after the
            // start leaves this process's own standard handle open.
            HANDLE own = GetStdHandle(std_ids[i]);
            if (own && own != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &child_ends[i], 0,
                                TRUE, DUPLICATE_SAME_ACCESS)) {
                continue;
            }
            mode = Stream::Null;  // a GUI process may have no standard streams
        }
        if (mode == Stream::Null) {
            // NUL is opened for reading as stdin and for writing as stdout or stderr.
            child_ends[i] = CreateFileW(L"NUL", i == 0 ? GENERIC_READ : GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                        OPEN_EXISTING, 0, nullptr);
            if (child_ends[i] == INVALID_HANDLE_VALUE) {
                child_ends[i] = nullptr;
                return fail(last_error_text());
            }
            continue;
        }
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &inheritable, 0))
            return fail(last_error_text());
        child_ends[i] = i == 0 ? read_end : write_end;
        parent_ends[i] = i == 0 ? write_end : read_end;
        // Only the child's end may be inherited; the parent's end stays in this process alone.
        SetHandleInformation(parent_ends[i], HANDLE_FLAG_INHERIT, 0);
    }

    // The first call only reports the size the list needs; the second initializes it in memory of
    // that size.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_memory(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        return fail(last_error_text());
    }
    // By now all three child ends are non-null, because each pass of the loop either stored a
    // handle or returned through fail.
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, child_ends,
                                   sizeof child_ends, nullptr, nullptr)) {
        std::string text = last_error_text();
        DeleteProcThreadAttributeList(list);
        return fail(text);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_ends[0];
    startup.StartupInfo.hStdOutput = child_ends[1];
    startup.StartupInfo.hStdError = child_ends[2];
    startup.lpAttributeList = list;

    // With no application name, CreateProcessW takes the program from the first quoted argument;
    // the line is kept in a writable string because the call may modify it.
    std::wstring command_line;
    for (const auto& arg : argv) {
        if (!command_line.empty())
            command_line += L' ';
        append_quoted(command_line, widen(arg));
    }
    PROCESS_INFORMATION info{};
    BOOL created = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                  &startup.StartupInfo, &info);
    // The error is saved before DeleteProcThreadAttributeList can overwrite the last error code.
    DWORD create_error = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!created)
        return fail(last_error_text(create_error));
    CloseHandle(info.hThread);
    // The parent's copies of the child ends must go, or the pipes would never report end of stream
    // after the child closes its own.
    for (auto& handle : child_ends)
        close_handle(handle);
    d.process = info.hProcess;
    d.stdin_write = parent_ends[0];
    d.stdout_read = parent_ends[1];
    d.stderr_read = parent_ends[2];
    // Clears the text left by an earlier failed attempt.
    d.set_error({});
    // drain_done is lowered and the limit set before the thread starts, so neither wait() nor the
    // thread sees the old values.
    if (d.stderr_read) {
        d.stderr_text.set_limit(options.stderr_limit);
        d.drain_done = false;
        d.drain = std::thread([&d] { d.drain_stderr(); });
    }
    return true;
}

std::string ChildProcess::error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

bool ChildProcess::write_stdin(const void* data, std::size_t size) {
    Impl& d = *impl_;
    if (!d.stdin_write) {
        d.set_error("standard input is not open");
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a DWORD count, so large buffers go out in chunks of at most 2^30 bytes;
        // partial writes continue from where they stopped.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(d.stdin_write, bytes, chunk, &written, nullptr)) {
            DWORD code = GetLastError();
            // Both codes mean the child closed its end of stdin.
            d.set_error(code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ? "Broken pipe"
                                                                           : last_error_text(code));
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

void ChildProcess::close_stdin() {
    // Closing the handle gives the child end of stream on its stdin.
    close_handle(impl_->stdin_write);
}

ChildProcess::ReadResult ChildProcess::read_stdout(void* buffer, std::size_t capacity,
                                                   std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    if (!d.stdout_read) {
        d.set_error("standard output is not a pipe");
        return {ReadStatus::Failed};
    }
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    // A negative time-out skips the polling and blocks in ReadFile until data or end of stream
    // arrives.
    if (timeout >= std::chrono::milliseconds::zero()) {
        // Anonymous pipes cannot wait with a time-out: poll what is there.
        const auto deadline = Clock::now() + timeout;
        // The pause doubles from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20, 20...); with a zero
        // time-out there is exactly one peek before TimedOut.
        auto pause = std::chrono::milliseconds(1);
        while (true) {
            DWORD available = 0;
            // PeekNamedPipe counts the bytes waiting without consuming them; a broken pipe means
            // the writer closed and nothing is left.
            if (!PeekNamedPipe(d.stdout_read, nullptr, 0, nullptr, &available, nullptr)) {
                DWORD code = GetLastError();
                if (code == ERROR_BROKEN_PIPE)
                    return {ReadStatus::EndOfStream};
                d.set_error(last_error_text(code));
                return {ReadStatus::Failed};
            }
            if (available > 0) {
                // Asking for no more than is waiting keeps the ReadFile below from blocking.
                wanted = std::min(wanted, available);
                break;
            }
            if (Clock::now() >= deadline)
                return {ReadStatus::TimedOut};
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    DWORD n = 0;
    if (!ReadFile(d.stdout_read, buffer, wanted, &n, nullptr)) {
        DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE)
            return {ReadStatus::EndOfStream};
        d.set_error(last_error_text(code));
        return {ReadStatus::Failed};
    }
    if (n == 0)
        return {ReadStatus::EndOfStream};
    return {ReadStatus::Data, n};
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        if (!d.process)
            return std::nullopt;
        if (d.reaped)
            return d.code;
    }
    // A negative time-out waits forever; others are capped below INFINITE, which would also mean
    // no time-out.
    DWORD ms = timeout < std::chrono::milliseconds::zero()
                   ? INFINITE
                   : static_cast<DWORD>(std::min<std::int64_t>(timeout.count(), INFINITE - 1));
    // A time-out or failure leaves the state unchanged, so a later call can still reap the child.
    if (WaitForSingleObject(d.process, ms) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD exit_code = 0;
    GetExitCodeProcess(d.process, &exit_code);
    {
        std::unique_lock lock(d.drain_mutex);
        // Gives the drain thread up to 500 ms to collect the child's last stderr output; after
        // that the code is reaped anyway.
        d.drain_done_cv.wait_for(lock, std::chrono::milliseconds(500),
                                 [&d] { return d.drain_done; });
    }
    // Threads that reach this point together all store the same exit code.
    std::lock_guard lock(d.mutex);
    d.reaped = true;
    d.code = static_cast<int>(exit_code);
    return d.code;
}

void ChildProcess::terminate() {
    kill();
}

void ChildProcess::kill() {
    std::lock_guard lock(impl_->mutex);
    // A reaped child is never terminated again; the killed child exits with code 1.
    if (impl_->process && !impl_->reaped)
        TerminateProcess(impl_->process, 1);
}

bool ChildProcess::running() {
    // The zero-time wait also reaps a child that has just exited.
    return impl_->process && !wait(std::chrono::milliseconds::zero()).has_value();
}

std::optional<int> ChildProcess::exit_code() const {
    std::lock_guard lock(impl_->mutex);
    // Has a value only after a wait has reaped the child.
    return impl_->code;
}

std::string ChildProcess::stderr_text() const {
    return impl_->stderr_text.text();
}

}  // namespace tarvio

#endif  // _WIN32
