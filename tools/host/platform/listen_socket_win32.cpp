/*
 * Claims the listening port for this process alone and words socket errors, with its own text for
 * common bind failures the system leaves unnamed.
 */
#include <winsock2.h>

#include "platform/listen_socket.h"

void claimListenPort(boost::asio::ip::tcp::acceptor &acceptor, boost::system::error_code &error) {
    BOOL exclusive = TRUE;
    // Has to be set before the bind. On success error is left as it was, so the caller must pass
    // it in cleared.
    if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char *>(&exclusive), sizeof exclusive) != 0)
        error = boost::system::error_code(::WSAGetLastError(), boost::asio::error::get_system_category());
}

std::string socketErrorText(const boost::system::error_code &error) {
    const std::string text = error.message();
    // Searching back from position 0 tests only the start of the text, so a message the system did
    // word is passed on.
    if (error.category() != boost::asio::error::get_system_category() || text.rfind("Unknown error", 0) != 0)
        return text;
    struct Named {
        int code;
        const char *text;
    };
    static const Named NAMED[] = {{WSAEADDRINUSE, "Address already in use"},
                                  {WSAEACCES, "Permission denied"},
                                  {WSAEADDRNOTAVAIL, "Cannot assign requested address"}};
    for (const Named &named : NAMED)
        if (error.value() == named.code)
            return std::string(named.text) + " (Windows socket error " + std::to_string(named.code) + ")";
    return text;
}
