// The preview on a real X display: this test starts Xvfb, runs the window in
// a child process of this same program on it (a GIF selected in pane 1, two
// screenshots of the X screen some hundred milliseconds apart), and checks
// that the pane showed two different frames, each the one the animation was
// at when its screenshot was taken. Skipped when Xvfb is not installed
// (scripts/install-deps.sh installs it).
#include "tests/gui/GuiTest.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/gui/ImageControl.h"
#include "app/gui/QtEventLoop.h"
#include "gif/GIFPainter.h"
#include "tests/support/GifBuilder.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Green = RGBColor(0, 255, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);
constexpr int Size = 40;
// Each frame shows for 50 units (600 ms).
constexpr uint16_t Delay = 50;

// Frame 0: red with a blue band across its middle; frame 1: green.
TColor FrameColor(int frame, int, int y) {
    if (frame == 1) return Green;
    return y >= 15 && y < 25 ? Blue : Red;
}

TGifPlan TwoFrameGif() {
    TGifPlan gif;
    gif.Width = Size;
    gif.Height = Size;
    gif.GlobalMap = {Red, Green, Blue};
    TGifFramePlan f0 = SolidFrame(0, 0, Size, Size, 0), f1 = SolidFrame(0, 0, Size, Size, 1);
    for (int y = 15; y < 25; ++y)
        for (int x = 0; x < Size; ++x) f0.Pixels[size_t(y) * Size + size_t(x)] = 2;
    f0.Delay = f1.Delay = Delay;
    gif.Frames = {f0, f1};
    return gif;
}

std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Waits for a child process; kills it after Seconds. Its exit status, or
// -1 when it had to be killed.
int WaitChild(pid_t pid, int Seconds) {
    for (int i = 0; i < Seconds * 20; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The frame a painter shows while it waits: the one before FrameIndex.
int ShownFrame(const TGIFPainter& painter, int count) { return (painter.FrameIndex() - 1 + count) % count; }

// Runs in the child, on the X display: writes shot1.png, shot2.png and
// result.txt ("x y w h" of the pane on the screen, then the frame shown at
// each shot) into $QV_XVFB_OUT.
TEST(PreviewOnX, DISABLED_Child) {
    const char* out = std::getenv("QV_XVFB_OUT");
    if (!out) GTEST_SKIP() << "run by PreviewOnX.PaneShowsTheGifsFramesOnARealDisplay";
    const fs::path dir = out;
    fs::create_directories(dir / "gifs");
    WriteGif((dir / "gifs" / "anim.gif").string(), TwoFrameGif());

    TQtEventLoop loop;
    SetEventLoop(&loop);
    auto dialogs = std::make_shared<TFakeDialogs>();
    auto form = std::make_unique<TfrmMain>([] { return std::unique_ptr<TFileConverter>(); }, dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->SelectFolder(QString::fromStdString((dir / "gifs").string()));
    ASSERT_EQ(form->LV1->topLevelItemCount(), 1);
    form->LV1->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        TGIFImage* picture = form->Image1->Picture();
        return picture && picture->CanvasPainter() && picture->CanvasPainter()->HasPainted();
    }));
    const QPoint corner = form->Image1->mapToGlobal(QPoint(0, 0));
    std::ofstream result(dir / "result.txt");
    result << corner.x() << ' ' << corner.y() << ' ' << form->Image1->width() << ' ' << form->Image1->height()
           << '\n';
    int waits[] = {150, 600};
    for (int shot = 1; shot <= 2; ++shot) {
        QTest::qWait(waits[shot - 1]);
        // The event loop does not run while the screen is grabbed: the pane
        // keeps the frame the painter reports.
        QGuiApplication::sync();
        const TGIFPainter* painter = form->Image1->Picture()->CanvasPainter();
        ASSERT_NE(painter, nullptr);
        const int shown = ShownFrame(*painter, 2);
        const QPixmap screen = form->screen()->grabWindow(0);
        ASSERT_TRUE(screen.save(QString::fromStdString((dir / ("shot" + std::to_string(shot) + ".png")).string())));
        result << shown << '\n';
    }
    result.close();
    form.reset();
}

TEST(PreviewOnX, PaneShowsTheGifsFramesOnARealDisplay) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    // A display number of our own.
    int display = 90 + ::getpid() % 100;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
    const std::string name = ":" + std::to_string(display);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::execl(xvfb.c_str(), "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const fs::path dir = fs::temp_directory_path() / ("qv-xvfb-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The X platform's D-Bus connection keeps a buffer to the end; it is
    // not ours to free.
    const fs::path suppressions = dir / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") + std::string(":") : std::string();
    lsan += "suppressions=" + suppressions.string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        ::setenv("DISPLAY", name.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QV_XVFB_OUT", dir.c_str(), 1);
        ::execl("/proc/self/exe", "test_gui", "--gtest_filter=PreviewOnX.DISABLED_Child",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int status = WaitChild(child, 120);
    ::kill(server, SIGTERM);
    WaitChild(server, 10);
    ASSERT_EQ(status, 0) << "the window on the X display failed";

    std::ifstream result(dir / "result.txt");
    int x = 0, y = 0, w = 0, h = 0, shown[2] = {-1, -1};
    result >> x >> y >> w >> h >> shown[0] >> shown[1];
    ASSERT_TRUE(bool(result));
    EXPECT_EQ(w, Size);
    EXPECT_EQ(h, Size);
    // The shots are 600 ms apart, a frame's time: they show different frames.
    EXPECT_NE(shown[0], shown[1]);
    for (int shot = 0; shot < 2; ++shot) {
        SCOPED_TRACE("shot " + std::to_string(shot + 1));
        const QImage image(QString::fromStdString((dir / ("shot" + std::to_string(shot + 1) + ".png")).string()));
        ASSERT_FALSE(image.isNull());
        int wrong = 0;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const QColor c = image.pixelColor(x + px, y + py);
                const TColor expected = FrameColor(shown[shot], px, py);
                wrong += c != QColor(GetRValue(expected), GetGValue(expected), GetBValue(expected));
            }
        EXPECT_EQ(wrong, 0) << "pixels of the pane that differ from frame " << shown[shot];
    }
    // The screenshots stay for a look when QV_KEEP_SHOTS is set.
    if (!std::getenv("QV_KEEP_SHOTS")) fs::remove_all(dir);
}

}  // namespace
