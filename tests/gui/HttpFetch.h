// A raw HTTP exchange with a server running on this thread's event loop: the
// client talks from a thread of its own while the loop runs here.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace qv::test {

// Sends request as it is to 127.0.0.1:port and returns everything the server
// sent back until it closed the connection ("" when none could be made).
std::string HttpExchange(quint16 port, const std::string& request);

// A GET or HEAD of target with the Host header a browser sends.
std::string HttpRequest(quint16 port, const std::string& method, const std::string& target);

// Parts of a response: the status line, a header's value, the body.
std::string StatusLine(const std::string& response);
std::string Header(const std::string& response, const std::string& name);
std::string Body(const std::string& response);

}  // namespace qv::test
