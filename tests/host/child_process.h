// Runs the tool as a child process for end-to-end tests: its standard output
// and error are read through pipes, every read bounded by a deadline, and a
// child that outlives its time is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// How the child's standard streams are set up besides the defaults.
struct ChildStreams {
    bool closedInput = false;  // standard input closed instead of /dev/null
    bool openInput = false;    // standard input a pipe that writeInput() feeds
    std::string outputFile;    // standard output written to this file instead of a pipe
    // Standard output or error a pipe of one page that the test leaves unread
    // until resumeReading(): a reader that has stalled.
    bool stalledOutput = false;
    bool stalledErrors = false;
    std::string folder;  // the child's working folder instead of the test's
    // A process group of its own, whose parent (the test) is in the same
    // session: never orphaned, so the system does not discard a stop signal
    // the child raises, however the test itself was started.
    bool ownProcessGroup = false;
};

class ChildProcess {
public:
    // stdinText is fed to standard input (then closed); without it the
    // child's standard input is /dev/null. The tool under test
    // (tool_under_test.h) starts through its runner, and the lines a Windows
    // tool writes end in "\n" as the tool's other lines do.
    explicit ChildProcess(const std::vector<std::string> &arguments, const std::string *stdinText = nullptr,
                          const ChildStreams &streams = {});
    ~ChildProcess();

    void signal(int number) const;
    pid_t pid() const { return pid_; }
    // Not yet exited; the exit status stays for wait().
    bool running() const;
    // With ChildStreams::openInput: more of standard input, and its end.
    void writeInput(const std::string &text);
    void closeInput();
    // Closes the reading end of standard output, as a reader that goes away.
    void closeOutput();
    // Reads stalled pipes from now on, as every other.
    void resumeReading() { stalled_[0] = stalled_[1] = false; }

    // The next line of standard output, false at the deadline or its end.
    bool readLine(std::string &line, std::chrono::milliseconds timeout);
    // Waits for the exit (killing the child after the timeout) and collects
    // the rest of both outputs. The exit status, or -1 when it was killed.
    int wait(std::chrono::milliseconds timeout);

    const std::string &output() const { return output_; }  // all standard output read so far
    const std::string &errors() const { return errors_; }

private:
    bool pump(Clock::time_point deadline);
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string output_, errors_;
    bool stalled_[2] = {false, false};  // output, errors
    bool windowsLines_ = false;         // "\r\n" read as "\n"
    size_t consumed_ = 0;               // of output_, by readLine
    int status_ = -1;
    bool exited_ = false;
};

// Reads from a descriptor until count bytes have come or the deadline passes.
std::string readBytes(int fd, size_t count, std::chrono::milliseconds timeout);
