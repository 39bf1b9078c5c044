// How the panel's listening socket claims its port on each platform: on
// POSIX it may take a port that old connections still linger on (a restart
// right after Ctrl-C works); on Windows no other program may bind the same
// port beside it.
#pragma once

#include <boost/asio/ip/tcp.hpp>

void claimListenPort(boost::asio::ip::tcp::acceptor &acceptor, boost::system::error_code &error);
