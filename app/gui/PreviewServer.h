// A small HTTP server that lets the desktop's browser play a movie page: the
// browser does not start the Ruffle player's WebAssembly on file:// pages.
//
// It listens on 127.0.0.1 only, on a port the system picks, and answers GET
// and HEAD for the regular files of one folder, under a random token as the
// first path segment: http://127.0.0.1:PORT/TOKEN/NAME. Anything else, a path
// leaving the folder (a "..", an encoded separator, a symbolic link pointing
// out) or a hidden name gets 404. One request per connection.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace qv {

// The file a request target names below root, or an empty string when the
// target does not start with "/TOKEN/" or leaves the folder. The query part
// is ignored.
QString PreviewFilePath(const QString& root, const QString& token, const QByteArray& target);

// The Content-Type sent for a file, by its extension.
QByteArray PreviewContentType(const QString& fileName);

class TPreviewServer : public QObject {
    Q_OBJECT
public:
    explicit TPreviewServer(const QString& root, QObject* parent = nullptr);
    ~TPreviewServer() override;

    // Starts listening; false when no port could be had.
    bool Listen();
    quint16 Port() const;
    QString Token() const { return FToken; }
    // The address of a file of the folder (a path relative to it).
    QUrl Url(const QString& relativePath) const;

private:
    void Accept();
    void Read(QTcpSocket* socket);
    QByteArray Response(const QByteArray& head) const;

    QString FRoot;
    QString FToken;
    QTcpServer* FServer;
};

}  // namespace qv
