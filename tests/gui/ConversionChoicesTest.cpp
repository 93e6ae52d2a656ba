// The window's 选项 menu: loop as the GIF says, browser timing and compact
// output, kept in the settings across a restart of the window and given to
// the converter of each run.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

#include "app/GifConverter.h"
#include "app/gui/ConversionChoices.h"
#include "swf/SWFObject.h"
#include "tests/gui/GuiTest.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/SwfDump.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

struct TChoiceEntry {
    const char* Name;
    const char* Caption;
    const char* Key;  // in the settings
    QAction* TfrmMain::*Action;
};

const TChoiceEntry kEntries[] = {
    {"Loop1", "按GIF的循环次数播放", "Loop", &TfrmMain::Loop1},
    {"BrowserTiming1", "按浏览器的速度播放", "BrowserTiming", &TfrmMain::BrowserTiming1},
    {"Compact1", "紧凑输出", "Compact", &TfrmMain::Compact1},
};

bool HasTag(const TMovieFile& movie, uint16_t code) {
    return std::any_of(movie.Tags.begin(), movie.Tags.end(), [code](const TTag& t) { return t.Code == code; });
}

// Pictures stored with a colour table (DefineBitsLossless format 3).
bool HasColourMappedPicture(const TMovieFile& movie) {
    return std::any_of(movie.Tags.begin(), movie.Tags.end(), [](const TTag& t) {
        return (t.Code == tagDefineBitsLossless || t.Code == tagDefineBitsLossless2) && t.Body.size() > 2 &&
               t.Body[2] == 3;
    });
}

}  // namespace

TEST_F(TGuiTest, OptionsMenuHasTheThreeChoicesUncheckedAtFirst) {
    auto form = MakeForm();
    EXPECT_EQ(form->TBSubmenuItem2->title(), "选项");
    for (const TChoiceEntry& e : kEntries) {
        SCOPED_TRACE(e.Name);
        QAction* action = form.get()->*e.Action;
        EXPECT_EQ(action->objectName(), e.Name);
        EXPECT_EQ(action->text(), QString::fromUtf8(e.Caption));
        EXPECT_TRUE(action->isCheckable());
        EXPECT_FALSE(action->isChecked());
        EXPECT_TRUE(form->TBSubmenuItem2->actions().contains(action));
    }
    const TConversionChoices none = form->Choices();
    EXPECT_FALSE(none.Loop || none.BrowserTiming || none.Compact);
}

// Each choice alone: checked, the window closed and opened again, it is
// checked again and only it; the settings hold it as written on close.
TEST_F(TGuiTest, ChoicesPersistAcrossARestart) {
    for (const TChoiceEntry& e : kEntries) {
        SCOPED_TRACE(e.Name);
        {
            auto form = MakeForm();
            for (const TChoiceEntry& other : kEntries) (form.get()->*other.Action)->setChecked(false);
            (form.get()->*e.Action)->trigger();
            form->close();
        }
        const auto settings = ReadSettings();
        for (const TChoiceEntry& other : kEntries)
            EXPECT_EQ(settings.at(other.Key), &other == &e ? "true" : "false") << other.Key;
        auto form = MakeForm();
        for (const TChoiceEntry& other : kEntries)
            EXPECT_EQ((form.get()->*other.Action)->isChecked(), &other == &e) << other.Name;
        const TConversionChoices choices = form->Choices();
        EXPECT_EQ(choices.Loop, &e == &kEntries[0]);
        EXPECT_EQ(choices.BrowserTiming, &e == &kEntries[1]);
        EXPECT_EQ(choices.Compact, &e == &kEntries[2]);
    }
}

TEST(ConversionChoices, PutOnTopOfTheBaseOptions) {
    TGifConverterOptions base;
    base.HtmlPage = true;
    base.Threads = 3;
    const TGifConverterOptions plain = WithChoices(base, {});
    EXPECT_FALSE(plain.Loop);
    EXPECT_EQ(plain.Timing, TMovieTiming::Classic);
    EXPECT_FALSE(plain.Compact);
    const TGifConverterOptions all = WithChoices(base, {true, true, true});
    EXPECT_TRUE(all.Loop);
    EXPECT_EQ(all.Timing, TMovieTiming::Browser);
    EXPECT_TRUE(all.Compact);
    EXPECT_TRUE(all.HtmlPage);
    EXPECT_EQ(all.Threads, 3);
}

// A real run for each choice: the movie the window writes changes as the
// choice says (a DoAction on the last frame for two passes, 20 frames per
// second for delays of 5 hundredths, pictures in the GIF's own colours).
TEST_F(TGuiTest, ChoicesChangeTheMovieARunWrites) {
    const std::string gifs = MakeFolder("gifs");
    const std::string out = MakeFolder("out");
    TGifPlan plan;
    plan.Width = plan.Height = 8;
    plan.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(0, 255, 0)};
    plan.LoopCount = 2;
    for (uint8_t k = 0; k < 3; ++k) {
        plan.Frames.push_back(SolidFrame(0, 0, 8, 8, 0));
        plan.Frames.back().Pixels[size_t(k)] = uint8_t(1 + k % 2);
        plan.Frames.back().Delay = 5;
    }
    WriteGif(gifs + "/a.gif", plan);
    WriteSettings({{"OutputFolder", QString::fromStdString(out)}});
    TGifConverterOptions options;
    options.Threads = 1;
    auto form = std::make_unique<TfrmMain>(ChoiceConverterFactory(options), Dialogs);
    form->SelectFolder(QString::fromStdString(gifs));
    form->btnAddAll->click();
    auto run = [&] {
        form->btnStart->click();
        EXPECT_TRUE(Dialogs->Errors.empty());
        return ReadMovie((fs::path(out) / "a.swf").string());
    };

    const TMovieFile plain = run();
    EXPECT_FALSE(HasTag(plain, tagDoAction));
    EXPECT_EQ(plain.Rate, 12 * 256);
    EXPECT_FALSE(HasColourMappedPicture(plain));

    form->Loop1->setChecked(true);
    const TMovieFile looped = run();
    EXPECT_TRUE(HasTag(looped, tagDoAction));
    EXPECT_EQ(looped.Rate, 12 * 256);
    form->Loop1->setChecked(false);

    form->BrowserTiming1->setChecked(true);
    const TMovieFile timed = run();
    EXPECT_FALSE(HasTag(timed, tagDoAction));
    EXPECT_EQ(timed.Rate, 20 * 256);
    form->BrowserTiming1->setChecked(false);

    form->Compact1->setChecked(true);
    const TMovieFile compact = run();
    EXPECT_TRUE(HasColourMappedPicture(compact));
    EXPECT_EQ(compact.Rate, 12 * 256);
    form->Compact1->setChecked(false);

    EXPECT_EQ(run().Codes(), plain.Codes());
}
