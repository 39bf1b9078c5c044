/*
 * Copies the arguments and points a null-ended array into the copies, so words_ must not change
 * afterwards.
 */
#include "platform/program_arguments.h"

ProgramArguments::ProgramArguments(int argc, char **argv) : words_(argv, argv + argc) {
    for (const std::string &word : words_) pointers_.push_back(word.c_str());
    pointers_.push_back(nullptr);
}

ProgramArguments::~ProgramArguments() = default;
