/*
 * Runs a raw HTTP exchange against a server served by this thread's Qt event loop. Exchange does
 * the blocking socket work on a worker thread started by std::async, while HttpExchange keeps
 * pumping this thread's events so the server can answer. HttpRequest builds a request that asks
 * the server to close the connection. StatusLine, Header and Body then split the returned text at
 * the first line break and at the blank line.
 */
#include "tests/gui/HttpFetch.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

namespace {

// Returns "" when the socket cannot be made or the connect fails; a failed send just stops
// sending, and reading goes on until recv returns 0 (peer closed) or an error.
std::string Exchange(quint16 port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        for (size_t sent = 0; sent < request.size();) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, size_t(n));
    }
    ::close(fd);
    return response;
}

}  // namespace

std::string HttpExchange(quint16 port, const std::string& request) {
    auto result = std::async(std::launch::async, Exchange, port, request);
    // Waiting with get() alone would block the loop the server runs on and never return, so the
    // loop is pumped between 1 ms checks.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

std::string HttpRequest(quint16 port, const std::string& method, const std::string& target) {
    // "Connection: close" makes the server end the connection, which is what ends Exchange's read
    // loop.
    return HttpExchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(port) + "\r\nConnection: close\r\n\r\n");
}

std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

std::string Header(const std::string& response, const std::string& name) {
    const std::string head = response.substr(0, response.find("\r\n\r\n"));
    // Starts at the first CRLF, so the status line is never taken for a header.
    for (size_t at = head.find("\r\n"); at != std::string::npos;) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const size_t colon = line.find(':');
        // Requiring the colon at name.size() matches the whole name case-insensitively:
        // "content-length" finds "Content-Length: 5" but not "Content-Length-X: 5"; leading spaces
        // of the value are dropped.
        if (colon == name.size() && ::strncasecmp(line.c_str(), name.c_str(), colon) == 0)
            return line.substr(line.find_first_not_of(' ', colon + 1));
        at = next;
    }
    return {};
}

std::string Body(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    // Without a blank line there is no body, so the result is "".
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace qv::test
