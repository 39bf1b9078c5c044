// How the panel's listening socket claims its port on each platform: on
// POSIX it may take a port that old connections still linger on (a restart
// right after Ctrl-C works); on Windows no other program may bind the same
// port beside it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

void claimListenPort(boost::asio::ip::tcp::acceptor &acceptor, boost::system::error_code &error);

// What the system says of a socket error. Windows may have no text for a
// socket error (wine has none): the common ones of a listening socket are
// then named here.
std::string socketErrorText(const boost::system::error_code &error);
