/*
 * Checks the main converter window through the TGuiTest fixture: control names, captions and
 * places, the status bar, resizing, settings read at start and written on close, the Esc and F1
 * keys, the two file lists and whole conversion runs. Dialogs never appear; TFakeDialogs records
 * them, so results are read from its vectors, and the fake converter records each call in Log.
 * TListTest and TRunTest build a folder of .gif files and a form already showing it before each
 * test.
 */
#include "tests/gui/GuiTest.h"

#include "app/OutputPaths.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>

#include "app/gui/AboutForm.h"
#include "app/gui/ImageControl.h"
#include "app/gui/PathLabel.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Every completion message ends in these 18 spaces, so expected texts append them.
const QString Blanks18 = QString(18, QChar(' '));

// QString form of the default output folder, for comparing with the form's values.
QString DefaultFolder() { return QString::fromStdString(DefaultOutputFolder()); }

// ---- Controls ---------------------------------------------------------------

struct TControlCase {
    const char* Name;
    const char* Text;  // caption, title or nullptr when the control has none
    // A null QRect (the {} entries) means the place is not checked.
    QRect Place;
    // Add, Remove and Start begin disabled because both lists start empty.
    bool Enabled;
};

// Places are geometry() values, which Qt gives in parent coordinates, so controls inside a
// container such as JamPathLabel1 carry small offsets.
const TControlCase ControlCases[] = {
    {"TBToolbar1", nullptr, {0, 0, 66, 20}, true},
    {"FTree", nullptr, {8, 24, 201, 169}, true},
    {"LV1", nullptr, {220, 24, 201, 169}, true},
    {"CB1", "CompuServe GIF (*.GIF)", {220, 202, 201, 21}, true},
    {"btnAdd", "添加 >>", {256, 266, 129, 25}, false},
    {"btnAddAll", "全部添加 >>", {256, 298, 129, 25}, false},
    {"ChB1", "预览", {283, 330, 97, 17}, true},
    {"BPanel1", nullptr, {8, 202, 201, 153}, true},
    {"BV2", nullptr, {432, 0, 2, 365}, true},
    {"L3", "将要被转换的文件列表：", {444, 6, 130, 13}, true},
    {"LV2", nullptr, {444, 24, 354, 169}, true},
    {"btnRemove", "移除", {451, 266, 129, 25}, false},
    {"btnRemoveAll", "全部移除", {451, 298, 129, 25}, false},
    {"ChB2", "预览", {478, 330, 97, 17}, true},
    {"BPanel2", nullptr, {597, 202, 201, 153}, true},
    {"BV4", nullptr, {8, 364, 788, 2}, true},
    {"GroupBox2", " 输出文件夹 ", {8, 372, 277, 69}, true},
    {"JamPathLabel1", nullptr, {12, 32, 185, 17}, true},
    {"btnSelectFolder", "选择...", {206, 26, 59, 25}, true},
    {"GroupBox1", " 覆盖选项 ", {296, 372, 137, 69}, true},
    {"RB1", "覆盖，如果已存在", {}, true},
    {"RB2", "跳过", {}, true},
    {"btnStart", "立即转换", {451, 398, 129, 25}, false},
    {"RzSB1", nullptr, {0, 450, 804, 19}, true},
};

// Picks the text a control shows by its type; any other widget gives "", which is only compared
// when a case names a text.
QString TextOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

TEST_F(TGuiTest, EveryControlHasItsNameCaptionAndPlace) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Quorvane");
    for (const TControlCase& c : ControlCases) {
        SCOPED_TRACE(c.Name);
        auto* w = form->findChild<QWidget*>(c.Name);
        ASSERT_NE(w, nullptr);
        if (c.Text) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(c.Text));
        }
        if (!c.Place.isNull()) {
            EXPECT_EQ(w->geometry(), c.Place);
        }
        EXPECT_EQ(w->isEnabled(), c.Enabled);
    }
    EXPECT_TRUE(form->ChB1->isChecked());
    EXPECT_TRUE(form->ChB2->isChecked());
    EXPECT_TRUE(form->RB1->isChecked());
    EXPECT_FALSE(form->RB2->isChecked());
    EXPECT_EQ(form->Image1->geometry(), QRect(48, 24, 105, 105));
    EXPECT_EQ(form->Image2->geometry(), QRect(48, 24, 105, 105));
    EXPECT_EQ(form->CB1->count(), 1);
    // The first column is 4 pixels narrower than LV1's width of 201.
    EXPECT_EQ(form->LV1->columnWidth(0), 201 - 4);
}

TEST_F(TGuiTest, AboutMenuAndStatusBar) {
    auto form = MakeForm();
    EXPECT_EQ(form->TBSubmenuItem1->title(), "关于");
    // The submenu carries its Tag as a dynamic property.
    EXPECT_EQ(form->TBSubmenuItem1->property("Tag").toInt(), 99);
    EXPECT_EQ(form->About1->text(), "关于");
    form->About1->trigger();
    // The fake records the modal instead of running it, so the trigger returns and the recorded
    // dialog must be the form's own frmAbout.
    ASSERT_EQ(Dialogs->Modals.size(), 1u);
    EXPECT_EQ(Dialogs->Modals[0], form->frmAbout);

    // isVisible is only true once the window itself is shown, so the panes are checked after
    // show().
    form->show();
    struct TPane {
        QWidget* Widget;
        bool Visible;
    };
    // RzB, the progress bar, stays hidden while no run is going.
    const TPane panes[] = {{form->RzP2, true}, {form->RzP, true}, {form->RzB, false}, {form->RzP22, true}};
    for (const TPane& p : panes) {
        SCOPED_TRACE(p.Widget->objectName().toStdString());
        EXPECT_EQ(p.Widget->parentWidget()->window(), form.get());
        EXPECT_EQ(p.Widget->isVisible(), p.Visible);
    }
    EXPECT_EQ(form->RzP2->width(), 120);
    EXPECT_EQ(form->RzP22->width(), 120);
    // The panes run left to right as RzP2, RzP, RzP22.
    EXPECT_LT(form->RzP2->x(), form->RzP->x());
    EXPECT_LT(form->RzP->x(), form->RzP22->x());
    EXPECT_EQ(form->RzB->value(), 0);
}

TEST_F(TGuiTest, ResizingKeepsAnchorsAndRefusesLessThanDesignSize) {
    auto form = MakeForm();
    // 200 wider and 100 taller than the 804×469 design size: LV2 grows both ways, FTree only in
    // height, BPanel2 moves by both amounts and RzSB1 keeps to the bottom.
    form->resize(1004, 569);
    form->show();
    EXPECT_EQ(form->LV2->geometry(), QRect(444, 24, 554, 269));
    EXPECT_EQ(form->FTree->geometry(), QRect(8, 24, 201, 269));
    EXPECT_EQ(form->BPanel2->geometry(), QRect(797, 302, 201, 153));
    EXPECT_EQ(form->btnStart->geometry(), QRect(579, 498, 129, 25));
    EXPECT_EQ(form->BV4->geometry(), QRect(8, 464, 988, 2));
    EXPECT_EQ(form->RzSB1->geometry(), QRect(0, 550, 1004, 19));

    // A size below the minimum is clamped back to 804×469 and the controls return to their design
    // places.
    form->resize(300, 200);
    EXPECT_EQ(form->size(), QSize(804, 469));
    EXPECT_EQ(form->minimumSize(), QSize(804, 469));
    EXPECT_EQ(form->LV2->geometry(), QRect(444, 24, 354, 169));
}

// ---- Settings ---------------------------------------------------------------

struct TStartCase {
    const char* Name;
    std::map<QString, QString> Stored;
    QPoint Pos;
    QSize Size;
};

TEST_F(TGuiTest, StartUpReadsSettingsWithFallbacks) {
    // Position is only taken when all four values are present and valid; a value that is not a
    // number drops both position and size, and a small saved size keeps its position but is raised
    // to the design size.
    const TStartCase cases[] = {
        {"first start", {}, {0, 0}, {804, 469}},
        {"only L and T", {{"L", "30"}, {"T", "40"}}, {0, 0}, {804, 469}},
        {"all four", {{"L", "30"}, {"T", "40"}, {"W", "900"}, {"H", "500"}}, {30, 40}, {900, 500}},
        // W applied, then H missing: the width stays, left and top go to 0.
        {"H missing", {{"L", "30"}, {"T", "40"}, {"W", "900"}}, {0, 0}, {900, 469}},
        {"L not a number", {{"L", "abc"}, {"T", "40"}, {"W", "900"}, {"H", "500"}}, {0, 0}, {804, 469}},
        {"saved size below design size", {{"L", "5"}, {"T", "6"}, {"W", "300"}, {"H", "200"}}, {5, 6},
         {804, 469}},
    };
    for (const TStartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Deleting the settings folder gives every case a fresh start, so no values from the
        // previous case remain.
        fs::remove_all(fs::path(SettingsFile().toStdString()).parent_path());
        WriteSettings(c.Stored);
        auto form = MakeForm();
        EXPECT_EQ(form->pos(), c.Pos);
        EXPECT_EQ(form->size(), c.Size);
    }
}

TEST_F(TGuiTest, FirstStartCreatesSettingsAndShowsDefaultFolder) {
    ASSERT_FALSE(QFile::exists(SettingsFile()));
    auto form = MakeForm();
    EXPECT_TRUE(QFile::exists(SettingsFile()));
    // Start-up creates the settings file but writes no keys into it.
    EXPECT_TRUE(ReadSettings().empty());
    EXPECT_EQ(form->OutputFolder(), DefaultFolder());
    EXPECT_EQ(form->JamPathLabel1->Path(), DefaultFolder());
    // The tree starts at home, the remembered folder stays as read.
    EXPECT_EQ(form->FTree->currentIndex().data(QFileSystemModel::FilePathRole).toString(),
              QDir::homePath());
    // The tree shows home while LastDir keeps the empty stored value.
    EXPECT_EQ(form->LastDir(), "");
}

TEST_F(TGuiTest, DeletedOutputFolderFallsBackAndIsReplacedOnExit) {
    const std::string gone = MakeFolder("gone");
    WriteSettings({{"OutputFolder", QString::fromStdString(gone)}});
    // The stored folder existed when written and is gone before the form starts.
    fs::remove(gone);
    auto form = MakeForm();
    EXPECT_EQ(form->JamPathLabel1->Path(), DefaultFolder());
    form->close();
    // Closing writes the fallback, so the missing path is not stored again.
    EXPECT_EQ(ReadSettings()["OutputFolder"], DefaultFolder());
}

TEST_F(TGuiTest, SettingsRoundTripThroughClose) {
    const QString gifs = QString::fromStdString(MakeFolder("gifs"));
    const QString out = QString::fromStdString(MakeFolder("out"));
    WriteSettings({{"LastDir", gifs}, {"OutputFolder", out}, {"L", "11"}, {"T", "22"}, {"W", "850"}, {"H", "480"}});
    {
        auto form = MakeForm();
        EXPECT_EQ(form->LastDir(), gifs);
        EXPECT_EQ(form->OutputFolder(), out);
        EXPECT_EQ(form->JamPathLabel1->Path(), out);
        EXPECT_EQ(form->FTree->currentIndex().data(QFileSystemModel::FilePathRole).toString(), gifs);
        // Moving and resizing after loading shows that close stores the current geometry, not the
        // loaded one.
        form->move(70, 80);
        form->resize(900, 500);
        form->close();
    }
    // Exact equality: Loop, BrowserTiming and Compact are written on close although never stored,
    // and any other key would fail the test.
    const std::map<QString, QString> expected = {{"LastDir", gifs}, {"OutputFolder", out}, {"L", "70"},
                                                 {"T", "80"}, {"W", "900"}, {"H", "500"},
                                                 {"Loop", "false"}, {"BrowserTiming", "false"},
                                                 {"Compact", "false"}};
    EXPECT_EQ(ReadSettings(), expected);
}

TEST_F(TGuiTest, SavedFolderThatNoLongerExistsLeavesTreeAtStart) {
    WriteSettings({{"LastDir", QString::fromStdString((Dir / "missing").string())}});
    auto form = MakeForm();
    EXPECT_EQ(form->FTree->currentIndex().data(QFileSystemModel::FilePathRole).toString(),
              QDir::homePath());
}

// ---- Keys -------------------------------------------------------------------

TEST_F(TGuiTest, EscAnywhereRequestsStopAndNeverCloses) {
    // "frmMain" is the form itself, which findChild does not search, hence the name check below.
    const char* targets[] = {"LV2", "FTree", "btnSelectFolder", "RB2", "frmMain"};
    for (const char* name : targets) {
        SCOPED_TRACE(name);
        // A new form per target, so each starts with no stop requested.
        auto form = MakeForm();
        form->show();
        QWidget* target = form->objectName() == name ? form.get() : form->findChild<QWidget*>(name);
        ASSERT_NE(target, nullptr);
        ASSERT_FALSE(form->StopRequested());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(form->StopRequested());
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(TGuiTest, EscWhileIdleThenStartConvertsNothing) {
    MakeFile("gifs/a.gif");
    MakeFile("gifs/b.gif");
    auto form = MakeForm();
    form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
    form->btnAddAll->click();
    // Esc while idle leaves a stop pending; the next Start ends before its first file, reports 0
    // of 2 and clears the flag.
    QTest::keyClick(form->LV1, Qt::Key_Escape);
    form->btnStart->click();
    EXPECT_TRUE(Log.Calls.empty());
    EXPECT_FALSE(form->StopRequested());
    ASSERT_EQ(Dialogs->Informations.size(), 1u);
    EXPECT_EQ(Dialogs->Informations[0].Caption, "Quorvane");
    // The total is padded to two places, giving the two spaces before "2".
    EXPECT_EQ(Dialogs->Informations[0].Text, "0 /  2 个文件已经被成功转换。" + Blanks18);
}

TEST_F(TGuiTest, F1OpensTheHelpFileOnlyWhenPresent) {
    auto form = MakeForm();
    EXPECT_EQ(form->HelpFile(), QString::fromStdString(ProgramFolder()) + "Quorvane.hlp");
    // Without the help file, F1 opens nothing.
    QTest::keyClick(form->LV2, Qt::Key_F1);
    EXPECT_TRUE(Dialogs->Opened.isEmpty());

    // The help file is created only if absent and removed only in that case, so an existing one is
    // left untouched.
    const bool created = !QFile::exists(form->HelpFile());
    if (created) QFile(form->HelpFile()).open(QIODevice::WriteOnly);
    QTest::keyClick(form->LV2, Qt::Key_F1);
    if (created) QFile::remove(form->HelpFile());
    EXPECT_EQ(Dialogs->Opened, QStringList{form->HelpFile()});
}

// ---- File selection and conversion list --------------------------------------

TEST_F(TGuiTest, FileListShowsOnlyTheFoldersGifFiles) {
    // The upper-case extension counts; c.txt and the folder named folder.gif must not be listed.
    const std::string a = MakeFile("mixed/A.GIF");
    const std::string b = MakeFile("mixed/b.gif");
    MakeFile("mixed/c.txt");
    MakeFolder("mixed/folder.gif");
    MakeFolder("empty/sub");
    MakeFile("empty/notes.txt");
    struct TFolderCase {
        const char* Folder;
        QStringList Files;
    };
    const TFolderCase cases[] = {
        {"mixed", {QString::fromStdString(a), QString::fromStdString(b)}},
        {"empty", {}},
    };
    auto form = MakeForm();
    for (const TFolderCase& c : cases) {
        SCOPED_TRACE(c.Folder);
        // Clearing the selection first keeps the previous folder's selection out of this case.
        SelectRows(form->LV1, {});
        form->SelectFolder(QString::fromStdString((Dir / c.Folder).string()));
        EXPECT_EQ(form->LastDir(), QString::fromStdString((Dir / c.Folder).string()));
        EXPECT_EQ(form->ShellIndex(), -1);
        EXPECT_EQ(ShownFiles(*form), c.Files);
        EXPECT_EQ(form->btnAdd->isEnabled(), !c.Files.isEmpty());
        EXPECT_EQ(form->btnAddAll->isEnabled(), !c.Files.isEmpty());
        if (!c.Files.isEmpty()) {
            // Row 1 selected gives the one-based position and the count: "2/2".
            SelectRows(form->LV1, {1});
            EXPECT_EQ(form->RzP2->text(), "文件：2/2");
            EXPECT_EQ(form->ShellIndex(), 1);
        } else {
            EXPECT_EQ(form->RzP2->text(), "");
        }
    }
}

TEST_F(TGuiTest, TreeShowsHiddenFoldersAndNoFiles) {
    MakeFile("top/.hidden/x.gif");
    MakeFile("top/file.gif");
    auto form = MakeForm();
    // The tree fills in the background: wait for the folder's children.
    auto* model = qobject_cast<QFileSystemModel*>(form->FTree->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex top = model->index(QString::fromStdString((Dir / "top").string()));
    // The model fills in the background; fetchMore starts loading, qWaitFor waits for the first
    // row, and the extra 100 ms lets file.gif arrive if it were going to be shown, so a count of 1
    // proves files are left out.
    model->fetchMore(top);
    (void)QTest::qWaitFor([&] { return model->rowCount(top) > 0; }, 3000);
    QTest::qWait(100);
    ASSERT_EQ(model->rowCount(top), 1);
    EXPECT_EQ(model->fileName(model->index(0, 0, top)), ".hidden");

    const QString hidden = QString::fromStdString((Dir / "top" / ".hidden").string());
    form->SelectFolder(hidden);
    EXPECT_EQ(form->LastDir(), hidden);
    EXPECT_EQ(ShownFiles(*form), QStringList{hidden + "/x.gif"});
}

class TListTest : public TGuiTest {
protected:
    // Five files 1.gif to 5.gif, so Files[i] is expected to be row i of LV1 and LV2.
    void SetUp() override {
        TGuiTest::SetUp();
        for (const char* name : {"1.gif", "2.gif", "3.gif", "4.gif", "5.gif"})
            Files << QString::fromStdString(MakeFile(std::string("gifs/") + name));
        Form = MakeForm();
        Form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
    }
    void TearDown() override {
        // The form is destroyed before the base fixture tears down.
        Form.reset();
        TGuiTest::TearDown();
    }
    // Maps row numbers to the expected paths, for example {1, 3} gives the paths of 2.gif and
    // 4.gif.
    QStringList Pick(std::initializer_list<int> rows) {
        QStringList picked;
        for (int row : rows) picked << Files[row];
        return picked;
    }
    QStringList Files;
    std::unique_ptr<TfrmMain> Form;
};

// Duplicates are kept; Remove stays disabled because nothing in LV2 is selected.
TEST_F(TListTest, AddingTheSameSelectionTwiceListsItTwice) {
    SelectRows(Form->LV1, {1, 3});
    Form->btnAdd->click();
    Form->btnAdd->click();
    EXPECT_EQ(Captions(*Form), Pick({1, 3, 1, 3}));
    EXPECT_TRUE(Form->btnStart->isEnabled());
    EXPECT_TRUE(Form->btnRemoveAll->isEnabled());
    EXPECT_FALSE(Form->btnRemove->isEnabled());
}

TEST_F(TListTest, AddingWithNothingSelectedAddsNothing) {
    Form->btnAdd->click();
    EXPECT_TRUE(Captions(*Form).isEmpty());
    EXPECT_FALSE(Form->btnStart->isEnabled());
}

TEST_F(TListTest, DoubleClickAddsTheSelection) {
    Form->show();
    QTreeWidgetItem* item = Form->LV1->topLevelItem(2);
    const QPoint at = Form->LV1->visualItemRect(item).center();
    // The first click selects row 2; the double-click then adds that selection.
    QTest::mouseClick(Form->LV1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Form->LV1->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Captions(*Form), Pick({2}));
}

TEST_F(TListTest, RemovingItemsTwoAndFourOfFiveKeepsTheRestInOrder) {
    Form->btnAddAll->click();
    ASSERT_EQ(Captions(*Form), Files);
    SelectRows(Form->LV2, {1, 3});
    EXPECT_TRUE(Form->btnRemove->isEnabled());
    Form->btnRemove->click();
    // Rows 1 and 3 go, 1.gif, 3.gif and 5.gif stay in order, and the selection is cleared.
    EXPECT_EQ(Captions(*Form), Pick({0, 2, 4}));
    EXPECT_EQ(Form->ListIndex(), -1);
    EXPECT_EQ(Form->RzP22->text(), "");
    EXPECT_FALSE(Form->btnRemove->isEnabled());
    EXPECT_TRUE(Form->btnStart->isEnabled());
}

TEST_F(TListTest, RemovingWithNothingSelectedRemovesNothing) {
    Form->btnAddAll->click();
    // The slot is called directly because clicking a disabled button does nothing in Qt; this
    // checks the slot's own guard.
    Form->btnRemoveClick();
    EXPECT_EQ(Captions(*Form), Files);
}

TEST_F(TListTest, RemoveAllEmptiesAndDisables) {
    Form->btnAddAll->click();
    SelectRows(Form->LV2, {2});
    ASSERT_EQ(Form->RzP22->text(), "文件：3/5");
    Form->btnRemoveAll->click();
    EXPECT_TRUE(Captions(*Form).isEmpty());
    EXPECT_FALSE(Form->btnStart->isEnabled());
    EXPECT_FALSE(Form->btnRemoveAll->isEnabled());
    EXPECT_EQ(Form->RzP22->text(), "");
    EXPECT_EQ(Form->ListIndex(), -1);
    // Clearing the list shrinks the preview image to 10×10 at the origin.
    EXPECT_EQ(Form->Image2->geometry(), QRect(0, 0, 10, 10));
}

TEST_F(TListTest, SelectionTextFollowsAddingAndDeselecting) {
    SelectRows(Form->LV1, {0});
    Form->btnAdd->click();
    SelectRows(Form->LV2, {0});
    EXPECT_EQ(Form->RzP22->text(), "文件：1/1");
    EXPECT_TRUE(Form->btnRemove->isEnabled());
    Form->btnAddAll->click();
    // Adding five more gives six rows while row 0 stays selected: "1/6".
    EXPECT_EQ(Form->RzP22->text(), "文件：1/6");
    SelectRows(Form->LV2, {});
    EXPECT_EQ(Form->RzP22->text(), "");
    EXPECT_FALSE(Form->btnRemove->isEnabled());
}

TEST_F(TGuiTest, FolderDialogConfirmChangesAndCancelKeeps) {
    auto form = MakeForm();
    const QString start = form->OutputFolder();
    // An empty answer stands for a cancelled chooser.
    Dialogs->ChosenFolder = "";
    form->btnSelectFolder->click();
    EXPECT_EQ(form->OutputFolder(), start);
    EXPECT_EQ(form->JamPathLabel1->Path(), start);

    const QString chosen = QString::fromStdString(MakeFolder("chosen"));
    Dialogs->ChosenFolder = chosen;
    form->btnSelectFolder->click();
    EXPECT_EQ(form->OutputFolder(), chosen);
    EXPECT_EQ(form->JamPathLabel1->Path(), chosen);
    // Both choosers start at the original folder because the first was cancelled.
    EXPECT_EQ(Dialogs->FolderStarts, (QStringList{start, start}));
}

TEST_F(TGuiTest, PathLabelElidesLongPathsKeepingBothEnds) {
    TPathLabel label;
    label.resize(185, 17);
    // The label keeps the full path in Path() but shows an elided, right-aligned text with both
    // ends kept.
    const QString path = "/" + QString(40, 'x') + "/middle/" + QString(40, 'y') + "/end";
    label.SetPath(path);
    EXPECT_EQ(label.Path(), path);
    EXPECT_NE(label.text(), path);
    EXPECT_TRUE(label.text().startsWith("/xx"));
    EXPECT_TRUE(label.text().endsWith("/end"));
    EXPECT_TRUE(label.alignment() & Qt::AlignRight);
}

// ---- Conversion run ---------------------------------------------------------

class TRunTest : public TGuiTest {
protected:
    // The output folder is stored before the form is made so the form reads it, then every file is
    // queued.
    void Prepare(std::initializer_list<const char*> names) {
        for (const char* name : names) MakeFile(std::string("gifs/") + name);
        Out = QString::fromStdString(MakeFolder("out"));
        WriteSettings({{"OutputFolder", Out}});
        Form = MakeForm();
        Form->SelectFolder(QString::fromStdString((Dir / "gifs").string()));
        Form->btnAddAll->click();
    }
    void TearDown() override {
        Form.reset();
        TGuiTest::TearDown();
    }
    bool Written(const char* name) { return fs::exists(Dir / "out" / name); }
    QString Out;
    std::unique_ptr<TfrmMain> Form;
};

TEST_F(TRunTest, ConvertsThreeFilesSkippingOneThatDoesNotLoad) {
    Prepare({"a.gif", "bad.gif", "c.gif"});
    std::vector<std::pair<QString, bool>> seen;
    // isVisibleTo is used because the form is never shown, so isVisible would always be false.
    Log.OnConvert = [&](const std::string&) { seen.emplace_back(Form->RzP->text(), Form->RzB->isVisibleTo(Form.get())); };
    Form->btnStart->click();
    ASSERT_EQ(Dialogs->Informations.size(), 1u);
    EXPECT_EQ(Dialogs->Informations[0].Caption, "Quorvane");
    EXPECT_EQ(Dialogs->Informations[0].Text, "2 /  3 个文件已经被成功转换。" + Blanks18);
    EXPECT_TRUE(Written("a.swf"));
    // "bad" does not load, produces no output and is not counted, giving 2 of 3.
    EXPECT_FALSE(Written("bad.swf"));
    EXPECT_TRUE(Written("c.swf"));
    const std::vector<std::pair<QString, bool>> expected = {
        {"正在转换：文件   1 /  3", true}, {"正在转换：文件   2 /  3", true}, {"正在转换：文件   3 /  3", true}};
    EXPECT_EQ(seen, expected);
    // After the run the progress text is cleared and the bar hidden again.
    EXPECT_EQ(Form->RzP->text(), "");
    EXPECT_FALSE(Form->RzB->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->Running());
    EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(TRunTest, SkipOptionLeavesExistingOutputs) {
    Prepare({"a.gif", "c.gif"});
    MakeFile("out/a.swf");
    // With a.swf already present and Skip chosen only c.gif is converted, and the skipped file
    // does not count as converted.
    Form->RB2->setChecked(true);
    Form->btnStart->click();
    ASSERT_EQ(Log.Calls.size(), 1u);
    EXPECT_EQ(Dialogs->Informations.at(0).Text, "1 /  2 个文件已经被成功转换。" + Blanks18);
}

TEST_F(TRunTest, ErrorEndsTheRunInAnErrorBox) {
    Prepare({"a.gif", "boom.gif", "c.gif"});
    Form->btnStart->click();
    // "boom" raises after a.gif was done, so c.gif is never reached and the error box shows the
    // raised message instead of a summary.
    EXPECT_EQ(Log.Calls.size(), 2u);
    EXPECT_TRUE(Dialogs->Informations.empty());
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_EQ(Dialogs->Errors[0].Caption, "Quorvane");
    EXPECT_EQ(Dialogs->Errors[0].Text, "disk full");
    EXPECT_EQ(Form->RzP->text(), "");
    EXPECT_FALSE(Form->RzB->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->Running());
    EXPECT_TRUE(Written("a.swf"));
}

TEST_F(TRunTest, SecondStartDuringARunDoesNothing) {
    Prepare({"a.gif", "b.gif", "c.gif"});
    Log.OnConvert = [&](const std::string&) {
        // Both clicks happen mid-run: the second Start is ignored and clearing the list does not
        // shorten the run.
        Form->btnStart->click();
        Form->btnRemoveAll->click();  // the run goes on over its own copy
    };
    Form->btnStart->click();
    EXPECT_EQ(Log.Calls.size(), 3u);
    ASSERT_EQ(Dialogs->Informations.size(), 1u);
    EXPECT_EQ(Dialogs->Informations[0].Text, "3 /  3 个文件已经被成功转换。" + Blanks18);
}

TEST_F(TRunTest, EscDuringTheSecondFileStopsAfterIt) {
    Prepare({"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"});
    Log.OnConvert = [&](const std::string&) {
        // Esc during the second file lets that file finish, stops before the third and leaves the
        // flag cleared afterwards.
        if (Log.Calls.size() == 2) QTest::keyClick(Form->LV2, Qt::Key_Escape);
    };
    Form->btnStart->click();
    EXPECT_EQ(Log.Calls.size(), 2u);
    EXPECT_EQ(Dialogs->Informations.at(0).Text, "2 /  5 个文件已经被成功转换。" + Blanks18);
    EXPECT_FALSE(Form->StopRequested());
}

TEST_F(TRunTest, ClosingDuringARunStopsItThenCloses) {
    Prepare({"a.gif", "b.gif", "c.gif"});
    Form->show();
    Log.OnConvert = [&](const std::string&) {
        if (Log.Calls.size() == 1) {
            // Close is refused while converting but asks the run to stop; after the first file the
            // form closes itself and saves its settings.
            EXPECT_FALSE(Form->close());
            EXPECT_TRUE(Form->isVisible());
        }
    };
    Form->btnStart->click();
    EXPECT_EQ(Log.Calls.size(), 1u);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ReadSettings()["OutputFolder"], Out);
}

TEST_F(TRunTest, DeletedOutputFolderIsReplacedByTheDefaultForTheRun) {
    Prepare({"a.gif"});
    fs::remove_all(Dir / "out");
    Form->btnStart->click();
    const QString fallback = DefaultFolder();
    EXPECT_EQ(Form->OutputFolder(), fallback);
    // The run swaps in the default folder because the chosen one was deleted after start-up.
    EXPECT_EQ(Form->JamPathLabel1->Path(), Out);  // the label is not refreshed
    const fs::path written = fs::path(fallback.toStdString()) / "a.swf";
    EXPECT_TRUE(fs::exists(written));
    // The output lands in the default folder outside Dir, so it is removed here.
    fs::remove(written);
}

}  // namespace
