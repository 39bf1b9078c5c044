// The pieces of an HTTP request that the panel reads as text: a header's
// media type, names compared without case. Every
// input is untrusted; none of these fail, they find nothing instead.
#pragma once

#include <string>

// The text without the spaces and tabs at either end.
std::string withoutBlanks(const std::string &text);

// "application/json; charset=utf-8" -> "application/json", lower-cased.
std::string mediaType(const std::string &contentType);

bool sameWordIgnoringCase(const std::string &a, const std::string &b);
