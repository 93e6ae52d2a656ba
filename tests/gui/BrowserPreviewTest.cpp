// The window's "在浏览器中预览": the movie a run wrote last, with its page and
// the player, served from a private folder to the desktop's browser.
#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/GifConverter.h"
#include "app/HtmlPage.h"
#include "app/OutputPaths.h"
#include "app/gui/BrowserPreview.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/HttpFetch.h"
#include "tests/support/EnvSetting.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GifBuilder.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Reads the whole file as raw bytes, so the served movie can be compared with the file byte for
// byte.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A one-frame movie of w × h pixels in place of what the fake converter wrote.
void WriteMovie(const fs::path& dir, const std::string& movie, int w, int h) {
    // Two colours and one frame filled with index 1. A real movie is needed because the page
    // written for it takes its width and height from the movie.
    TGifPlan plan;
    plan.Width = uint16_t(w);
    plan.Height = uint16_t(h);
    plan.GlobalMap = {RGBColor(10, 20, 30), RGBColor(40, 50, 60)};
    plan.Frames = {SolidFrame(0, 0, uint16_t(w), uint16_t(h), 1)};
    // The GIF is written in the test folder and then converted with default options onto the movie
    // path, overwriting the file there.
    const std::string gif = (dir / "movie-source.gif").string();
    WriteGif(gif, plan);
    ASSERT_TRUE(TGifConverter(TGifConverterOptions()).Convert(gif, movie));
}

}  // namespace

// The player folder holds a one-line stub script, and the environment setting points the preview
// at it. Before any run the action is disabled, and triggering it opens nothing.
TEST_F(TGuiTest, BrowserPreviewServesTheLastMovieWrittenWithItsPage) {
    const std::string player = MakeFolder("player");
    std::ofstream(Dir / "player" / "ruffle.js") << "// player";
    TEnvSetting ruffle("QV_RUFFLE_DIR", player);
    MakeFile("gifs/a.gif");
    MakeFile("gifs/b.gif");
    MakeFile("gifs/bad.gif");
    const std::string out = MakeFolder("out");
    WriteSettings({{"OutputFolder", QString::fromStdString(out)}});
    auto form = MakeForm();
    EXPECT_EQ(form->BrowserPreview1->text(), "在浏览器中预览");
    EXPECT_FALSE(form->BrowserPreview1->isEnabled());
    form->BrowserPreview1->trigger();
    EXPECT_TRUE(Dialogs->OpenedUrls.isEmpty());

    // The last file does not convert: the last movie written is b's.
    form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
    form->btnAddAll->click();
    form->btnStart->click();
    // The fake converter returns false for any name containing "bad", so b is the last file to
    // produce output.
    const std::string movie = OutputDir(out) + "b.swf";
    EXPECT_EQ(form->LastMovie().toStdString(), movie);
    ASSERT_TRUE(form->BrowserPreview1->isEnabled());
    // The fake converter wrote plain text, so a real 12 x 7 movie replaces it before the preview
    // reads it.
    WriteMovie(Dir, movie, 12, 7);
    form->BrowserPreview1->trigger();
    // If an error was shown, its text is printed with the failure.
    ASSERT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors[0].Text.toStdString();
    ASSERT_EQ(Dialogs->OpenedUrls.size(), 1);
    const QUrl url = Dialogs->OpenedUrls[0];
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1");
    const QStringList parts = url.path().split('/');
    // A path such as "/token/b.html" splits into an empty first part, the token and the page name,
    // which gives three parts.
    ASSERT_EQ(parts.size(), 3) << url.path().toStdString();
    EXPECT_EQ(parts[1].size(), 32);
    EXPECT_EQ(parts[2], "b.html");

    // The browser gets the page, the movie and the player from the server.
    const quint16 port = quint16(url.port());
    // The token folder is the prefix of every file the server hands out.
    const std::string base = "/" + parts[1].toStdString() + "/";
    const std::string page = HttpRequest(port, "GET", base + "b.html");
    EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
    // The page reports the 12 x 7 size read from the movie.
    EXPECT_EQ(Body(page), HtmlPageText("b.swf", 12, 7));
    EXPECT_EQ(Body(HttpRequest(port, "GET", base + "b.swf")), ReadBytes(movie));
    // The player is served under ruffle/ beside the page, even though on disk it lies in a
    // separate folder.
    EXPECT_EQ(Body(HttpRequest(port, "GET", base + "ruffle/ruffle.js")), "// player");
    // Nothing is written beside the movie.
    EXPECT_FALSE(fs::exists(Dir / "out" / "b.html"));
    EXPECT_FALSE(fs::exists(Dir / "out" / "ruffle"));

    // Again: the same server, the movie as it is now.
    WriteMovie(Dir, movie, 20, 3);
    form->BrowserPreview1->trigger();
    ASSERT_EQ(Dialogs->OpenedUrls.size(), 2);
    // The same URL means the same server and the same token are used again.
    EXPECT_EQ(Dialogs->OpenedUrls[1], url);
    // The page now gives 20 x 3, so it is built from the movie each time the action is triggered,
    // not once.
    EXPECT_EQ(Body(HttpRequest(port, "GET", base + "b.html")), HtmlPageText("b.swf", 20, 3));

    // The server goes with the window.
    form.reset();
    // Once the window is destroyed the request gets an empty reply, because nothing is listening
    // on the port.
    EXPECT_EQ(HttpRequest(port, "GET", base + "b.html"), "");
}

// Points the player setting at a folder that does not exist. Triggering then opens no URL and
// shows one error that names the player.
TEST_F(TGuiTest, BrowserPreviewWithoutThePlayerSaysSo) {
    TEnvSetting ruffle("QV_RUFFLE_DIR", (Dir / "missing").string());
    MakeFile("gifs/a.gif");
    const std::string out = MakeFolder("out");
    WriteSettings({{"OutputFolder", QString::fromStdString(out)}});
    auto form = MakeForm();
    form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
    form->btnAddAll->click();
    form->btnStart->click();
    ASSERT_TRUE(form->BrowserPreview1->isEnabled());
    form->BrowserPreview1->trigger();
    EXPECT_TRUE(Dialogs->OpenedUrls.isEmpty());
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_TRUE(Dialogs->Errors[0].Text.contains("Ruffle")) << Dialogs->Errors[0].Text.toStdString();
}

// The served page opened in headless Chromium: the stage shows the movie's
// first frame.
TEST_F(TGuiTest, BrowserPreviewPlaysInChromium) {
    // Skips unless node, Chromium, playwright-core and the player files are all available.
    QV_REQUIRE_TOOLS("node", "chromium");
    const char* home = std::getenv("SWFRENDER_HOME");
    if (!home || !fs::exists(fs::path(home) / "node_modules/playwright-core"))
        GTEST_SKIP() << "SWFRENDER_HOME with playwright-core is not set";
    const fs::path ruffle = fs::path(home) / "node_modules/@ruffle-rs/ruffle";
    if (!fs::exists(ruffle / "ruffle.js")) GTEST_SKIP() << "no Ruffle player in " << home;

    // First frame: red left half, blue right half, shown for 10 s; then green.
    const int w = 32, h = 24;
    TGifPlan plan;
    plan.Width = w;
    plan.Height = h;
    plan.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(0, 255, 0)};
    TGifFramePlan first = SolidFrame(0, 0, w, h, 0);
    // The right half of each row takes colour index 1 (blue), and the left half keeps index 0
    // (red).
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) first.Pixels[size_t(y * w + x)] = 1;
    // GIF delays count in hundredths of a second, so 1000 keeps the first frame on screen well
    // past the time the screenshot takes.
    first.Delay = 1000;
    plan.Frames = {first, SolidFrame(0, 0, w, h, 2)};
    const std::string gif = (Dir / "two colours.gif").string();
    const std::string movie = (Dir / "two colours.swf").string();
    WriteGif(gif, plan);
    TGifConverterOptions options;
    options.Compressed = true;
    ASSERT_TRUE(TGifConverter(options).Convert(gif, movie));

    // The preview is used directly, without the window. The player folder is given with a trailing
    // slash.
    TBrowserPreview preview(ruffle.string() + "/");
    const QUrl url = preview.Prepare(movie);

    // Chromium runs while this thread's event loop serves it.
    const char* source = std::getenv("QV_SOURCE_DIR");
    // The script is found under QV_SOURCE_DIR, or under the working folder when that is not set.
    const fs::path script = fs::path(source ? source : ".") / "tests/app/html_page_shot.mjs";
    QProcess node;
    node.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    // The loop ends when node finishes or fails to start, or when the guard timer below fires.
    QObject::connect(&node, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&node, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // A guard against a hung browser, not a measure of speed.
    QTimer::singleShot(180000, &loop, &QEventLoop::quit);
    // The script is given the page URL and the stage size in pixels.
    node.start("node", {QString::fromStdString(script.string()), QString::fromLatin1(url.toEncoded()),
                        QString::number(w), QString::number(h)});
    // The server answers Chromium's requests only while this loop runs, which is why the process
    // is not simply waited on.
    loop.exec();
    // Still running here means the timer ended the loop, so node is killed and reaped before the
    // test fails.
    if (node.state() != QProcess::NotRunning) {
        node.kill();
        node.waitForFinished();
        FAIL() << "node did not finish";
    }
    ASSERT_EQ(node.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Expects h lines of w hex colours each, giving left pixels red and right pixels blue. The
    // green second frame would fail the check.
    std::istringstream rows(node.readAllStandardOutput().toStdString());
    int y = 0;
    for (std::string row; std::getline(rows, row); ++y) {
        std::istringstream cells(row);
        int x = 0;
        for (std::string cell; cells >> cell; ++x)
            ASSERT_EQ(cell, x < w / 2 ? "ff0000" : "0000ff") << "pixel " << x << "," << y;
        // Every row must hold exactly w cells, and there must be exactly h rows, so a cropped or
        // scaled shot is caught.
        ASSERT_EQ(x, w) << "row " << y;
    }
    EXPECT_EQ(y, h);
}
