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

}  // namespace qv
