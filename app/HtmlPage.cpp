#include "app/HtmlPage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include <zlib.h>

#include "app/OutputPaths.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/Stream.h"
#include "swf/SWFTools.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

// The file every copy of the player has; its presence marks a usable copy.
constexpr const char* kPlayerScript = "ruffle.js";
constexpr const char* kPlayerFolder = "ruffle";

// Characters that would end an attribute or a script string in the page.
std::string Escaped(const std::string& text) {
    std::string s;
    for (char c : text) {
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            case '\'': s += "&#39;"; break;
            default: s += c;
        }
    }
    return s;
}

// A file name as one path segment of a URL.
std::string UrlSegment(const std::string& name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            s += char(c);
        } else {
            s += '%';
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

bool HasPlayer(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / kPlayerScript, ec);
}

// The header bytes read for the stage size: more than any compressed start
// of a frame RECT (at most 17 bytes) needs.
constexpr size_t kHeaderBytes = 4096;
// A RECT is at most 5 + 4 × 31 bits.
constexpr size_t kMaxRectBytes = 17;

// Inflates the start of a zlib stream: up to `want` bytes, fewer when the
// stream is shorter. Raises EHtmlPageError on damaged data.
std::vector<uint8_t> InflateStart(const std::vector<uint8_t>& data, size_t want,
                                  const std::string& moviePath) {
    std::vector<uint8_t> out(want);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EHtmlPageError("cannot read " + moviePath);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_SYNC_FLUSH);
    out.resize(want - z.avail_out);
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        throw EHtmlPageError(moviePath + " is no readable SWF movie");
    return out;
}

// Hard-links (or copies) source to target through a private name, then
// renames it into place: a reader sees the old file or the new one.
void PlaceFile(const fs::path& source, const fs::path& target) {
    std::random_device device;
    const fs::path temp = target.parent_path() /
                          (".part-" + std::to_string(std::uniform_int_distribution<uint32_t>()(device)));
    std::error_code ec;
    fs::create_hard_link(source, temp, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw EHtmlPageError("cannot copy " + source.string() + " to " + target.string() + ": " +
                             ec.message());
    }
}

// Copies the player's files (no source maps) into a private folder and
// renames it into place, so that a reader never sees half a copy.
void CopyPlayer(const fs::path& source, const fs::path& target) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (HasPlayer(target)) return;
    std::random_device device;
    const fs::path temp = target.parent_path() /
                          (".ruffle-" + std::to_string(std::uniform_int_distribution<uint32_t>()(device)));
    std::error_code ec;
    fs::create_directory(temp, ec);
    if (ec) throw EHtmlPageError("cannot create " + temp.string() + ": " + ec.message());
    for (const fs::directory_entry& entry : fs::directory_iterator(source, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".map") continue;
        fs::copy_file(entry.path(), temp / entry.path().filename(), ec);
        if (ec) break;
    }
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        // Another process may have put its copy there first.
        if (!HasPlayer(target))
            throw EHtmlPageError("cannot copy the Ruffle player to " + target.string() + ": " +
                                 ec.message());
    }
}

}  // namespace

std::string HtmlPageFileName(const std::string& moviePath) {
    const fs::path p(moviePath);
    const fs::path page = p.has_extension() ? fs::path(p).replace_extension(".html")
                                            : fs::path(moviePath + ".html");
    return page.string();
}

std::string HtmlPageText(const std::string& movieFileName, int width, int height) {
    const std::string size = "width: " + std::to_string(width) + "px; height: " +
                             std::to_string(height) + "px;";
    return "<!DOCTYPE html>\n"
           "<html>\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>" + Escaped(movieFileName) + "</title>\n"
           "<style>html, body { margin: 0; padding: 0; } #stage { " + size +
           " font-size: 0; line-height: 0; }</style>\n"
           "<script src=\"" + kPlayerFolder + "/" + kPlayerScript + "\"></script>\n"
           "</head>\n"
           "<body>\n"
           "<div id=\"stage\"></div>\n"
           "<script>\n"
           "const player = window.RufflePlayer.newest().createPlayer();\n"
           "player.style.cssText = \"display: block; font-size: 0; line-height: 0; " + size + "\";\n"
           "document.getElementById(\"stage\").appendChild(player);\n"
           "player.ruffle().load({ url: \"" + Escaped(UrlSegment(movieFileName)) + "\",\n"
           "  autoplay: \"on\", splashScreen: false, unmuteOverlay: \"hidden\",\n"
           "  letterbox: \"off\", scale: \"noScale\", salign: \"TL\", menu: false });\n"
           "</script>\n"
           "</body>\n"
           "</html>\n";
}

std::string RufflePlayerSource() {
    if (const char* dir = std::getenv("QV_RUFFLE_DIR"); dir && *dir)
        return HasPlayer(dir) ? OutputDir(dir) : std::string();
    const std::string program = ProgramFolder();
    for (const std::string& candidate :
         {program + kPlayerFolder, program + "../share/quorvane/" + kPlayerFolder})
        if (HasPlayer(candidate)) return OutputDir(fs::weakly_canonical(candidate).string());
    return {};
}

void WriteHtmlPage(const std::string& moviePath, int width, int height,
                   const std::string& playerSource) {
    const fs::path movie(moviePath);
    const fs::path folder = movie.has_parent_path() ? movie.parent_path() : fs::path(".");
    const fs::path player = folder / kPlayerFolder;
    if (!HasPlayer(player)) {
        if (playerSource.empty() || !HasPlayer(playerSource))
            throw EHtmlPageError("the Ruffle player is not installed (set QV_RUFFLE_DIR)");
        CopyPlayer(playerSource, player);
    }
    const std::string page = HtmlPageFileName(moviePath);
    // Errors name the page, never the temporary file written beside it.
    try {
        TFileReplacement file(page);
        const std::string text = HtmlPageText(movie.filename().string(), width, height);
        try {
            file.Stream().WriteBuffer(text.data(), int64_t(text.size()));
        } catch (const EStreamError& e) {
            throw EWriteError("Cannot write file \"" + page + "\". " +
                                  (e.SystemError() ? std::strerror(e.SystemError()) : e.Message()),
                              e.SystemError());
        }
        file.Commit();
    } catch (const EStreamError& e) {
        throw EHtmlPageError(e.what());
    }
}

// SWF file header:
//   UI8[3] signature  "FWS" plain, "CWS" everything after byte 8 zlib-compressed
//   UI8    version
//   UI32   file length (uncompressed)
//   RECT   frame size in twips: UB[5] Nbits, SB[Nbits] Xmin, Xmax, Ymin, Ymax
TStageSize MovieStageSize(const std::string& moviePath) {
    std::vector<uint8_t> head(kHeaderBytes);
    {
        std::ifstream in(moviePath, std::ios::binary);
        if (!in) throw EHtmlPageError("cannot open " + moviePath);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
    }
    try {
        TBytesStream stream(head.data(), int64_t(head.size()));
        TBitsEngine header(stream, "SWF header");
        const std::string signature = {char(header.ReadByte()), char(header.ReadByte()),
                                       char(header.ReadByte())};
        header.ReadByte();
        header.ReadDWord();
        std::vector<uint8_t> rect;
        if (signature == "FWS") {
            rect = header.ReadBytes(size_t(header.ClampToRemaining(kMaxRectBytes)));
        } else if (signature == "CWS") {
            rect = InflateStart(header.ReadBytes(size_t(header.Remaining())), kMaxRectBytes,
                                moviePath);
        } else {
            throw EHtmlPageError(moviePath + " is no SWF movie");
        }
        TBytesStream rectStream(rect.data(), int64_t(rect.size()));
        const TSWFRectRec frame = TBitsEngine(rectStream, "SWF frame size").ReadRect();
        const int64_t width = (int64_t(frame.XMax) - frame.XMin) / 20;
        const int64_t height = (int64_t(frame.YMax) - frame.YMin) / 20;
        if (width <= 0 || height <= 0) throw EHtmlPageError(moviePath + " has an empty stage");
        return {int(width), int(height)};
    } catch (const EReadError&) {
        throw EHtmlPageError(moviePath + " is no SWF movie");
    }
}

std::string WritePreviewFolder(const std::string& moviePath, const std::string& folder,
                               const std::string& playerSource) {
    const TStageSize size = MovieStageSize(moviePath);
    const fs::path movie = fs::path(folder) / fs::path(moviePath).filename();
    PlaceFile(moviePath, movie);
    WriteHtmlPage(movie.string(), size.Width, size.Height, playerSource);
    return fs::path(HtmlPageFileName(movie.string())).filename().string();
}

}  // namespace qv
