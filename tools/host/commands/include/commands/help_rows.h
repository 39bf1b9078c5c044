// What the subcommands' help lists, each row taken from the table that
// defines the behaviour: the script's verbs and the interactive keys. A verb
// or key added to its table shows in the help with it.
#pragma once

#include <string>
#include <vector>

struct HelpRow {
    std::string term;  // "[@ADDR] move PAN TILT ZOOM", "Ctrl-Z"
    std::string text;  // what it does
};

std::vector<HelpRow> scriptVerbRows();      // script.cpp
std::vector<HelpRow> interactiveKeyRows();  // interactive_command.cpp
