/*
 * Serves movie previews from one private temporary folder through one local preview server. Both
 * are made on the first Prepare and kept for the object's life. Each Prepare writes the movie, its
 * page and the player's files into that folder, then turns the page's name into the server's
 * address.
 */
#include "app/gui/BrowserPreview.h"

#include <QTemporaryDir>

#include "app/HtmlPage.h"
#include "app/gui/PreviewServer.h"

namespace qv {

TBrowserPreview::TBrowserPreview(std::string playerSource) : FPlayerSource(std::move(playerSource)) {}

TBrowserPreview::~TBrowserPreview() = default;

QUrl TBrowserPreview::Prepare(const std::string& moviePath) {
    // Without a player folder no page can play, so the call fails before any folder or server is
    // made.
    if (FPlayerSource.empty())
        throw EHtmlPageError("the Ruffle player is not installed (set QV_RUFFLE_DIR)");
    // The folder and server are stored only after both have succeeded, so a failed start leaves
    // nothing half-made and the next call tries again from scratch.
    if (!FServer) {
        // QTemporaryDir makes the folder readable by its owner only.
        auto folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid())
            throw EHtmlPageError("cannot make a preview folder: " + folder->errorString().toStdString());
        auto server = std::make_unique<TPreviewServer>(folder->path());
        if (!server->Listen()) throw EHtmlPageError("cannot start the preview server on 127.0.0.1");
        FFolder = std::move(folder);
        FServer = std::move(server);
    }
    const std::string page = WritePreviewFolder(moviePath, FFolder->path().toStdString(), FPlayerSource);
    return FServer->Url(QString::fromStdString(page));
}

QString TBrowserPreview::Folder() const { return FFolder ? FFolder->path() : QString(); }

}  // namespace qv
