// The window during a real conversion: pending messages are processed once
// per file and once per composite frame, so Esc and stop signals are seen in
// the middle of a long file.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/GifConverter.h"
#include "platform/StopSignals.h"
#include "tests/gui/GuiTest.h"
#include "tests/support/GifBuilder.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Counts the times the event loop delivers posted events: an event posted
// while posted events are delivered waits for the next round, so reposting
// itself counts one per round. OnRound runs after each count.
class TPumpCounter : public QObject {
public:
    int Rounds = 0;
    std::function<void(int)> OnRound;
    bool Armed = true;
    TPumpCounter() { Repost(); }
    bool event(QEvent* e) override {
        if (e->type() != Type) return QObject::event(e);
        if (!Armed) return true;
        ++Rounds;
        if (OnRound) OnRound(Rounds);
        Repost();
        return true;
    }
    void Repost() { QCoreApplication::postEvent(this, new QEvent(Type)); }
    static constexpr QEvent::Type Type = QEvent::Type(QEvent::User + 71);
};

class TRealRunTest : public TGuiTest {
protected:
    void SetUp() override {
        TGuiTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        FSavedTmp = tmp ? tmp : "";
        FHadTmp = tmp != nullptr;
        ::setenv("TMPDIR", MakeFolder("tmp").c_str(), 1);
        ClearStopSignal();
    }
    void TearDown() override {
        Form.reset();
        ClearStopSignal();
        if (FHadTmp)
            ::setenv("TMPDIR", FSavedTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        TGuiTest::TearDown();
    }

    // Six full-screen frames, so every frame after the first is composited.
    void Prepare(std::initializer_list<const char*> names) {
        TGifPlan gif;
        gif.Width = 8;
        gif.Height = 6;
        gif.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)};
        for (int i = 0; i < 6; ++i) gif.Frames.push_back(SolidFrame(0, 0, 8, 6, uint8_t(i % 3)));
        MakeFolder("gifs");
        for (const char* name : names) WriteGif((Dir / "gifs" / name).string(), gif);
        Out = QString::fromStdString(MakeFolder("out"));
        WriteSettings({{"OutputFolder", Out}});
        Form = std::make_unique<TfrmMain>(GifConverterFactory(), Dialogs);
        Form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
        Form->btnAddAll->click();
        // Whatever the window has pending now is not part of the run.
        QCoreApplication::processEvents();
    }
    bool Written(const char* name) { return fs::exists(Dir / "out" / name); }
    bool TempEmpty() { return fs::is_empty(Dir / "tmp"); }

    QString Out;
    std::unique_ptr<TfrmMain> Form;

private:
    std::string FSavedTmp;
    bool FHadTmp = false;
};

TEST_F(TRealRunTest, SixFrameGifProcessesMessagesOncePerFileAndFrame) {
    Prepare({"six.gif"});
    TPumpCounter counter;
    Form->btnStart->click();
    counter.Armed = false;
    // One round before the file, one before each of the five composite frames.
    EXPECT_EQ(counter.Rounds, 6);
    EXPECT_TRUE(Written("six.swf"));
    EXPECT_EQ(Dialogs->Informations.at(0).Text, "1 /  1 个文件已经被成功转换。" + QString(18, ' '));
}

TEST_F(TRealRunTest, EscPressedInsideALongFileStopsTheRunAfterThatFile) {
    Prepare({"a.gif", "b.gif"});
    TPumpCounter counter;
    // Pressed while the first file's third frame is made; seen at the next round.
    counter.OnRound = [&](int round) {
        if (round == 3)
            QCoreApplication::postEvent(Form->LV2, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b"));
    };
    Form->btnStart->click();
    counter.Armed = false;
    EXPECT_TRUE(Written("a.swf"));
    EXPECT_FALSE(Written("b.swf"));
    EXPECT_EQ(Dialogs->Informations.at(0).Text, "1 /  2 个文件已经被成功转换。" + QString(18, ' '));
    EXPECT_FALSE(Form->StopRequested());
}

TEST_F(TRealRunTest, StopSignalInsideAFileEndsTheRunCleansUpAndCloses) {
    Prepare({"a.gif", "b.gif"});
    Form->show();
    TPumpCounter counter;
    counter.OnRound = [&](int round) {
        if (round == 3) RaiseStopSignal(SIGINT);  // as the signal handler does
    };
    Form->btnStart->click();
    counter.Armed = false;
    EXPECT_FALSE(Written("a.swf"));
    EXPECT_FALSE(Written("b.swf"));
    EXPECT_TRUE(TempEmpty());
    EXPECT_TRUE(Dialogs->Errors.empty());
    EXPECT_TRUE(Dialogs->Informations.empty());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->ExitStatus(), 130);
    EXPECT_EQ(ReadSettings()["OutputFolder"], Out);  // closed as on a normal close
}

TEST_F(TRealRunTest, StopSignalWhileIdleClosesTheWindow) {
    Prepare({"a.gif"});
    Form->show();
    Form->StopSignalled(SIGTERM);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->ExitStatus(), 143);
    EXPECT_FALSE(Written("a.swf"));
}

}  // namespace
}  // namespace qv::test
