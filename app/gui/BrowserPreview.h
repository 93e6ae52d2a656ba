// The window's browser preview: a private temporary folder holding a movie,
// its page and the Ruffle player's files, served to the desktop's browser by
// a TPreviewServer for as long as the object lives.
#pragma once

#include <QUrl>

#include <memory>
#include <string>

class QTemporaryDir;

namespace qv {

class TPreviewServer;

class TBrowserPreview {
public:
    // playerSource: the folder of the player's files (RufflePlayerSource()).
    explicit TBrowserPreview(std::string playerSource);
    ~TBrowserPreview();
    TBrowserPreview(const TBrowserPreview&) = delete;
    TBrowserPreview& operator=(const TBrowserPreview&) = delete;

    // Puts the movie and its page into the folder (made and served on the
    // first call) and returns the page's address. Raises EHtmlPageError.
    QUrl Prepare(const std::string& moviePath);
    // The private folder; empty before the first Prepare.
    QString Folder() const;

private:
    std::string FPlayerSource;
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TPreviewServer> FServer;
};

}  // namespace qv
