// The main window: folder tree and GIF file list on the left, the conversion
// list on the right, output folder and overwrite option below, the status bar
// at the bottom. Settings are read once at start and written once on close.
#pragma once

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

#include "app/ConversionRun.h"
#include "app/gui/Anchors.h"
#include "app/gui/BrowserPreview.h"
#include "app/gui/ConversionChoices.h"
#include "app/gui/Dialogs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSettings;
class QStatusBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QItemSelection;

namespace qv {

class TfrmAbout;
class TImage;
class TPathLabel;
class TWindowHost;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // makeConverter converts the files of a run; dialogs answers the message
    // boxes and the folder chooser (the Qt dialogs when null).
    explicit TfrmMain(TConverterFactory makeConverter, std::shared_ptr<TDialogs> dialogs = nullptr,
                      QWidget* parent = nullptr);
    // The same, makeConverter given the 选项 menu's choices at each run.
    explicit TfrmMain(TChoiceConverterFactory makeConverter, std::shared_ptr<TDialogs> dialogs = nullptr,
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Controls, named as in the window's design.
    QMenuBar* TBToolbar1;
    QMenu* TBSubmenuItem1;
    QAction* About1;
    // Opens the page beside the movie written last; disabled until then.
    QAction* BrowserPreview1;
    // 选项: checkable entries for the movies a run writes, kept in the
    // settings: "Loop" (--loop), "BrowserTiming" (--timing browser) and
    // "Compact" (--compact).
    QMenu* TBSubmenuItem2;
    QAction* Loop1;
    QAction* BrowserTiming1;
    QAction* Compact1;
    QTreeView* FTree;
    QTreeWidget* LV1;
    QComboBox* CB1;
    QPushButton* btnAdd;
    QPushButton* btnAddAll;
    QCheckBox* ChB1;
    QScrollArea* BPanel1;
    TImage* Image1;
    QFrame* BV2;
    QLabel* L3;
    QTreeWidget* LV2;
    QPushButton* btnRemove;
    QPushButton* btnRemoveAll;
    QCheckBox* ChB2;
    QScrollArea* BPanel2;
    TImage* Image2;
    QFrame* BV4;
    QGroupBox* GroupBox2;
    TPathLabel* JamPathLabel1;
    QPushButton* btnSelectFolder;
    QGroupBox* GroupBox1;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QPushButton* btnStart;
    QStatusBar* RzSB1;
    QLabel* RzP2;
    QLabel* RzP;
    QProgressBar* RzB;
    QLabel* RzP22;
    TfrmAbout* frmAbout;

    // Handlers. None lets an exception out: an error is shown in an error box.
    void FormCreate();
    void FormClose();
    void FormKeyPress(QChar key);
    void About1Click();
    void BrowserPreview1Click();
    void readini();
    void writeini();
    void FTreeChange();
    void LV1Populated();
    void btnAddClick();
    void btnAddAllClick();
    void btnRemoveClick();
    void btnRemoveAllClick();
    void btnSelectFolderClick();
    void CheckList();
    void LV1SelectItem(QTreeWidgetItem* item, bool selected);
    void LV2SelectItem(QTreeWidgetItem* item, bool selected);
    // Preview panes: the GIF named by fileName, animated, centred in box
    // when smaller than it; the pane is cleared when the file is missing or
    // does not load.
    void ShowPreView(TImage* image, const QString& fileName, QScrollArea* box);
    void ChB1Click();
    void ChB2Click();
    // Shared by both images: a drag scrolls the pane when the image has
    // the hand cursor.
    void Image1MouseDown(TImage* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseMove(TImage* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseUp(TImage* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void btnStartClick();

    // Full path of the file at position row of LV1.
    QString LV1Path(int row) const;
    // "文件：3/12": 1-based position and number of items.
    static QString SelectionText(int index, int count);
    // Shows folder in the tree and lists its GIF files.
    void SelectFolder(const QString& folder);

    // The 选项 menu's entries as they are checked now.
    TConversionChoices Choices() const;
    QString LastDir() const { return FLastDir; }
    // The movie a run wrote last; empty before any.
    QString LastMovie() const { return FLastMovie; }
    QString OutputFolder() const { return FOutputFolder; }
    QString HelpFile() const { return FHelpFile; }
    int ShellIndex() const { return FShellIndex; }
    bool Dragging() const { return FDragging; }
    int ListIndex() const { return FListIndex; }
    bool StopRequested() const { return FStopRequested; }
    bool Running() const { return FRunning; }
    bool CommandLineMode() const { return FCommandLineMode; }
    // 128 + the signal's number once a stop signal closed the window, else 0.
    int ExitStatus() const { return FExitStatus; }

    // A stop signal (Ctrl-C, SIGTERM, SIGHUP) arrived: a run stops after its
    // current step and cleans up; then the window closes as on a normal close.
    void StopSignalled(int signal);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TWindowHost;

    void CreateControls();
    // Stop signals and the end of the session reach the window through its event loop.
    void WatchStopSignals();
    bool FormKeyDown(QKeyEvent* event);
    void OpenHelp();
    void FillFileList(const QString& folder);
    // Empty picture at (0, 0), 10 x 10; the cursor stays.
    void ClearPane(TImage* image);
    QScrollArea* BoxOf(TImage* image) const;
    void ListSelectionChanged(QTreeWidget* list, const QItemSelection& selected,
                              const QItemSelection& deselected);
    // Opens the settings, creating them when absent; null when impossible.
    std::unique_ptr<QSettings> OpenKey();
    // Runs a handler body; an exception ends up in an error box.
    template <class F>
    void Guard(F&& body);
    void ShowError(std::exception_ptr error);

    QFileSystemModel* FTreeModel = nullptr;
    TAnchorLayout FLayout;
    TChoiceConverterFactory FMakeConverter;
    std::shared_ptr<TDialogs> FDialogs;

    QString FLastDir;
    QString FOutputFolder;
    QString FLastMovie;
    // Made at the first browser preview; its folder and server live as long as the window.
    std::unique_ptr<TBrowserPreview> FBrowserPreview;
    QString FHelpFile;
    int FShellIndex = -1;
    int FListIndex = -1;
    int FDragX = 0;
    int FDragY = 0;
    bool FDragging = false;
    bool FCommandLineMode = false;
    bool FStopRequested = false;
    // A run is going on; a close during it waits for its end.
    bool FRunning = false;
    bool FCloseAfterRun = false;
    int FExitStatus = 0;
};

}  // namespace qv
