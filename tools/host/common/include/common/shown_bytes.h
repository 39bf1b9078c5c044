// User text as a message shows it: UTF-8 characters as they are, and every
// byte that is a control character or not part of well-formed UTF-8 as \xHH,
// so that a message never carries raw bytes a terminal could act on.
#pragma once

#include <cstddef>
#include <string>

std::string shownBytes(const std::string &text);

// The same, of the first bytes only (never cut inside a character) and
// followed by "... (N bytes)" when the text is longer than that.
std::string shownBytes(const std::string &text, size_t longest);
