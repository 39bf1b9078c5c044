/*
 * Sets SO_EXCLUSIVEADDRUSE on the acceptor's native socket, which must be open and not yet bound.
 */
#include <winsock2.h>

#include "platform/listen_socket.h"

void claimListenPort(boost::asio::ip::tcp::acceptor &acceptor, boost::system::error_code &error) {
    BOOL exclusive = TRUE;
    // error is written only on failure, so the caller passes it in cleared.
    if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char *>(&exclusive), sizeof exclusive) != 0)
        error = boost::system::error_code(::WSAGetLastError(), boost::asio::error::get_system_category());
}
