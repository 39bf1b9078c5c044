/*
 * Sets SO_EXCLUSIVEADDRUSE on the acceptor, which on Windows keeps other sockets from binding the
 * same port.
 */
#include "listen_socket.h"

#include <winsock2.h>

void claimListenPort(boost::asio::ip::tcp::acceptor &acceptor, boost::system::error_code &error) {
    using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive_address_use(true), error);
}
