// Which kvhost the end-to-end tests run. With nothing set, the one built
// beside them, on pseudo-terminals. The cross build's tests run the same
// programs against kvhost.exe under wine by setting
//   KVHOST_COMMAND         the tool's command, words separated by ';':
//                          "/usr/bin/wine;/path/to/kvhost.exe"
//   KVHOST_MODULE          the module it is given with --module
//   KVHOST_PARTIAL_MODULE  a library that looks like a module but lacks
//                          most of its exports
//   KVHOST_FIRST_COM       the tool is a Windows program: each line the test
//                          makes is a COM port, numbered from here up and
//                          linked to the test's pty in $WINEPREFIX/dosdevices
//   KVHOST_LAST_COM        the last of the program's COM numbers; another
//                          program run at the same time has those past it
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

struct ToolUnderTest {
    std::vector<std::string> runner;  // what starts the tool, such as wine; empty natively
    std::string path;                 // the tool's own file, the runner's last word
    std::string module;
    std::string partialModule;
    int firstComPort = 0;  // above 0 for a Windows tool
    int lastComPort = 0;
    bool windows() const { return firstComPort > 0; }
};

inline std::string environmentOr(const char *name, const std::string &fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

inline ToolUnderTest readToolUnderTest(const std::string &nativeTool, const std::string &nativeModule,
                                       const std::string &nativePartialModule) {
    ToolUnderTest tool;
    const std::string command = environmentOr("KVHOST_COMMAND", nativeTool);
    for (size_t at = 0; at <= command.size();) {
        size_t end = command.find(';', at);
        if (end == std::string::npos) end = command.size();
        if (end > at) tool.runner.push_back(command.substr(at, end - at));
        at = end + 1;
    }
    if (!tool.runner.empty()) {
        tool.path = tool.runner.back();
        tool.runner.pop_back();
    }
    tool.module = environmentOr("KVHOST_MODULE", nativeModule);
    tool.partialModule = environmentOr("KVHOST_PARTIAL_MODULE", nativePartialModule);
    tool.firstComPort = std::atoi(environmentOr("KVHOST_FIRST_COM", "0").c_str());
    tool.lastComPort = std::atoi(environmentOr("KVHOST_LAST_COM", std::to_string(tool.firstComPort + 9)).c_str());
    return tool;
}

#ifndef KVHOST_PARTIAL_MODULE_PATH
#define KVHOST_PARTIAL_MODULE_PATH ""  // a test program that does not need one
#endif

// Read once; the native defaults are those the test program was built with.
inline const ToolUnderTest &toolUnderTest() {
    static const ToolUnderTest tool = readToolUnderTest(KVHOST_PATH, KVDLL_MODULE_PATH, KVHOST_PARTIAL_MODULE_PATH);
    return tool;
}
