/*
 * Serves the files of one folder over HTTP on the loopback address, so that a browser can load a
 * movie page. Accept takes each connection and arms an idle timer on it. Read collects bytes in a
 * per-socket "head" property until a blank line ends the request head. Response then checks the
 * request line, the method and the Host header, maps the target to a file with PreviewFilePath and
 * builds the whole answer in memory. After one answer the socket is marked "answered", later input
 * is thrown away, and the connection closes once the answer is written.
 */
#include "app/gui/PreviewServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVariant>

#include <cctype>

namespace qv {

namespace {

// A request head longer than this is refused.
constexpr qsizetype kMaxHeadBytes = 8192;
// A connection that sends no whole request in this time is dropped; one that
// has its answer gets this long again to take it.
constexpr int kIdleMilliseconds = 30000;
// Random bytes in the token (hex in the URL).
constexpr int kTokenBytes = 16;

// Each byte comes from the system random generator, so 16 bytes become 32 hex characters, the
// first path segment that Url builds and PreviewFilePath demands.
QString MakeToken() {
    QByteArray bytes(kTokenBytes, '\0');
    for (char& b : bytes) b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

// Every '%' starts a two-digit hex escape.
bool WellEncoded(const QByteArray& segment) {
    // Example: "a%2Fb" passes here and is refused later because its decoded name holds a slash,
    // while "a%2" and "%zz" fail here, so fromPercentEncoding never sees a broken escape.
    for (qsizetype i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') continue;
        if (i + 2 >= segment.size() ||
            !std::isxdigit(uchar(segment[i + 1])) || !std::isxdigit(uchar(segment[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

// Builds a complete close-delimited answer whose body is the status text plus a newline, so "404
// Not Found" gives Content-Length 14. extra must already end in CRLF.
QByteArray StatusResponse(const QByteArray& status, const QByteArray& extra = {}) {
    const QByteArray body = status + "\n";
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

// The value of a header line of the head, empty when absent.
QByteArray HeaderValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == name)
            return lines[i].mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

QString PreviewFilePath(const QString& root, const QString& token, const QByteArray& target) {
    if (token.isEmpty()) return {};
    QByteArray path = target;
    if (const qsizetype query = path.indexOf('?'); query >= 0) path.truncate(query);
    const QByteArray prefix = "/" + token.toLatin1() + "/";
    if (!path.startsWith(prefix)) return {};
    QString file = root;
    // An empty segment, as in "/TOKEN/" alone or "a//b", decodes to an empty name and is refused
    // below.
    for (const QByteArray& segment : path.mid(prefix.size()).split('/')) {
        if (!WellEncoded(segment)) return {};
        const QByteArray name = QByteArray::fromPercentEncoding(segment);
        // "." and ".." and hidden files start with a dot; a decoded
        // separator or NUL would name another path than the one asked for.
        if (name.isEmpty() || name.startsWith('.') || name.contains('/') || name.contains('\\') ||
            name.contains('\0'))
            return {};
        const QString text = QString::fromUtf8(name);
        // Bytes that are not valid UTF-8 would change on the round trip into a QString, so such a
        // name is refused rather than mapped onto a different file.
        if (text.toUtf8() != name) return {};
        file += QLatin1Char('/') + text;
    }
    // The file itself, wherever links lead, must lie inside the folder.
    const QFileInfo info(file);
    // canonicalFilePath resolves links and is empty for a path that does not exist. The added '/'
    // keeps both the root itself and a sibling such as root + "2" out.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (!info.isFile() || canonicalRoot.isEmpty() ||
        !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    return canonical;
}

QByteArray PreviewContentType(const QString& fileName) {
    static const struct {
        const char* Extension;
        const char* Type;
    } types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".swf", "application/x-shockwave-flash"},
    };
    // The first suffix that matches wins, ignoring case, so "Movie.HTML" is sent as HTML. Any
    // other file is sent as octet-stream.
    for (const auto& t : types)
        if (fileName.endsWith(QLatin1String(t.Extension), Qt::CaseInsensitive)) return t.Type;
    return "application/octet-stream";
}

TPreviewServer::TPreviewServer(const QString& root, QObject* parent)
    : QObject(parent), FRoot(root), FToken(MakeToken()), FServer(new QTcpServer(this)) {
    connect(FServer, &QTcpServer::newConnection, this, &TPreviewServer::Accept);
}

TPreviewServer::~TPreviewServer() = default;

bool TPreviewServer::Listen() {
    // Port 0 lets the system choose a free port. A second call while already listening keeps the
    // current port.
    return FServer->isListening() || FServer->listen(QHostAddress::LocalHost, 0);
}

quint16 TPreviewServer::Port() const { return FServer->serverPort(); }

QUrl TPreviewServer::Url(const QString& relativePath) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(Port());
    url.setPath(QLatin1Char('/') + FToken + QLatin1Char('/') + relativePath, QUrl::DecodedMode);
    return url;
}

void TPreviewServer::Accept() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        auto* idle = new QTimer(socket);
        idle->setObjectName(QStringLiteral("idle"));
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        idle->start(kIdleMilliseconds);
    }
}

void TPreviewServer::Read(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // Bytes are kept between readyRead calls, so a head split over several packets is joined
    // before it is parsed.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    QByteArray answer;
    if (end >= 0) {
        answer = Response(head.left(end));
    } else if (head.size() > kMaxHeadBytes) {
        answer = StatusResponse("431 Request Header Fields Too Large");
    } else {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    socket->setProperty("head", QVariant());
    // Restarting the idle timer gives the client another 30 seconds to take the answer before
    // abort drops it.
    if (auto* idle = socket->findChild<QTimer*>(QStringLiteral("idle"))) idle->start(kIdleMilliseconds);
    socket->write(answer);
    socket->disconnectFromHost();
}

// Request head: "METHOD TARGET HTTP/1.x" CRLF, then header lines.
QByteArray TPreviewServer::Response(const QByteArray& head) const {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines[0].trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1."))
        return StatusResponse("400 Bad Request");
    const QByteArray& method = request[0];
    if (method != "GET" && method != "HEAD")
        return StatusResponse("405 Method Not Allowed", "Allow: GET, HEAD\r\n");
    // A page elsewhere that renames its own host to this address still
    // sends its own name as Host.
    if (HeaderValue(lines, "host") != "127.0.0.1:" + QByteArray::number(Port()))
        return StatusResponse("404 Not Found");
    const QString path = PreviewFilePath(FRoot, FToken, request[1]);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return StatusResponse("404 Not Found");
    const QByteArray body = file.readAll();
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: " + PreviewContentType(path) +
                        "\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                        "Connection: close\r\n\r\n";
    // HEAD gets the same headers, Content-Length included, but no body.
    if (method == "GET") answer += body;
    return answer;
}

}  // namespace qv
