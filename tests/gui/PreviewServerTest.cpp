// The local HTTP server of the browser preview: which requests reach which
// file of its folder, and what it answers.
#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>
#include <fstream>

#include "app/gui/PreviewServer.h"
#include "tests/gui/HttpFetch.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// The 32 lowercase hex characters match the length and alphabet that the server test below checks
// for a real token. The cases spell it out in full, so the cases with one character changed, a
// missing half or one extra character sit visibly beside the right one.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Binary mode writes the bytes unchanged. The Content-Length values checked later depend on that:
// 6 for "<html>" and 9 for "// player".
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// root/: a page, a player folder, a hidden file, a link to a file outside
// and one to a file inside; outside/: a secret beside root.
struct TServedFolder {
    // The root is scratch/root, and the secrets sit beside it in scratch and in scratch/outside.
    // So "../root-secret.txt" from the root names a real file, and a refused case shows the path
    // rule at work rather than a missing file. In create_symlink the first argument is the target:
    // out.swf points out of the root, and in.html points at "my anim.html" inside it.
    explicit TServedFolder(const TScratchDir& scratch) : Root(scratch.Dir() / "root") {
        fs::create_directories(Root / "ruffle");
        fs::create_directories(scratch.Dir() / "outside");
        WriteText(Root / "my anim.html", "<html>");
        WriteText(Root / "ruffle" / "ruffle.js", "// player");
        WriteText(Root / ".part-1", "half");
        WriteText(scratch.Dir() / "outside" / "secret.txt", "secret");
        WriteText(scratch.Dir() / "root-secret.txt", "secret");
        fs::create_symlink(scratch.Dir() / "outside" / "secret.txt", Root / "out.swf");
        fs::create_symlink(Root / "my anim.html", Root / "in.html");
    }
    // This is the root as written, not resolved; it is what PreviewFilePath and TPreviewServer are
    // given.
    std::string RootText() const { return Root.string(); }
    fs::path Root;
};

}  // namespace

// PreviewFilePath(root, token, target) answers with the file's full path or an empty string. A
// request must start with "/", then exactly the token, then "/" and a path inside the root.
TEST(PreviewServerTest, RequestTargetsReachOnlyFilesOfTheFolderBelowTheToken) {
    TScratchDir scratch("preview-server");
    const TServedFolder folder(scratch);
    const QString root = QString::fromStdString(folder.RootText());
    // Served paths are expected in canonical form, with links resolved. That is why the in.html
    // case expects "my anim.html", the link's target, rather than the link's own name.
    const QString canonicalRoot = QString::fromStdString(fs::canonical(folder.Root).string());
    const struct {
        const char* Target;
        const char* File;  // below the root; "" = refused
    } cases[] = {
        {"/0123456789abcdef0123456789abcdef/my%20anim.html", "my anim.html"},
        {"/0123456789abcdef0123456789abcdef/ruffle/ruffle.js", "ruffle/ruffle.js"},
        {"/0123456789abcdef0123456789abcdef/ruffle/ruffle.js?v=2", "ruffle/ruffle.js"},
        {"/0123456789abcdef0123456789abcdef/%72uffle/ruffle.js", "ruffle/ruffle.js"},
        {"/0123456789abcdef0123456789abcdef/in.html", "my anim.html"},
        // Wrong, missing or partial token.
        {"/0123456789abcdef0123456789abcdee/my%20anim.html", ""},
        {"/my%20anim.html", ""},
        {"/0123456789abcdef/my%20anim.html", ""},
        {"/0123456789abcdef0123456789abcdef0/my%20anim.html", ""},
        {"0123456789abcdef0123456789abcdef/my%20anim.html", ""},
        // Leaving the folder, plainly or encoded.
        {"/0123456789abcdef0123456789abcdef/../root-secret.txt", ""},
        {"/0123456789abcdef0123456789abcdef/%2e%2e/root-secret.txt", ""},
        {"/0123456789abcdef0123456789abcdef/ruffle/../../root-secret.txt", ""},
        {"/0123456789abcdef0123456789abcdef/..%2froot-secret.txt", ""},
        {"/0123456789abcdef0123456789abcdef/..%2Froot-secret.txt", ""},
        {"/0123456789abcdef0123456789abcdef/..%5croot-secret.txt", ""},
        {"/0123456789abcdef0123456789abcdef/ruffle%2fruffle.js", ""},
        {"/0123456789abcdef0123456789abcdef/my%20anim.html%00.js", ""},
        {"/0123456789abcdef0123456789abcdef/./my%20anim.html", ""},
        {"/0123456789abcdef0123456789abcdef//my%20anim.html", ""},
        // A link pointing out, a hidden file, a folder, the folder itself.
        {"/0123456789abcdef0123456789abcdef/out.swf", ""},
        {"/0123456789abcdef0123456789abcdef/.part-1", ""},
        {"/0123456789abcdef0123456789abcdef/ruffle", ""},
        {"/0123456789abcdef0123456789abcdef/", ""},
        // Missing files and bad escapes.
        {"/0123456789abcdef0123456789abcdef/none.html", ""},
        {"/0123456789abcdef0123456789abcdef/my%2", ""},
        {"/0123456789abcdef0123456789abcdef/my%zzanim.html", ""},
        {"/0123456789abcdef0123456789abcdef/%ff.html", ""},
    };
    for (const auto& c : cases) {
        // A refused case expects an empty string. A served case expects the canonical root, "/"
        // and the relative file; for example "ruffle/ruffle.js" gives canonicalRoot +
        // "/ruffle/ruffle.js". Together the cases show that the query string is dropped and that
        // an escaped letter inside a segment is decoded. They also show that an escaped slash,
        // backslash or NUL, a "." or empty segment, and a broken escape are all refused.
        const QString expected = *c.File ? canonicalRoot + "/" + c.File : QString();
        // The target is streamed on failure, so a failing case names itself.
        EXPECT_EQ(PreviewFilePath(root, kToken, c.Target).toStdString(), expected.toStdString())
            << c.Target;
    }
    // Without a token nothing is served.
    EXPECT_TRUE(PreviewFilePath(root, "", "//my%20anim.html").isEmpty());
}

// The type is picked by the last extension, ignoring case ("A.HTML" is HTML, "a.html.txt" is not).
// Unknown extensions, including .json and no extension at all, fall back to
// application/octet-stream.
TEST(PreviewServerTest, ContentTypesFollowTheExtension) {
    const struct {
        const char* Name;
        const char* Type;
    } cases[] = {
        {"a.html", "text/html; charset=utf-8"},
        {"A.HTML", "text/html; charset=utf-8"},
        {"ruffle.js", "text/javascript; charset=utf-8"},
        {"core.wasm", "application/wasm"},
        {"movie.swf", "application/x-shockwave-flash"},
        {"LICENSE_MIT", "application/octet-stream"},
        {"package.json", "application/octet-stream"},
        {"a.html.txt", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewContentType(c.Name), QByteArray(c.Type)) << c.Name;
}

// Port() is nonzero only once Listen has bound a port. The token is 32 lowercase hex characters. A
// second server over the same folder gets a different token, so the token does not come from the
// folder.
TEST(PreviewServerTest, ServesTheFolderOnTheLoopbackAddressUnderARandomToken) {
    TScratchDir scratch("preview-server");
    const TServedFolder folder(scratch);
    TPreviewServer server(QString::fromStdString(folder.RootText()));
    ASSERT_TRUE(server.Listen());
    ASSERT_NE(server.Port(), 0);
    const std::string token = server.Token().toStdString();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_NE(TPreviewServer(QString::fromStdString(folder.RootText())).Token().toStdString(), token);

    const QUrl url = server.Url("my anim.html");
    EXPECT_EQ(url.toEncoded().toStdString(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/" +
                                                token + "/my%20anim.html");

    const quint16 port = server.Port();
    // The headers checked are Content-Type from PreviewContentType, Content-Length of "<html>" (6
    // bytes) and nosniff, so the browser keeps to the declared type.
    const std::string page = HttpRequest(port, "GET", "/" + token + "/my%20anim.html");
    EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
    EXPECT_EQ(Header(page, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(Header(page, "Content-Length"), "6");
    EXPECT_EQ(Header(page, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(Body(page), "<html>");

    // HEAD gets the same status and headers as GET, with the full length of "// player" (9), but
    // no body.
    const std::string script = HttpRequest(port, "HEAD", "/" + token + "/ruffle/ruffle.js");
    EXPECT_EQ(StatusLine(script), "HTTP/1.1 200 OK");
    EXPECT_EQ(Header(script, "Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(Header(script, "Content-Length"), "9");
    EXPECT_EQ(Body(script), "");

    // Each request is sent raw, so host, method and version can be wrong. A wrong token, a
    // traversal, an outward link, a missing file, a foreign Host and an absent Host all get the
    // same 404, and nothing tells them apart. POST and PUT get 405; a request line without an HTTP
    // version gets 400. A head of 9000 bytes without an ending gets 431.
    const struct {
        const char* Name;
        std::string Request;
        const char* Status;
    } refused[] = {
        {"wrong token", "GET /0123456789abcdef0123456789abcdef/my%20anim.html HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(port) + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"traversal", "GET /" + token + "/../root-secret.txt HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"link out", "GET /" + token + "/out.swf HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"missing", "GET /" + token + "/none.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"other host", "GET /" + token + "/my%20anim.html HTTP/1.1\r\nHost: evil.example:" +
                           std::to_string(port) + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"no host", "GET /" + token + "/my%20anim.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"post", "POST /" + token + "/my%20anim.html HTTP/1.1\r\nHost: 127.0.0.1:" +
                     std::to_string(port) + "\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"put", "PUT /" + token + "/x.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"not http", "GET /" + token + "/my%20anim.html\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"huge head", "GET /" + std::string(9000, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    // Whatever the status, no refused answer may carry the bytes of the secret or of the page.
    for (const auto& c : refused) {
        const std::string answer = HttpExchange(port, c.Request);
        EXPECT_EQ(StatusLine(answer), c.Status) << c.Name;
        EXPECT_EQ(Body(answer).find("secret"), std::string::npos) << c.Name;
        EXPECT_EQ(Body(answer).find("<html>"), std::string::npos) << c.Name;
    }
    // refused[6] is the "post" case, and the index depends on the order of the array; its 405 must
    // name the allowed methods.
    EXPECT_EQ(Header(HttpExchange(port, refused[6].Request), "Allow"), "GET, HEAD");
    // The refused PUT must not have created a file in the folder.
    EXPECT_FALSE(fs::exists(folder.Root / "x.html"));
}
