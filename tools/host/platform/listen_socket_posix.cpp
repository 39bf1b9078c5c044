/*
 * Lets the acceptor bind a port whose earlier connections still linger in TIME_WAIT; error texts
 * pass unchanged.
 */
#include "platform/listen_socket.h"

void claimListenPort(boost::asio::ip::tcp::acceptor &acceptor, boost::system::error_code &error) {
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
}

std::string socketErrorText(const boost::system::error_code &error) { return error.message(); }
