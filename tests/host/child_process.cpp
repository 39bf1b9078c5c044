/*
 * Runs a program as a child with its standard streams on pipes, so that a test can feed it, read
 * its output and learn how it ended. The constructor forks and sets up the streams; afterwards
 * output is collected in pump, which readLine and wait both call until their deadline. Text
 * collected by either stays in the same buffers, and readLine moves a mark through it. Once wait
 * has reaped the child, its status is kept and no signal is sent to that process number again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "tool_under_test.h"

namespace {

bool isToolUnderTest(const std::vector<std::string> &arguments) {
    return !arguments.empty() && arguments[0] == toolUnderTest().path;
}

// The tool under test with its runner in front, any other program as it is.
std::vector<std::string> commandLine(const std::vector<std::string> &arguments) {
    if (!isToolUnderTest(arguments)) return arguments;
    // The runner's words go in front, so the program actually executed is the runner, which gets
    // the tool's path as an argument.
    std::vector<std::string> line = toolUnderTest().runner;
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &toolArguments, const std::string *stdinText,
                           const ChildStreams &streams) {
    const std::vector<std::string> arguments = commandLine(toolArguments);
    // Asks about the arguments as given, because after commandLine the first word may be the
    // runner.
    windowsLines_ = toolUnderTest().windows() && isToolUnderTest(toolArguments);
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the executed program. The copies dup2 makes on
    // the standard numbers lack that flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    const bool inputPipe = stdinText != nullptr || streams.openInput;
    if (inputPipe && pipe2(inPipe, O_CLOEXEC) != 0) return;
    stalled_[0] = streams.stalledOutput;
    stalled_[1] = streams.stalledErrors;
    // The smallest pipe the system makes: it fills at once.
    if (stalled_[0]) fcntl(outPipe[1], F_SETPIPE_SZ, 4096);
    if (stalled_[1]) fcntl(errPipe[1], F_SETPIPE_SZ, 4096);
    pid_ = fork();
    if (pid_ == 0) {
        if (streams.ownProcessGroup) setpgid(0, 0);
        int input = inputPipe ? inPipe[0] : open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        if (streams.closedInput) close(STDIN_FILENO);
        int output = streams.outputFile.empty() ? outPipe[1] : open(streams.outputFile.c_str(), O_WRONLY);
        dup2(output, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // Done after the output file is opened, so a relative outputFile is resolved in the test's
        // folder, while a relative program path is resolved in the new one.
        if (!streams.folder.empty() && chdir(streams.folder.c_str()) != 0) _exit(127);
        std::vector<char *> argv;
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed. _exit skips the exit handlers and the stdio buffers
        // copied from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    // The parent must give up its write ends, or reading would never meet the end of the output
    // after the child has gone.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (inputPipe) close(inPipe[0]);
    if (streams.openInput) {
        in_ = inPipe[1];
    } else if (stdinText != nullptr) {
        // Small texts fit the pipe; write and close so the child sees the end.
        ssize_t written = write(inPipe[1], stdinText->data(), stdinText->size());
        (void)written;
        close(inPipe[1]);
    }
}

void ChildProcess::signal(int number) const {
    // After the child is reaped the system may give its number to another process, hence the check
    // of exited_.
    if (pid_ > 0 && !exited_) kill(pid_, number);
}

bool ChildProcess::running() const {
    if (pid_ <= 0 || exited_) return false;
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so wait can still fetch its status. With WNOHANG a
    // zero si_pid means it has not ended.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void ChildProcess::writeInput(const std::string &text) {
    // A write may take only part of the text, so the rest is offered again. An interrupted write
    // is repeated; any other failure ends the loop.
    for (size_t done = 0; in_ >= 0 && done < text.size();) {
        ssize_t written = write(in_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
}

void ChildProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void ChildProcess::closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    closeInput();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

// Reads whatever is there within the deadline; false once every pipe it reads
// has ended.
bool ChildProcess::pump(Clock::time_point deadline) {
    // poll ignores negative descriptors. A stalled pipe is thus left unread so that it stays full,
    // and a pipe that has ended drops out the same way.
    struct pollfd watch[2] = {{stalled_[0] ? -1 : out_, POLLIN, 0}, {stalled_[1] ? -1 : err_, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (watch[0].fd < 0 && watch[1].fd < 0) return false;
    int ready = poll(watch, 2, static_cast<int>(std::max<long long>(0, left)));
    // A timeout gives false, while an interrupted poll gives true so that the caller checks its
    // deadline and tries again.
    if (ready <= 0) return ready < 0 && errno == EINTR;
    char chunk[4096];
    for (int i = 0; i < 2; ++i) {
        if (watch[i].revents == 0) continue;
        int &fd = i == 0 ? out_ : err_;
        ssize_t count = read(fd, chunk, sizeof chunk);
        if (count > 0) {
            std::string &text = i == 0 ? output_ : errors_;
            const size_t from = text.empty() ? 0 : text.size() - 1;  // a "\r" that ended the last chunk
            text.append(chunk, static_cast<size_t>(count));
            // Turns "\r\n" into "\n" even when split between reads: after "a\r" comes "\nb", the
            // search starts at index 1, finds the pair and leaves "a\nb".
            for (size_t at; windowsLines_ && (at = text.find("\r\n", from)) != std::string::npos;) text.erase(at, 1);
        } else {
            close(fd);
            fd = -1;
        }
    }
    return true;
}

// Takes lines already collected before reading more. An unfinished line is not returned on a
// timeout but stays in the buffer for the next call.
bool ChildProcess::readLine(std::string &line, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        size_t newline = output_.find('\n', consumed_);
        if (newline != std::string::npos) {
            line = output_.substr(consumed_, newline - consumed_);
            consumed_ = newline + 1;
            return true;
        }
        if (Clock::now() >= deadline || !pump(deadline)) return false;
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (exited_) return status_;
    auto deadline = Clock::now() + timeout;
    // Keeps emptying the pipes while waiting, since a child blocked on a full pipe would not end.
    while (Clock::now() < deadline && pump(deadline)) {}
    int status = 0;
    // Both pipes can end before the child does, so it is polled every 10 ms up to the same
    // deadline. Past that it is killed and reaped, and the result is -1, as for a death by signal.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            exited_ = true;
            return status_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exited_ = true;
    return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns fewer bytes than asked for when the time runs out or the stream ends, so the caller must
// check the size.
std::string readBytes(int fd, size_t count, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::string bytes;
    while (bytes.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        struct pollfd watch = {fd, POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[512];
        // The limit leaves bytes beyond count unread for the next reader: for 600 bytes, a first
        // read of 512 is followed by one of at most 88.
        ssize_t got = read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}
