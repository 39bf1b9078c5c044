/*
 * Starts a program, waits for it and hands back its exit status, with one implementation for
 * Windows and one for POSIX systems behind the same functions. Output can be sent to files, which
 * readWholeFile then reads back once the program has ended. Variables set through setEnvironment
 * change this process's own environment, and a program started later inherits them, so they must
 * be set before runProgram.
 */
#include "run_program.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

namespace {
// An empty path gives INVALID_HANDLE_VALUE, the same value as a failed open, and the caller treats
// both as no redirection. The handle is made inheritable because the new process could not use it
// otherwise.
HANDLE createOutput(const std::string &path) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
}  // namespace

int runProgram(const std::vector<std::string> &arguments, const std::string &outputFile, const std::string &errorFile) {
    std::string commandLine;
    // Windows takes one command line, so each argument is put in quotes to keep its spaces: the
    // arguments a and b c become "a" "b c".
    for (const std::string &argument : arguments) commandLine += (commandLine.empty() ? "\"" : " \"") + argument + "\"";
    HANDLE output = createOutput(outputFile), errors = createOutput(errorFile);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // STARTF_USESTDHANDLES replaces all three standard handles at once. The ones without a file
    // are therefore filled with this process's own, or the program would lose them.
    if (output != INVALID_HANDLE_VALUE || errors != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output != INVALID_HANDLE_VALUE ? output : GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = errors != INVALID_HANDLE_VALUE ? errors : GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    // Wine answers ERROR_INTERNAL_ERROR when the new process died while wine
    // itself was starting it, before any of the program ran, now and then on
    // a busy machine: such a start is tried again.
    constexpr int STARTS = 3;
    for (int start = 1; !started && start <= STARTS; ++start) {
        // The command line is passed as a writable buffer, as the call requires. Handle
        // inheritance is on for the output files, and the null environment means the program gets
        // this process's variables.
        started =
            CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        const DWORD error = started ? ERROR_SUCCESS : GetLastError();
        if (!started)
            std::fprintf(stderr, "cannot start %s: error %lu%s\n", arguments.front().c_str(), error,
                         error == ERROR_INTERNAL_ERROR && start < STARTS ? ", tried again" : "");
        // Leaves the loop after a success too, since the error is then ERROR_SUCCESS. Only
        // ERROR_INTERNAL_ERROR leads to another start.
        if (error != ERROR_INTERNAL_ERROR) break;
    }
    // The program holds its own inherited copies, so these can be closed whether or not it
    // started.
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

void setEnvironment(const std::string &name, const std::string &value) {
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
}
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

extern char **environ;

int runProgram(const std::vector<std::string> &arguments, const std::string &outputFile, const std::string &errorFile) {
    std::vector<char *> argv;
    // The pointers borrow from the caller's strings, which live until the call returns. The list
    // must end with a null pointer.
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // The first argument is used as a path, without a search through PATH. Failure comes back as
    // the return value, not through errno.
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit status and gives -1, the same as one that did not
    // start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void setEnvironment(const std::string &name, const std::string &value) {
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
}
#endif

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string.
std::string readWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
