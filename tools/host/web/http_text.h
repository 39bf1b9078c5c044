// The pieces of an HTTP request that the panel reads as text: a parameter of
// the query, a header's media type, names compared without case. Every
// input is untrusted; none of these fail, they find nothing instead.
#pragma once

#include <string>

// The decoded value of the first parameter called name in a query
// ("a=1&token=abc"), with '+' as a space and %XX decoded; found tells
// whether the parameter is there at all.
std::string queryParameter(const std::string &query, const std::string &name, bool &found);

// "application/json; charset=utf-8" -> "application/json", lower-cased.
std::string mediaType(const std::string &contentType);

bool sameWordIgnoringCase(const std::string &a, const std::string &b);
