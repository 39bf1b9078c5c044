// The program's arguments as UTF-8 on every system: main's own on POSIX
// (program_arguments_posix.cpp); on Windows those of the wide command line
// (program_arguments_win32.cpp), since main's are in the ANSI code page,
// which cannot hold every name a user gives. There the console is also set
// to show UTF-8 while the tool runs, so that a name is printed as given.
#pragma once

#include <string>
#include <vector>

class ProgramArguments {
public:
    ProgramArguments(int argc, char **argv);
    ~ProgramArguments();
    ProgramArguments(const ProgramArguments &) = delete;
    ProgramArguments &operator=(const ProgramArguments &) = delete;

    int count() const { return static_cast<int>(words_.size()); }
    // argv's form, ending in a null pointer.
    const char *const *values() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<const char *> pointers_;
    unsigned int savedConsoleCodePage_ = 0;  // restored at the end (Windows)
};
