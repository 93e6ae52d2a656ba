// The preview panes: placement, cursor, dragging, clearing, and the GIF
// animating in its pane (on a clock the test moves, and once on Qt timers).
#include "tests/gui/GuiTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "app/gui/ImageControl.h"
#include "app/gui/QtEventLoop.h"
#include "gif/GIFPainter.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/ManualEventLoop.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// The GIFs use these as palette entries 0, 1 and 2, so a colour index in SolidFrame picks Red,
// Green or Blue in that order.
constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Green = RGBColor(0, 255, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);

// A GIF of one colour, or of two frames (red, then green) with Delay.
TGifPlan Solid(uint16_t Width, uint16_t Height) {
    // Colour index 2 paints the whole single frame blue, the colour the panes are checked for.
    TGifPlan gif;
    gif.Width = Width;
    gif.Height = Height;
    gif.GlobalMap = {Red, Green, Blue};
    gif.Frames = {SolidFrame(0, 0, Width, Height, 2)};
    return gif;
}

// Frame 0 uses index 0 (red) and frame 1 uses index 1 (green), both with the same Delay. With
// Delay 10, each Advance(120) in the tests moves the pane on by one frame.
TGifPlan TwoFrames(uint16_t Size, uint16_t Delay) {
    TGifPlan gif = Solid(Size, Size);
    gif.Frames = {SolidFrame(0, 0, Size, Size, 0), SolidFrame(0, 0, Size, Size, 1)};
    for (TGifFramePlan& f : gif.Frames) f.Delay = Delay;
    return gif;
}

// grab() paints the widget into a pixmap, so each call draws the pane afresh; x and y are in the
// pane's own coordinates.
QColor PaneColor(TImage* image, int x, int y) { return image->grab().toImage().pixelColor(x, y); }

QColor Q(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// On a release no button is held any more. On a move the event's own button is NoButton and the
// held buttons carry it, as Qt sends moves. sendEvent delivers at once, so the effect can be
// checked on the next line.
void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

class TPreviewTest : public TGuiTest {
protected:
    // Rows follow the letter prefixes: 0 small, 1 large, 2 wide, 3 animated, 4 e-bad. e-bad is an
    // empty file, so it is not a readable GIF.
    void SetUp() override {
        TGuiTest::SetUp();
        Loop = std::make_unique<TManualEventLoop>();
        Folder = MakeFolder("gifs");
        Write("a-small.gif", Solid(50, 40));
        Write("b-large.gif", Solid(400, 300));
        Write("c-wide.gif", Solid(300, 60));
        Write("d-anim.gif", TwoFrames(20, 10));
        MakeFile("gifs/e-bad.gif");
        Form = MakeForm();
        Form->show();
        Form->SelectFolder(QString::fromStdString(Folder));
        ASSERT_EQ(Form->LV1->topLevelItemCount(), 5);
    }
    // The form goes first so its panes drop their animation timers; only then must the manual loop
    // have none pending. Errors must stay empty, because every case here, the broken files
    // included, is meant to pass without an error box.
    void TearDown() override {
        Form.reset();
        EXPECT_EQ(Loop->PendingTimers(), 0u);
        Loop.reset();
        EXPECT_TRUE(Dialogs->Errors.empty());
        TGuiTest::TearDown();
    }
    void Write(const std::string& name, const TGifPlan& gif) { WriteGif((fs::path(Folder) / name).string(), gif); }
    QString PathOf(const std::string& name) { return QString::fromStdString((fs::path(Folder) / name).string()); }
    // Selects the file list's row alone.
    void Pick(int row) { SelectRows(Form->LV1, {row}); }

    std::unique_ptr<TManualEventLoop> Loop;
    std::string Folder;
    std::unique_ptr<TfrmMain> Form;
};

// The 50×40 image fits the 197×149 viewport, so it is centred at ((197-50)/2, (149-40)/2) = (73,
// 54). There are no scroll bars and the cursor is the arrow. Because the image fits, pressing a
// button does not start a drag.
TEST_F(TPreviewTest, SmallGifIsCentredWithTheDefaultCursorAndDoesNotDrag) {
    EXPECT_EQ(Form->BPanel1->viewport()->size(), QSize(197, 149));
    Pick(0);
    EXPECT_EQ(Form->Image1->geometry(), QRect(73, 54, 50, 40));
    EXPECT_EQ(Form->Image1->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(Form->BPanel1->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Form->BPanel1->verticalScrollBar()->isVisible());
    EXPECT_EQ(PaneColor(Form->Image1, 10, 10), Q(Blue));
    EXPECT_EQ(Form->RzP2->text(), "文件：1/5");
    SendMouse(Form->Image1, QEvent::MouseButtonPress, Qt::LeftButton, {20, 20});
    EXPECT_FALSE(Form->Dragging());
}

// At 400×300 the image overflows both ways, so it starts at the top left with the hand cursor.
// Dragging from (100,100) to (60,80) is a move of -40, -20 and scrolls the bars by +40 and +20.
TEST_F(TPreviewTest, LargeGifStartsAtTheCornerWithTheHandAndDraggingLeftScrollsRight) {
    Pick(1);
    EXPECT_EQ(Form->Image1->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(Form->Image1->cursor().shape(), Qt::PointingHandCursor);
    QScrollBar* h = Form->BPanel1->horizontalScrollBar();
    QScrollBar* v = Form->BPanel1->verticalScrollBar();
    EXPECT_TRUE(h->isVisible());
    EXPECT_TRUE(v->isVisible());
    ASSERT_GT(h->maximum(), 100);
    ASSERT_GT(v->maximum(), 100);
    EXPECT_EQ(h->value(), 0);

    // Any button grabs; moving left and up scrolls right and down.
    SendMouse(Form->Image1, QEvent::MouseButtonPress, Qt::RightButton, {100, 100});
    EXPECT_TRUE(Form->Dragging());
    SendMouse(Form->Image1, QEvent::MouseMove, Qt::RightButton, {60, 80});
    EXPECT_EQ(h->value(), 40);
    EXPECT_EQ(v->value(), 20);
    // Far beyond the end: the bars clamp.
    SendMouse(Form->Image1, QEvent::MouseMove, Qt::RightButton, {-5000, -5000});
    EXPECT_EQ(h->value(), h->maximum());
    EXPECT_EQ(v->value(), v->maximum());
    SendMouse(Form->Image1, QEvent::MouseButtonRelease, Qt::RightButton, {0, 0});
    EXPECT_FALSE(Form->Dragging());
    const int after = h->value();
    SendMouse(Form->Image1, QEvent::MouseMove, Qt::NoButton, {500, 500});
    EXPECT_EQ(h->value(), after);
}

// The 300-pixel width needs the horizontal bar, which takes its height from the viewport. The
// 60-pixel height still fits, so the image is centred in 149 - bar; with a 15-pixel bar, y =
// (149-15-60)/2 = 37.
TEST_F(TPreviewTest, WideButLowGifIsCentredVerticallyWithTheHand) {
    Pick(2);
    const int bar = Form->BPanel1->horizontalScrollBar()->sizeHint().height();
    EXPECT_EQ(Form->Image1->geometry(), QRect(0, (149 - bar - 60) / 2, 300, 60));
    EXPECT_EQ(Form->Image1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(Form->BPanel1->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Form->BPanel1->verticalScrollBar()->isVisible());
    EXPECT_EQ(Form->BPanel1->viewport()->height(), 149 - bar);
}

// Unticking shrinks the pane to a 10×10 empty image at the origin. A row selected while unticked
// is remembered and shown once the box is ticked again. Here that is row 0, back at (73, 54) with
// the arrow.
TEST_F(TPreviewTest, UntickingClearsAndTickingShowsTheLastSelectedFileAgain) {
    Pick(1);
    Form->ChB1->click();
    EXPECT_TRUE(Form->Image1->Empty());
    EXPECT_EQ(Form->Image1->geometry(), QRect(0, 0, 10, 10));
    // The cursor is left as it was.
    EXPECT_EQ(Form->Image1->cursor().shape(), Qt::PointingHandCursor);
    // Selecting while unticked shows nothing.
    Pick(0);
    EXPECT_TRUE(Form->Image1->Empty());
    Form->ChB1->click();
    EXPECT_FALSE(Form->Image1->Empty());
    EXPECT_EQ(Form->Image1->geometry(), QRect(73, 54, 50, 40));
    EXPECT_EQ(Form->Image1->cursor().shape(), Qt::ArrowCursor);

    // The same in the conversion list's pane.
    Form->btnAddAll->click();
    SelectRows(Form->LV2, {2});
    const int bar = Form->BPanel2->horizontalScrollBar()->sizeHint().height();
    EXPECT_EQ(Form->Image2->geometry(), QRect(0, (149 - bar - 60) / 2, 300, 60));
    Form->ChB2->click();
    EXPECT_TRUE(Form->Image2->Empty());
    EXPECT_EQ(Form->Image2->geometry(), QRect(0, 0, 10, 10));
    Form->ChB2->click();
    EXPECT_EQ(Form->Image2->width(), 300);
    EXPECT_FALSE(Form->Image2->Empty());
}

// An unreadable GIF, or a file deleted after it was listed, only clears the pane; TearDown checks
// that no error box appeared. The row stays in the second list, so its count still reads 1/5.
TEST_F(TPreviewTest, MissingOrUnreadableFileClearsThePaneWithoutAnError) {
    Pick(0);
    ASSERT_FALSE(Form->Image1->Empty());
    Pick(4);  // not a GIF
    EXPECT_TRUE(Form->Image1->Empty());
    EXPECT_EQ(Form->Image1->geometry(), QRect(0, 0, 10, 10));

    Form->btnAddAll->click();
    SelectRows(Form->LV2, {1});
    ASSERT_FALSE(Form->Image2->Empty());
    fs::remove(fs::path(Folder) / "a-small.gif");
    SelectRows(Form->LV2, {0});
    EXPECT_TRUE(Form->Image2->Empty());
    EXPECT_EQ(Form->Image2->geometry(), QRect(0, 0, 10, 10));
    EXPECT_EQ(Form->RzP22->text(), "文件：1/5");
}

// A GIF that loads but has no colours to draw with: the pane reports the
// error once on standard error and shows nothing; no error box.
TEST_F(TPreviewTest, DrawingErrorIsReportedOnceAndShowsNothing) {
    TGifPlan gif = TwoFrames(20, 10);
    gif.GlobalMap.clear();
    Write("f-colourless.gif", gif);
    // Away and back: the list is filled again.
    Form->SelectFolder(QString::fromStdString(Dir.string()));
    Form->SelectFolder(QString::fromStdString(Folder));
    ASSERT_EQ(Form->LV1->topLevelItemCount(), 6);
    ::testing::internal::CaptureStderr();
    Pick(5);
    ASSERT_FALSE(Form->Image1->Empty());
    // Two paints give one line on standard error, so the error is reported once per file and not
    // once per paint. No timer is left running for it.
    PaneColor(Form->Image1, 5, 5);
    PaneColor(Form->Image1, 5, 5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Preview: No global or local color table defined\n");
    EXPECT_EQ(Loop->PendingTimers(), 0u);
    // Another file shows as usual.
    Pick(0);
    EXPECT_EQ(PaneColor(Form->Image1, 10, 10), Q(Blue));
}

TEST_F(TPreviewTest, SelectedGifAnimatesInItsPaneUntilCleared) {
    Pick(3);
    // The 20×20 animation is centred at ((197-20)/2, (149-20)/2) = (88, 64); a single timer drives
    // it.
    EXPECT_EQ(Form->Image1->geometry(), QRect(88, 64, 20, 20));
    EXPECT_EQ(PaneColor(Form->Image1, 5, 5), Q(Red));
    ASSERT_EQ(Loop->PendingTimers(), 1u);
    Loop->Advance(120);
    EXPECT_EQ(PaneColor(Form->Image1, 5, 5), Q(Green));
    Loop->Advance(120);
    EXPECT_EQ(PaneColor(Form->Image1, 5, 5), Q(Red));
    // After three steps pane 1 is on green. The copy in pane 2 then starts on red, with its own
    // timer.
    Loop->Advance(120);

    // The other list shows its own copy, animated on its own.
    Form->btnAddAll->click();
    SelectRows(Form->LV2, {3});
    EXPECT_EQ(PaneColor(Form->Image2, 5, 5), Q(Red));
    EXPECT_EQ(PaneColor(Form->Image1, 5, 5), Q(Green));
    EXPECT_EQ(Loop->PendingTimers(), 2u);

    // Unticking stops pane 1's timer. Emptying the second list clears pane 2 and stops the last
    // timer.
    Form->ChB1->click();
    EXPECT_EQ(Loop->PendingTimers(), 1u);
    Form->btnRemoveAll->click();
    EXPECT_TRUE(Form->Image2->Empty());
    EXPECT_EQ(Loop->PendingTimers(), 0u);
}

TEST_F(TPreviewTest, RemovingTheShownItemClearsPaneTwo) {
    Form->btnAddAll->click();
    SelectRows(Form->LV2, {3});
    EXPECT_EQ(PaneColor(Form->Image2, 5, 5), Q(Red));
    ASSERT_EQ(Loop->PendingTimers(), 1u);
    // Removing the selected row, the one on show, clears pane 2 and stops its timer.
    Form->btnRemove->click();
    EXPECT_TRUE(Form->Image2->Empty());
    EXPECT_EQ(Form->Image2->geometry(), QRect(0, 0, 10, 10));
    EXPECT_EQ(Loop->PendingTimers(), 0u);
}

// Selections as fast as events allow, a conversion and closing the window
// while previews animate: nothing leaks or breaks (AddressSanitizer).
TEST_F(TPreviewTest, ManySelectionsAConversionAndClosingWhileAnimating) {
    for (int i = 0; i < 200; ++i) {
        // Even passes pick the animated row. Odd passes run through rows 1, 3, 0, 2 and 4 in turn,
        // the unreadable file included. Every seventh pass moves the clock by 50, so timers fire
        // between selections.
        Pick(i % 2 == 0 ? 3 : i % 5);
        if (i % 7 == 0) Loop->Advance(50);
        QApplication::processEvents();
    }
    Pick(3);
    Form->btnAddAll->click();
    SelectRows(Form->LV2, {3});
    PaneColor(Form->Image1, 5, 5);
    PaneColor(Form->Image2, 5, 5);
    EXPECT_EQ(Loop->PendingTimers(), 2u);
    // Each of the five conversions moves the clock by 130, so both previews change frames in the
    // middle of the run.
    Log.OnConvert = [&](const std::string&) { Loop->Advance(130); };
    Form->btnStart->click();
    EXPECT_EQ(Log.Calls.size(), 5u);
    Loop->Advance(500);
    Form->close();
    Form.reset();
    EXPECT_EQ(Loop->PendingTimers(), 0u);
}

// On Qt's own timers: the pane changes from the first frame to the second
// and back without anything but the event loop running.
TEST_F(TPreviewTest, AnimatesOnQtTimers) {
    // The form and the manual loop go before the Qt loop is installed. Inside the scope the form
    // is destroyed while qtLoop is still alive, so its timer is stopped on a live loop. Once the
    // scope ends, EventLoop() must no longer be qtLoop, and a new manual loop is made for
    // TearDown.
    Form.reset();
    Loop.reset();
    {
        TQtEventLoop qtLoop;
        SetEventLoop(&qtLoop);
        Form = MakeForm();
        Form->show();
        Form->SelectFolder(QString::fromStdString(Folder));
        Pick(3);
        EXPECT_EQ(PaneColor(Form->Image1, 5, 5), Q(Red));
        EXPECT_TRUE(QTest::qWaitFor([&] { return PaneColor(Form->Image1, 5, 5) == Q(Green); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return PaneColor(Form->Image1, 5, 5) == Q(Red); }, 5000));
        EXPECT_EQ(qtLoop.PendingTimers(), 1u);
        Form.reset();
        EXPECT_EQ(qtLoop.PendingTimers(), 0u);
    }
    EXPECT_EQ(dynamic_cast<TQtEventLoop*>(&EventLoop()), nullptr);
    Loop = std::make_unique<TManualEventLoop>();
}

// Not a unit test: shows a window previewing a two-frame GIF with 1 s delays
// for 5 s on Qt timers and prints the CPU time the process used meanwhile.
// Run with --gtest_also_run_disabled_tests.
TEST_F(TPreviewTest, DISABLED_IdlePreviewCpuTime) {
    Form.reset();
    Loop.reset();
    Write("f-slow.gif", TwoFrames(40, 100));
    TQtEventLoop qtLoop;
    SetEventLoop(&qtLoop);
    Form = MakeForm();
    Form->show();
    Form->SelectFolder(QString::fromStdString(Folder));
    SelectRows(Form->LV1, {5});
    // The CPU time is user time plus system time, seconds and microseconds summed separately.
    // RecordProperty also puts the value in gtest's XML report.
    auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = cpu();
    QTest::qWait(5000);
    const double used = cpu() - before;
    std::printf("CPU time while previewing for 5 s: %.3f s\n", used);
    RecordProperty("cpu_seconds", std::to_string(used));
    Form.reset();
    Loop = std::make_unique<TManualEventLoop>();
}

}  // namespace
