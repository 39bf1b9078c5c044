#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/program_arguments.h"
#include "platform/win32_text.h"

ProgramArguments::ProgramArguments(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) words_.push_back(narrow(wide[i]));
        LocalFree(wide);
    } else {
        words_.assign(argv, argv + argc);
    }
    for (const std::string &word : words_) pointers_.push_back(word.c_str());
    pointers_.push_back(nullptr);
    // The console's code page belongs to the console, not to this process:
    // it is given back when the tool ends.
    savedConsoleCodePage_ = GetConsoleOutputCP();
    if (savedConsoleCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
}

ProgramArguments::~ProgramArguments() {
    if (savedConsoleCodePage_ != 0) SetConsoleOutputCP(savedConsoleCodePage_);
}
