#include "web/json_object.h"

#include <cstdio>

namespace {

struct Reader {
    const std::string &text;
    size_t at = 0;
    std::string error;

    bool fail(const std::string &what) {
        error = what + " at byte " + std::to_string(at);
        return false;
    }
    void skipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    bool take(char wanted) {
        skipSpace();
        if (at < text.size() && text[at] == wanted) {
            ++at;
            return true;
        }
        return false;
    }
    bool literal(const char *word) {
        size_t length = std::char_traits<char>::length(word);
        if (text.compare(at, length, word) != 0) return false;
        at += length;
        return true;
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool codeUnit(unsigned &unit) {
        if (text.size() - at < 4) return fail("a \\u escape cut short");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hexDigit(text[at + i]);
            if (digit < 0) return fail("a \\u escape with a non-hexadecimal digit");
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        at += 4;
        return true;
    }
    static void appendUtf8(std::string &out, unsigned point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    bool escape(std::string &out) {
        if (at >= text.size()) return fail("a string cut short");
        char c = text[at++];
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: --at; return fail("an unknown escape");
        }
        unsigned unit = 0;
        if (!codeUnit(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (!literal("\\u") || !codeUnit(low) || low < 0xDC00 || low > 0xDFFF)
                return fail("a high surrogate without its low half");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
        return true;
    }
    bool string(std::string &out) {
        if (!take('"')) return fail("expected a string");
        while (at < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("a control character in a string");
            if (c == '\\') {
                if (!escape(out)) return false;
            } else {
                out += static_cast<char>(c);
            }
        }
        return fail("a string cut short");
    }
    bool number(JsonValue &value) {
        size_t start = at;
        bool negative = at < text.size() && text[at] == '-';
        if (negative) ++at;
        size_t digitsStart = at;
        uint64_t magnitude = 0;
        bool tooLarge = false;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            uint64_t digit = static_cast<uint64_t>(text[at] - '0');
            if (magnitude > (UINT64_MAX - digit) / 10) tooLarge = true;
            else magnitude = magnitude * 10 + digit;
            ++at;
        }
        size_t digits = at - digitsStart;
        if (digits == 0) return fail("expected a value");
        if (digits > 1 && text[digitsStart] == '0') return fail("a number with a leading zero");
        bool fraction = false;
        if (at < text.size() && text[at] == '.') {
            fraction = true;
            ++at;
            size_t fractionStart = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            if (at == fractionStart) return fail("a number without digits after the point");
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            fraction = true;
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            size_t exponentStart = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            if (at == exponentStart) return fail("a number without exponent digits");
        }
        const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
        if (fraction || tooLarge || magnitude > limit) {
            value.kind = JsonValue::Kind::OtherNumber;
            value.text = text.substr(start, at - start);
            return true;
        }
        value.kind = JsonValue::Kind::Integer;
        value.integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }
    bool value(JsonValue &value) {
        skipSpace();
        if (at >= text.size()) return fail("expected a value");
        char c = text[at];
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return string(value.text);
        }
        if (c == '{' || c == '[') return fail("a nested object or array (only flat objects are accepted)");
        if (literal("true") || literal("false")) {
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = c == 't';
            return true;
        }
        if (literal("null")) {
            value.kind = JsonValue::Kind::Null;
            return true;
        }
        return number(value);
    }
};

}  // namespace

bool parseJsonObject(const std::string &text, JsonObject &object, std::string &error) {
    Reader reader{text, 0, {}};
    object.clear();
    auto failed = [&] {
        error = reader.error;
        object.clear();
        return false;
    };
    if (!reader.take('{')) {
        reader.fail("expected a JSON object");
        return failed();
    }
    if (!reader.take('}')) {
        do {
            std::string key;
            if (!reader.string(key)) return failed();
            if (!reader.take(':')) {
                reader.fail("expected ':' after \"" + key + "\"");
                return failed();
            }
            JsonValue value;
            if (!reader.value(value)) return failed();
            if (!object.emplace(key, value).second) {
                reader.fail("\"" + key + "\" given twice");
                return failed();
            }
        } while (reader.take(','));
        if (!reader.take('}')) {
            reader.fail("expected ',' or '}'");
            return failed();
        }
    }
    reader.skipSpace();
    if (reader.at != text.size()) {
        reader.fail("text after the object");
        return failed();
    }
    return true;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0.
size_t utf8SequenceAt(const std::string &text, size_t at) {
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto continuation = [&](size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    unsigned lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t sequence = c >= 0x80 ? utf8SequenceAt(text, i) : 0;
        if (sequence > 0) {
            out.append(text, i, sequence);
            i += sequence - 1;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {  // a byte that is no UTF-8 as Latin-1, so the output is always UTF-8
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
