// Runs a program to its end, on either system, with what the test sets in
// its own environment: posix_spawn, or CreateProcess under Windows.
#pragma once

#include <string>
#include <vector>

// Standard output goes to outputFile, standard error to errorFile, when
// given. The exit status, or -1 when the program could not be started.
int runProgram(const std::vector<std::string> &arguments, const std::string &outputFile = {},
               const std::string &errorFile = {});

// Sets (or, with an empty value, clears) a variable for the programs run next.
void setEnvironment(const std::string &name, const std::string &value);

std::string readWholeFile(const std::string &path);
