// The parts of a TCP connection that are the same on every system.
#include "platform/tcp_connection.h"

std::unique_ptr<TcpConnection> TcpConnection::connect(const std::string &host, int port,
                                                      std::chrono::milliseconds timeout, std::string &error) {
    std::vector<Candidate> candidates;
    if (!resolve(host, port, candidates, error)) return nullptr;
    const std::string wanted = host + ":" + std::to_string(port);
    std::string tried;
    for (const Candidate &candidate : candidates) {
        std::string reason;
        std::unique_ptr<TcpConnection> connection = connectTo(candidate, timeout, reason);
        if (connection) return connection;
        const std::string where = candidateText(candidate);
        tried += (tried.empty() ? "" : "; ") + (where == wanted ? reason : where + ": " + reason);
    }
    error = "cannot connect to " + wanted + " (" + (tried.empty() ? "no address" : tried) + ")";
    return nullptr;
}
