// The request bodies of the panel are flat JSON objects of strings, integers
// and booleans; this reads exactly that and refuses everything else with a
// message, and writes JSON strings.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct JsonValue {
    enum class Kind { String, Integer, Boolean, Null, OtherNumber } kind = Kind::Null;
    std::string text;      // String
    int64_t integer = 0;   // Integer
    bool boolean = false;  // Boolean
};

using JsonObject = std::map<std::string, JsonValue>;

// False with a message saying what is wrong and where; nested objects and
// arrays, repeated keys and anything after the object are refused.
bool parseJsonObject(const std::string &text, JsonObject &object, std::string &error);

// The text as a JSON string literal, quotes included.
std::string jsonString(const std::string &text);
