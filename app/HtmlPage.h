// The web page written beside a movie: it plays NAME.swf with the Ruffle web
// player, loaded from a "ruffle/" folder beside the page.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

class EHtmlPageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// NAME.html for NAME.swf (the last extension replaced; appended when none).
std::string HtmlPageFileName(const std::string& moviePath);

// The page's text for a movie file name (no folder) shown at width × height
// pixels. The movie loops or stops as it was written to.
std::string HtmlPageText(const std::string& movieFileName, int width, int height);

// The folder holding the player's files (with a trailing "/"), empty when
// none is found: $QV_RUFFLE_DIR, else "ruffle/" beside the program (a build
// tree), else "../share/quorvane/ruffle/" from the program (an install).
std::string RufflePlayerSource();

// Writes the page beside the movie and copies the player's files from
// playerSource into "ruffle/" beside it when that folder is missing. Safe
// from several threads and processes at once. Raises EHtmlPageError.
void WriteHtmlPage(const std::string& moviePath, int width, int height,
                   const std::string& playerSource);

// A movie's stage in whole pixels, from its file header.
struct TStageSize {
    int Width = 0;
    int Height = 0;
};

// Reads the stage size of an SWF file (plain "FWS" or zlib "CWS"). Raises
// EHtmlPageError when the file cannot be read or is no such movie.
TStageSize MovieStageSize(const std::string& moviePath);

// Puts a movie with its page and the player's files into folder (which
// exists): the movie hard-linked (copied where that fails) under its own
// name, replacing an older one, then NAME.html and "ruffle/" as
// WriteHtmlPage writes them. Returns the page's file name (no folder).
// Raises EHtmlPageError.
std::string WritePreviewFolder(const std::string& moviePath, const std::string& folder,
                               const std::string& playerSource);

}  // namespace qv
