/*
 * Looks up request headers ignoring case; the first match wins, and hasHeader() tells an empty
 * header from an absent one.
 */
#include "web/http_exchange.h"

#include "web/http_text.h"

std::string HttpRequest::header(const std::string &name) const {
    for (const auto &header : headers)
        if (sameWordIgnoringCase(header.first, name)) return header.second;
    return {};
}

bool HttpRequest::hasHeader(const std::string &name) const {
    for (const auto &header : headers)
        if (sameWordIgnoringCase(header.first, name)) return true;
    return false;
}
