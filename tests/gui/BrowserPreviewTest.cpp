// The window's "在浏览器中预览": the page beside the movie a run wrote last,
// opened with the desktop's default program.
#include <QAction>
#include <QFile>
#include <QPushButton>

#include <fstream>

#include "app/HtmlPage.h"
#include "app/OutputPaths.h"
#include "tests/gui/GuiTest.h"

using namespace qv;
using namespace qv::test;

TEST_F(TGuiTest, BrowserPreviewOpensThePageOfTheLastMovieWritten) {
    MakeFile("gifs/a.gif");
    MakeFile("gifs/b.gif");
    MakeFile("gifs/bad.gif");
    const std::string out = MakeFolder("out");
    WriteSettings({{"OutputFolder", QString::fromStdString(out)}});
    // The converter's page, as the real one writes it beside each movie.
    Log.OnConvert = [&](const std::string& source) {
        const std::string movie = OutputFileName(OutputDir(out), source);
        std::ofstream(HtmlPageFileName(movie)) << "page";
    };
    auto form = MakeForm();
    EXPECT_EQ(form->BrowserPreview1->text(), "在浏览器中预览");
    EXPECT_FALSE(form->BrowserPreview1->isEnabled());
    form->BrowserPreview1->trigger();
    EXPECT_TRUE(Dialogs->Opened.isEmpty());

    // The last file does not convert: the last movie written is b's.
    form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
    form->btnAddAll->click();
    form->btnStart->click();
    const QString movie = QString::fromStdString(OutputDir(out) + "b.swf");
    EXPECT_EQ(form->LastMovie(), movie);
    ASSERT_TRUE(form->BrowserPreview1->isEnabled());
    form->BrowserPreview1->trigger();
    EXPECT_EQ(Dialogs->Opened, QStringList{QString::fromStdString(OutputDir(out) + "b.html")});
    EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(TGuiTest, BrowserPreviewWithoutAPageSaysSo) {
    MakeFile("gifs/a.gif");
    const std::string out = MakeFolder("out");
    WriteSettings({{"OutputFolder", QString::fromStdString(out)}});
    auto form = MakeForm();
    form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
    form->btnAddAll->click();
    form->btnStart->click();
    ASSERT_TRUE(form->BrowserPreview1->isEnabled());
    form->BrowserPreview1->trigger();
    EXPECT_TRUE(Dialogs->Opened.isEmpty());
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_TRUE(Dialogs->Errors[0].Text.contains("Ruffle")) << Dialogs->Errors[0].Text.toStdString();
}
