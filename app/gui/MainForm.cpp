/*
 * Builds and runs the main window: a folder tree fills a list of GIF files, selected files are
 * added to a conversion list, and each list previews its current file in a scroll box that can be
 * panned by dragging. Controls are placed once at an 804 x 469 design size, and an anchor layout
 * moves them whenever the window is resized. Settings are read when the form is created and
 * written when it closes. A conversion run reports status, progress and stop requests through a
 * TWindowHost on the form. Esc, a close or a stop signal sets a stop request that the run sees
 * between steps, and a close waits until the run returns. Every handler runs under Guard, so an
 * exception becomes an error box instead of leaving the event loop.
 */
#include "app/gui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSessionManager>
#include <QScrollBar>
#include <QSettings>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTreeView>
#include <QTreeWidget>

#include <csignal>
#include <exception>
#include <unistd.h>
#include <vector>

#include "app/gui/AboutForm.h"
#include "app/gui/BrowserPreview.h"
#include "app/gui/ImageControl.h"
#include "app/gui/Look.h"
#include "app/gui/PathLabel.h"
#include "app/HtmlPage.h"
#include "app/OutputPaths.h"
#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/StopSignals.h"

namespace qv {

namespace {

// The design size is also the smallest the window may get, set in FormCreate. DesignLeft and
// DesignTop hold only until readini applies the saved position.
constexpr int DesignWidth = 804;
constexpr int DesignHeight = 469;
constexpr int DesignLeft = 192;
constexpr int DesignTop = 114;
constexpr int StatusBarHeight = 19;
constexpr int PaneWidth = 120;
const QString Caption = QStringLiteral("Quorvane");

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, bool enabled) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setEnabled(enabled);
    return button;
}

// The panes are made without a parent. The status bar takes them over when they are added to it.
QLabel* MakePane(const char* name) {
    auto* pane = new QLabel;
    pane->setObjectName(QString::fromLatin1(name));
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setLineWidth(1);
    return pane;
}

// The tooltip repeats the text, so a pane too narrow for the text still shows it in full on hover.
void SetPane(QLabel* pane, const QString& text) {
    pane->setText(text);
    pane->setToolTip(text);
}

QFrame* MakeBevel(QWidget* parent, const char* name, QFrame::Shape shape) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QString::fromLatin1(name));
    bevel->setFrameShape(shape);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

// Report view of one column without header: rows are selected whole.
QTreeWidget* MakeList(QWidget* parent, const char* name) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(1);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Border of a preview box: its client area is 4 pixels narrower and lower.
constexpr int PreviewBorder = 2;

// Scroll box holding an image control at (48, 24), 105 x 105. The box
// scrolls over a canvas that holds the image and is at least as large as
// the box's client area.
QScrollArea* MakePreviewBox(QWidget* parent, const char* name, const char* imageName, TImage*& image,
                            const QSize& size) {
    auto* box = new QScrollArea(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(PreviewBorder);
    box->resize(size);
    auto* canvas = new QWidget;
    image = new TImage(canvas);
    image->setObjectName(QString::fromLatin1(imageName));
    image->setGeometry(48, 24, 105, 105);
    // The canvas is not resized with the box, so it can be given the picture's extent for
    // scrolling. It starts at the box's client size, 4 pixels smaller each way: a 201 x 153 box
    // gets a 197 x 149 canvas.
    box->setWidgetResizable(false);
    box->setWidget(canvas);
    canvas->resize(size - QSize(2 * PreviewBorder, 2 * PreviewBorder));
    return box;
}

std::string ToStd(const QString& s) { return s.toStdString(); }

}  // namespace

// The window's side of a conversion run.
class TWindowHost : public TConversionHost {
public:
    // The host holds a reference to the form. btnStartClick makes one on the stack for each run,
    // so the host never outlives the form.
    explicit TWindowHost(TfrmMain& form) : FForm(form) {}
    void SetStatusText(const std::string& text) override {
        SetPane(FForm.RzP, QString::fromStdString(text));
    }
    // The progress bar is hidden outside runs and shown only when the run asks for it.
    void SetProgressVisible(bool visible) override { FForm.RzB->setVisible(visible); }
    void SetProgress(int percent) override { FForm.RzB->setValue(percent); }
    // Processing events here is what lets Esc, close requests and stop signals reach the form
    // while a run goes on.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    // The stop flag lives on the form, where FormKeyPress, closeEvent and StopSignalled set it.
    bool StopRequested() override { return FForm.FStopRequested; }
    void ClearStopRequest() override { FForm.FStopRequested = false; }
    void ShowClosingMessage(const std::string& text) override {
        // The closing message goes through FDialogs, so a replacement TDialogs can answer it
        // without a user.
        FForm.FDialogs->Information(&FForm, Caption, QString::fromStdString(text));
    }

private:
    TfrmMain& FForm;
};

// Adapter for factories that ignore the menu choices: each run gets make()'s converter whatever is
// checked.
TfrmMain::TfrmMain(TConverterFactory makeConverter, std::shared_ptr<TDialogs> dialogs,
                   QWidget* parent)
    : TfrmMain(TChoiceConverterFactory([make = std::move(makeConverter)](const TConversionChoices&) {
                   return make();
               }),
               std::move(dialogs), parent) {}

// A null dialogs object gets the default TDialogs. The controls are made first because FormCreate
// and readini set their state. FormCreate runs under Guard, so a failure there shows an error box
// instead of throwing out of the constructor.
TfrmMain::TfrmMain(TChoiceConverterFactory makeConverter, std::shared_ptr<TDialogs> dialogs,
                   QWidget* parent)
    : QWidget(parent),
      FLayout(QSize(DesignWidth, DesignHeight)),
      FMakeConverter(std::move(makeConverter)),
      FDialogs(dialogs ? std::move(dialogs) : std::make_shared<TDialogs>()) {
    CreateControls();
    WatchStopSignals();
    Guard([this] { FormCreate(); });
}

void TfrmMain::WatchStopSignals() {
    // A negative descriptor means there is nothing to watch, and stop signals then reach the
    // window only through the session hook below.
    const int fd = StopSignalDescriptor();
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
            char bytes[16];
            // Every pending byte is read before StopSignal is asked which signal arrived. A result
            // of zero means none, and nothing happens.
            while (::read(fd, bytes, sizeof bytes) > 0) {
            }
            if (const int signal = StopSignal()) StopSignalled(signal);
        });
    }
    // The session ends: a run stops after its current step and cleans up,
    // as on SIGTERM.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            // Only a running conversion is stopped here. An idle window is left untouched.
            if (FRunning) RaiseStopSignal(SIGTERM);
        });
    }
}

TfrmMain::~TfrmMain() = default;

template <class F>
void TfrmMain::Guard(F&& body) {
    // Exceptions of any type stop here and are shown. The rest of the handler's steps are skipped.
    try {
        body();
    } catch (...) {
        ShowError(std::current_exception());
    }
}

void TfrmMain::ShowError(std::exception_ptr error) {
    QString message;
    // Rethrowing sorts the error by type: the program's Exception gives its Message, other
    // standard exceptions give what() in the local 8-bit encoding, and anything else a fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        message = QString::fromStdString(e.Message());
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // A failing error box is swallowed, because Guard's callers expect nothing to escape.
    try {
        FDialogs->Error(this, Caption, message);
    } catch (...) {
    }
}

void TfrmMain::CreateControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption);
    setFont(InterfaceFont());
    resize(DesignWidth, DesignHeight);
    // Position and size here hold only until readini applies the saved values.
    move(DesignLeft, DesignTop);

    TBToolbar1 = new QMenuBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    // A non-native bar keeps the menu inside the window, where the anchor layout places it at 66 x
    // 20.
    TBToolbar1->setNativeMenuBar(false);
    // Narrow enough for the one two-character item in its 33-pixel width.
    TBToolbar1->setStyleSheet(QStringLiteral(
        "QMenuBar { padding: 0px; margin: 0px; spacing: 0px; }"
        "QMenuBar::item { padding: 2px 3px; margin: 0px; }"));
    TBSubmenuItem1 = TBToolbar1->addMenu(QStringLiteral("关于"));
    TBSubmenuItem1->setObjectName(QStringLiteral("TBSubmenuItem1"));
    TBSubmenuItem1->setProperty("Tag", 99);
    About1 = TBSubmenuItem1->addAction(QStringLiteral("关于"));
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, [this] { Guard([this] { About1Click(); }); });
    BrowserPreview1 = TBSubmenuItem1->addAction(QStringLiteral("在浏览器中预览"));
    BrowserPreview1->setObjectName(QStringLiteral("BrowserPreview1"));
    // The item is enabled after the first run that converts a file, once FLastMovie is set.
    BrowserPreview1->setEnabled(false);
    connect(BrowserPreview1, &QAction::triggered, this,
            [this] { Guard([this] { BrowserPreview1Click(); }); });
    TBSubmenuItem2 = TBToolbar1->addMenu(QStringLiteral("选项"));
    TBSubmenuItem2->setObjectName(QStringLiteral("TBSubmenuItem2"));
    auto addChoice = [this](const char* name, const QString& caption) {
        QAction* action = TBSubmenuItem2->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        return action;
    };
    Loop1 = addChoice("Loop1", QStringLiteral("按GIF的循环次数播放"));
    BrowserTiming1 = addChoice("BrowserTiming1", QStringLiteral("按浏览器的速度播放"));
    Compact1 = addChoice("Compact1", QStringLiteral("紧凑输出"));
    // Room for the two two-character items.
    FLayout.Add(TBToolbar1, QRect(0, 0, 66, 20));

    FTreeModel = new QFileSystemModel(this);
    // Only folders appear in the tree. The GIF files of the current folder are listed in LV1.
    FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    FTreeModel->setRootPath(QDir::rootPath());
    // Folders load in the background: keep the selected one in sight while
    // the folders above it fill in.
    connect(FTreeModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        const QString current = FTreeModel->filePath(FTree->currentIndex());
        if (!current.isEmpty() && (current == path || current.startsWith(path)))
            FTree->scrollTo(FTree->currentIndex());
    });
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("FTree"));
    FTree->setModel(FTreeModel);
    FTree->setHeaderHidden(true);
    // Only column 0, the name, stays visible. The other columns of the file-system model are
    // hidden.
    for (int column = 1; column < FTreeModel->columnCount(); ++column) FTree->hideColumn(column);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                // FTreeChange runs first, so FLastDir already holds the new folder when the list
                // is filled from it.
                Guard([this] { FTreeChange(); });
                // The link between tree and list: the list shows the tree's folder.
                Guard([this] { FillFileList(FLastDir); });
            });
    // Anchored left, top and bottom: the tree grows taller with the window but keeps its width and
    // position.
    FLayout.Add(FTree, QRect(8, 24, 201, 169), akLeft | akTop | akBottom);

    LV1 = MakeList(this, "LV1");
    // Mouse clicks reach the list's viewport, not the list itself, so the double-click filter is
    // installed on the viewport.
    LV1->viewport()->installEventFilter(this);
    connect(LV1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& s, const QItemSelection& d) { ListSelectionChanged(LV1, s, d); });
    FLayout.Add(LV1, QRect(220, 24, 201, 169), akLeft | akTop | akBottom);

    CB1 = new QComboBox(this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->addItem(QStringLiteral("CompuServe GIF (*.GIF)"));
    FLayout.Add(CB1, QRect(220, 202, 201, 21), akLeft | akBottom);

    btnAdd = MakeButton(this, "btnAdd", QStringLiteral("添加 >>"), false);
    connect(btnAdd, &QPushButton::clicked, this, [this] { Guard([this] { btnAddClick(); }); });
    FLayout.Add(btnAdd, QRect(256, 266, 129, 25), akLeft | akBottom);
    btnAddAll = MakeButton(this, "btnAddAll", QStringLiteral("全部添加 >>"), false);
    connect(btnAddAll, &QPushButton::clicked, this, [this] { Guard([this] { btnAddAllClick(); }); });
    FLayout.Add(btnAddAll, QRect(256, 298, 129, 25), akLeft | akBottom);

    ChB1 = new QCheckBox(QStringLiteral("预览"), this);
    ChB1->setObjectName(QStringLiteral("ChB1"));
    ChB1->setChecked(true);
    connect(ChB1, &QCheckBox::toggled, this, [this] { Guard([this] { ChB1Click(); }); });
    FLayout.Add(ChB1, QRect(283, 330, 97, 17), akLeft | akBottom);

    BPanel1 = MakePreviewBox(this, "BPanel1", "Image1", Image1, QSize(201, 153));
    FLayout.Add(BPanel1, QRect(8, 202, 201, 153), akLeft | akBottom);

    BV2 = MakeBevel(this, "BV2", QFrame::VLine);
    FLayout.Add(BV2, QRect(432, 0, 2, 365), akLeft | akTop | akBottom);

    L3 = new QLabel(QStringLiteral("将要被转换的文件列表："), this);
    L3->setObjectName(QStringLiteral("L3"));
    FLayout.Add(L3, QRect(444, 6, 130, 13));

    LV2 = MakeList(this, "LV2");
    LV2->setHeaderLabels({QStringLiteral("aaa")});
    // The column is sized to its contents, so a long path widens it and the list scrolls instead
    // of cutting the path off.
    LV2->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    LV2->header()->setStretchLastSection(true);
    connect(LV2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& s, const QItemSelection& d) { ListSelectionChanged(LV2, s, d); });
    // Anchored on all four sides, the conversion list takes every extra pixel of width and height.
    FLayout.Add(LV2, QRect(444, 24, 354, 169), akLeft | akTop | akRight | akBottom);

    btnRemove = MakeButton(this, "btnRemove", QStringLiteral("移除"), false);
    connect(btnRemove, &QPushButton::clicked, this, [this] { Guard([this] { btnRemoveClick(); }); });
    // With no horizontal anchor, the centre scales with the width. At a window width of 1004, the
    // centre 515 becomes 515*1004/804 = 643, so x = 643 - 64 = 579.
    FLayout.Add(btnRemove, QRect(451, 266, 129, 25), akBottom);
    btnRemoveAll = MakeButton(this, "btnRemoveAll", QStringLiteral("全部移除"), false);
    connect(btnRemoveAll, &QPushButton::clicked, this,
            [this] { Guard([this] { btnRemoveAllClick(); }); });
    FLayout.Add(btnRemoveAll, QRect(451, 298, 129, 25), akBottom);

    ChB2 = new QCheckBox(QStringLiteral("预览"), this);
    ChB2->setObjectName(QStringLiteral("ChB2"));
    ChB2->setChecked(true);
    connect(ChB2, &QCheckBox::toggled, this, [this] { Guard([this] { ChB2Click(); }); });
    FLayout.Add(ChB2, QRect(478, 330, 97, 17), akBottom);

    BPanel2 = MakePreviewBox(this, "BPanel2", "Image2", Image2, QSize(201, 153));
    // Anchored right and bottom, the second preview box follows the window's bottom-right corner
    // and keeps its size.
    FLayout.Add(BPanel2, QRect(597, 202, 201, 153), akRight | akBottom);

    // Both images share the same three mouse handlers. The sender tells which box to pan.
    for (TImage* image : {Image1, Image2}) {
        image->OnMouseDown = [this](TImage* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y) { Guard([&] { Image1MouseDown(sender, button, shift, x, y); }); };
        image->OnMouseMove = [this](TImage* sender, Qt::KeyboardModifiers shift, int x, int y) {
            Guard([&] { Image1MouseMove(sender, shift, x, y); });
        };
        image->OnMouseUp = [this](TImage* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                  int y) { Guard([&] { Image1MouseUp(sender, button, shift, x, y); }); };
    }

    BV4 = MakeBevel(this, "BV4", QFrame::HLine);
    FLayout.Add(BV4, QRect(8, 364, 788, 2), akLeft | akRight | akBottom);

    GroupBox2 = new QGroupBox(QStringLiteral(" 输出文件夹 "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    JamPathLabel1 = new TPathLabel(GroupBox2);
    JamPathLabel1->setObjectName(QStringLiteral("JamPathLabel1"));
    JamPathLabel1->setGeometry(12, 32, 185, 17);
    btnSelectFolder = MakeButton(GroupBox2, "btnSelectFolder", QStringLiteral("选择..."), true);
    btnSelectFolder->setGeometry(206, 26, 59, 25);
    connect(btnSelectFolder, &QPushButton::clicked, this,
            [this] { Guard([this] { btnSelectFolderClick(); }); });
    FLayout.Add(GroupBox2, QRect(8, 372, 277, 69), akLeft | akBottom);

    GroupBox1 = new QGroupBox(QStringLiteral(" 覆盖选项 "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    RB1 = new QRadioButton(QStringLiteral("覆盖，如果已存在"), GroupBox1);
    RB1->setObjectName(QStringLiteral("RB1"));
    RB1->setGeometry(12, 20, 120, 17);
    // Overwriting is the default. Only a checked RB2 makes the run skip movies that already exist.
    RB1->setChecked(true);
    RB2 = new QRadioButton(QStringLiteral("跳过"), GroupBox1);
    RB2->setObjectName(QStringLiteral("RB2"));
    RB2->setGeometry(12, 42, 120, 17);
    FLayout.Add(GroupBox1, QRect(296, 372, 137, 69), akLeft | akBottom);

    btnStart = MakeButton(this, "btnStart", QStringLiteral("立即转换"), false);
    connect(btnStart, &QPushButton::clicked, this, [this] { Guard([this] { btnStartClick(); }); });
    FLayout.Add(btnStart, QRect(451, 398, 129, 25), akBottom);

    RzSB1 = new QStatusBar(this);
    RzSB1->setObjectName(QStringLiteral("RzSB1"));
    RzSB1->setSizeGripEnabled(false);
    RzSB1->setContentsMargins(0, 0, 0, 0);
    RzP2 = MakePane("RzP2");
    RzP2->setFixedWidth(PaneWidth);
    RzP = MakePane("RzP");
    RzB = new QProgressBar;
    RzB->setObjectName(QStringLiteral("RzB"));
    RzB->setRange(0, 100);
    RzB->setValue(0);
    RzB->setFixedWidth(PaneWidth);
    RzP22 = MakePane("RzP22");
    RzP22->setFixedWidth(PaneWidth);
    RzSB1->addWidget(RzP2);
    RzSB1->addWidget(RzP, 1);
    RzSB1->addPermanentWidget(RzB);
    RzSB1->addPermanentWidget(RzP22);
    RzB->setVisible(false);
    // The status bar is outside the anchor layout. resizeEvent pins it to the bottom edge at full
    // width.
    RzSB1->setGeometry(0, DesignHeight - StatusBarHeight, DesignWidth, StatusBarHeight);

    frmAbout = new TfrmAbout(this);

    // Esc and F1 pressed anywhere in the window reach FormKeyDown before the focused control sees
    // them.
    new TKeyPreview(this, [this](QKeyEvent* event) { return FormKeyDown(event); });

    // The tree starts at the user's home folder, as the desktop's stand-in.
    SelectFolder(QDir::homePath());
}

void TfrmMain::FormCreate() {
    FStopRequested = false;
    QCoreApplication::setApplicationName(Caption);
    FHelpFile = QString::fromStdString(ProgramFolder()) + QStringLiteral("Quorvane.hlp");
    CB1->setCurrentIndex(0);
    FShellIndex = -1;
    FListIndex = -1;
    FDragging = false;
    // The design size is the smallest the window can be made.
    setMinimumSize(size());
    FTree->setFont(font());
    LV1->setFont(FTree->font());
    LV1->setColumnWidth(0, LV1->width() - 4);
    // readini may move and resize the window, which is why the minimum size was taken from the
    // design size before it runs.
    readini();
    LV2->clear();
    // The window is never in command-line mode, so FormClose always writes the settings.
    FCommandLineMode = false;
}

std::unique_ptr<QSettings> TfrmMain::OpenKey() {
    const QString fileName =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Olvenda"), Caption)
            .fileName();
    // Opening creates the settings when they do not exist yet.
    if (!QFileInfo::exists(fileName)) {
        // The settings file and its folder are created empty before QSettings opens them. If
        // either step fails, the result is null.
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return nullptr;
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return nullptr;
    }
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Olvenda"), Caption);
    // A file QSettings cannot read or parse also gives null, and the caller then skips reading or
    // writing without a message.
    if (settings->status() != QSettings::NoError) return nullptr;
    // All values live in the group "1.0", the same group the command-line run reads the output
    // folder from.
    settings->beginGroup(QStringLiteral("1.0"));
    return settings;
}

void TfrmMain::readini() {
    std::unique_ptr<QSettings> key = OpenKey();
    if (!key) return;
    FLastDir = key->value(QStringLiteral("LastDir")).toString();
    FOutputFolder = key->value(QStringLiteral("OutputFolder")).toString();
    // A saved output folder that no longer exists falls back to the default output folder.
    if (!DirectoryExists(ToStd(FOutputFolder)))
        FOutputFolder = QString::fromStdString(DefaultOutputFolder());
    JamPathLabel1->SetPath(FOutputFolder);
    // Selecting the folder fires the tree's currentChanged, which sets FLastDir and fills LV1.
    if (!FLastDir.isEmpty() && DirectoryExists(ToStd(FLastDir))) SelectFolder(FLastDir);
    Loop1->setChecked(key->value(QStringLiteral("Loop"), false).toBool());
    BrowserTiming1->setChecked(key->value(QStringLiteral("BrowserTiming"), false).toBool());
    Compact1->setChecked(key->value(QStringLiteral("Compact"), false).toBool());

    // Left, top, width, height in that order; the first one missing or not a
    // number stops the reading and puts the window at the top-left corner.
    const char* names[] = {"L", "T", "W", "H"};
    for (int i = 0; i < 4; ++i) {
        const QVariant value = key->value(QString::fromLatin1(names[i]));
        bool ok = false;
        // A value such as " 120 " is trimmed and accepted. For example, with L=50, T=40 and no W,
        // the window moves to (50, 40) and then to (0, 0), keeping its design size.
        const int n = value.isValid() ? value.toString().trimmed().toInt(&ok) : 0;
        if (!ok) {
            move(0, 0);
            return;
        }
        switch (i) {
            case 0: move(n, y()); break;
            case 1: move(x(), n); break;
            case 2: resize(n, height()); break;
            default: resize(width(), n); break;
        }
    }
}

void TfrmMain::writeini() {
    std::unique_ptr<QSettings> key = OpenKey();
    if (!key) return;
    key->setValue(QStringLiteral("LastDir"), FLastDir);
    key->setValue(QStringLiteral("OutputFolder"), FOutputFolder);
    key->setValue(QStringLiteral("L"), x());
    key->setValue(QStringLiteral("T"), y());
    key->setValue(QStringLiteral("W"), width());
    key->setValue(QStringLiteral("H"), height());
    key->setValue(QStringLiteral("Loop"), Loop1->isChecked());
    key->setValue(QStringLiteral("BrowserTiming"), BrowserTiming1->isChecked());
    key->setValue(QStringLiteral("Compact"), Compact1->isChecked());
    // The values are synced at once, so they are on disk before the window goes away.
    key->sync();
}

// Read once at the start of each run, so toggling a menu item during a run affects only later
// runs.
TConversionChoices TfrmMain::Choices() const {
    TConversionChoices choices;
    choices.Loop = Loop1->isChecked();
    choices.BrowserTiming = BrowserTiming1->isChecked();
    choices.Compact = Compact1->isChecked();
    return choices;
}

void TfrmMain::FormClose() {
    if (!FCommandLineMode) writeini();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A close during a run is refused for now. The stop request ends the run, and btnStartClick
    // then closes the window.
    if (FRunning) {
        // The run stops before its next file; the window closes after it.
        FStopRequested = true;
        FCloseAfterRun = true;
        event->ignore();
        return;
    }
    Guard([this] { FormClose(); });
    event->accept();
}

void TfrmMain::StopSignalled(int signal) {
    // 128 plus the signal number gives 130 for SIGINT and 143 for SIGTERM, the statuses RunWindow
    // returns.
    FExitStatus = 128 + signal;
    if (FRunning) {
        // The run sees the signal at its next step and ends; the window closes after it.
        FStopRequested = true;
        FCloseAfterRun = true;
        return;
    }
    // When idle, close() goes through closeEvent, which saves the settings.
    close();
}

void TfrmMain::FormKeyPress(QChar key) {
    // Character 27 is Esc. It only asks a running conversion to stop and does nothing else.
    if (key.unicode() == 27) FStopRequested = true;
}

bool TfrmMain::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Guard([this] { FormKeyPress(QChar(27)); });
        return true;
    }
    if (event->key() == Qt::Key_F1) {
        Guard([this] { OpenHelp(); });
        return true;
    }
    // Any other key goes on to the focused control.
    return false;
}

void TfrmMain::OpenHelp() {
    // A help file that is missing is ignored without a message.
    if (QFileInfo(FHelpFile).isFile()) FDialogs->OpenDocument(FHelpFile);
}

void TfrmMain::About1Click() { FDialogs->ShowModal(frmAbout); }

void TfrmMain::BrowserPreview1Click() {
    if (FLastMovie.isEmpty()) return;
    // Served over http://127.0.0.1: browsers do not start the player's
    // WebAssembly on file:// pages.
    if (!FBrowserPreview) FBrowserPreview = std::make_unique<TBrowserPreview>(RufflePlayerSource());
    FDialogs->OpenUrl(FBrowserPreview->Prepare(ToStd(FLastMovie)));
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FLayout.Apply(size());
    RzSB1->setGeometry(0, height() - StatusBarHeight, width(), StatusBarHeight);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // A double click in the file list adds its selection.
    if (watched == LV1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        Guard([this] { btnAddClick(); });
    // The event still goes on to the viewport, so Qt's own handling of the double click is kept.
    return QWidget::eventFilter(watched, event);
}

QString TfrmMain::SelectionText(int index, int count) {
    // The position shown is one-based: index 0 of 5 reads 文件：1/5.
    return QStringLiteral("文件：%1/%2").arg(index + 1).arg(count);
}

QString TfrmMain::LV1Path(int row) const {
    QTreeWidgetItem* item = LV1->topLevelItem(row);
    // The row's full path is kept in UserRole, and the visible text is only the file name. A row
    // past the end gives an empty path.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void TfrmMain::SelectFolder(const QString& folder) {
    const QModelIndex index = FTreeModel->index(folder);
    if (!index.isValid()) return;
    // Every ancestor is expanded so that the folder itself can be shown and scrolled to.
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        FTree->expand(above);
    FTree->setCurrentIndex(index);
    FTree->scrollTo(index);
}

void TfrmMain::FTreeChange() {
    // FShellIndex is reset because its row belonged to the previous folder's list.
    FLastDir = FTreeModel->filePath(FTree->currentIndex());
    FShellIndex = -1;
}

void TfrmMain::FillFileList(const QString& folder) {
    // Items leave the list unselected first, as any removal does.
    LV1->clearSelection();
    LV1->clear();
    // Only *.gif files are listed, sorted by name without regard to case.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.gif")}, QDir::Files,
                                   QDir::Name | QDir::IgnoreCase);
    QList<QTreeWidgetItem*> items;
    for (const QFileInfo& file : files) {
        auto* item = new QTreeWidgetItem(QStringList{file.fileName()});
        item->setData(0, Qt::UserRole, file.absoluteFilePath());
        items.append(item);
    }
    LV1->addTopLevelItems(items);
    LV1Populated();
}

void TfrmMain::LV1Populated() { CheckList(); }

void TfrmMain::CheckList() {
    // The buttons follow the lists: Remove All and Start need entries in LV2, and Add and Add All
    // need files in LV1. btnRemove is left alone here, because LV2SelectItem sets it.
    const bool listed = LV2->topLevelItemCount() > 0;
    btnRemoveAll->setEnabled(listed);
    btnStart->setEnabled(listed);
    const bool shown = LV1->topLevelItemCount() > 0;
    btnAdd->setEnabled(shown);
    btnAddAll->setEnabled(shown);
    if (!shown) SetPane(RzP2, QString());
    if (FListIndex == -1)
        SetPane(RzP22, QString());
    else
        SetPane(RzP22, SelectionText(FListIndex, LV2->topLevelItemCount()));
}

void TfrmMain::btnAddClick() {
    // No duplicate check: a file added twice is listed twice.
    for (int i = 0; i < LV1->topLevelItemCount(); ++i)
        if (LV1->topLevelItem(i)->isSelected())
            LV2->addTopLevelItem(new QTreeWidgetItem(QStringList{LV1Path(i)}));
    CheckList();
}

void TfrmMain::btnAddAllClick() {
    for (int i = 0; i < LV1->topLevelItemCount(); ++i)
        LV2->addTopLevelItem(new QTreeWidgetItem(QStringList{LV1Path(i)}));
    CheckList();
}

void TfrmMain::btnRemoveClick() {
    int i = 0;
    // i advances only when nothing was taken, since taking an item shifts the later rows up by
    // one.
    while (i < LV2->topLevelItemCount()) {
        QTreeWidgetItem* item = LV2->topLevelItem(i);
        if (item->isSelected()) {
            // The item is deselected first so the selection handlers see it leave before it is
            // deleted.
            item->setSelected(false);
            delete LV2->takeTopLevelItem(i);
        } else {
            ++i;
        }
    }
    FListIndex = -1;
    ClearPane(Image2);
    CheckList();
}

void TfrmMain::btnRemoveAllClick() {
    LV2->clearSelection();
    LV2->clear();
    FListIndex = -1;
    ClearPane(Image2);
    CheckList();
}

void TfrmMain::btnSelectFolderClick() {
    // The chooser opens at the current output folder. A cancel leaves the folder unchanged.
    const QString chosen = FDialogs->ExistingDirectory(this, FOutputFolder);
    if (chosen.isEmpty()) return;
    FOutputFolder = chosen;
    JamPathLabel1->SetPath(FOutputFolder);
}

// Any image other than Image1 is treated as Image2.
QScrollArea* TfrmMain::BoxOf(TImage* image) const { return image == Image1 ? BPanel1 : BPanel2; }

namespace {

// Lets the box scroll over an image of the given extent (right and bottom
// edge), with the bars it needs shown and the others hidden.
void SetScrollRange(QScrollArea* box, int extentWidth, int extentHeight, bool horizontal, bool vertical) {
    // The bars are forced on or off, never automatic, so the client size computed below matches
    // what is shown.
    box->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int clientWidth = box->width() - 2 * box->frameWidth() -
                            (vertical ? box->verticalScrollBar()->sizeHint().width() : 0);
    const int clientHeight = box->height() - 2 * box->frameWidth() -
                             (horizontal ? box->horizontalScrollBar()->sizeHint().height() : 0);
    // The canvas never gets smaller than the client area, so a small picture leaves nothing to
    // scroll.
    box->widget()->resize(std::max(clientWidth, extentWidth), std::max(clientHeight, extentHeight));
}

}  // namespace

void TfrmMain::ClearPane(TImage* image) {
    image->SetPicture(nullptr);
    // An empty pane shrinks the image to 10 x 10 at the origin and removes both bars.
    image->setGeometry(0, 0, 10, 10);
    SetScrollRange(BoxOf(image), 10, 10, false, false);
}

void TfrmMain::ShowPreView(TImage* image, const QString& fileName, QScrollArea* box) {
    auto gif = std::make_unique<TGIFImage>();
    // A missing path, or a path that is not a file, empties the pane without trying to load it.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        ClearPane(image);
        return;
    }
    try {
        gif->LoadFromFile(ToStd(fileName));
    } catch (...) {
        // Not a GIF this program can read: nothing to show, no error.
        ClearPane(image);
        return;
    }
    image->SetPicture(gif.get());
    // The control has taken its own copy, so the loaded image may go when this method returns.
    const int w = gif->Width(), h = gif->Height();
    // The bars the box shows for a picture of this size, then its client
    // area without them.
    const int innerWidth = box->width() - 2 * box->frameWidth();
    const int innerHeight = box->height() - 2 * box->frameWidth();
    const int barWidth = box->verticalScrollBar()->sizeHint().width();
    const int barHeight = box->horizontalScrollBar()->sizeHint().height();
    // One bar can bring the other. For example, with frame width 2 and 17-pixel bars, a 190 x 160
    // picture in the 197 x 149 inner area needs the vertical bar (160 > 149). That leaves 180
    // across, so 190 needs the horizontal bar too, and the client area becomes 180 x 132.
    bool horizontal = w > innerWidth, vertical = h > innerHeight;
    if (horizontal && !vertical) vertical = h > innerHeight - barHeight;
    if (vertical && !horizontal) horizontal = w > innerWidth - barWidth;
    const int clientWidth = innerWidth - (vertical ? barWidth : 0);
    const int clientHeight = innerHeight - (horizontal ? barHeight : 0);
    // Smaller pictures are centred: a 100 x 60 picture in a 197 x 149 client area sits at (48,
    // 44).
    const int left = w < clientWidth ? (clientWidth - w) / 2 : 0;
    const int top = h < clientHeight ? (clientHeight - h) / 2 : 0;
    image->setGeometry(left, top, w, h);
    SetScrollRange(box, left + w, top + h, horizontal, vertical);
    // The hand cursor marks a picture that can be dragged. Image1MouseDown checks for it.
    image->setCursor(horizontal || vertical ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TfrmMain::ChB1Click() {
    if (!ChB1->isChecked()) {
        ClearPane(Image1);
        return;
    }
    // Checking the box again shows the last selected file, if there is one.
    if (FShellIndex >= 0) ShowPreView(Image1, LV1Path(FShellIndex), BPanel1);
}

void TfrmMain::ChB2Click() {
    if (!ChB2->isChecked()) {
        ClearPane(Image2);
        return;
    }
    if (FListIndex < 0) return;
    QTreeWidgetItem* item = LV2->topLevelItem(FListIndex);
    // The second list's text is the full path taken from LV1Path when the file was added.
    ShowPreView(Image2, item ? item->text(0) : QString(), BPanel2);
}

void TfrmMain::Image1MouseDown(TImage* sender, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    // Any button grabs the picture.
    if (sender->cursor().shape() != Qt::PointingHandCursor) return;
    FDragging = true;
    FDragX = x;
    FDragY = y;
}

void TfrmMain::Image1MouseMove(TImage* sender, Qt::KeyboardModifiers, int x, int y) {
    if (!FDragging) return;
    // The image moves with the scroll position, so the grabbed point stays
    // under the mouse; the bars clamp the positions.
    QScrollArea* box = sender == Image1 ? BPanel1 : sender == Image2 ? BPanel2 : nullptr;
    if (!box) return;
    // Dragging right by 10 pixels (FDragX 50, x 60) lowers the scroll value by 10. The picture
    // moves 10 pixels right, so the grabbed point returns to x 50.
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->value() + FDragX - x);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() + FDragY - y);
}

void TfrmMain::Image1MouseUp(TImage*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { FDragging = false; }

void TfrmMain::ListSelectionChanged(QTreeWidget* list, const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    // One event per item: the items left first, then the items taken.
    std::vector<std::pair<QPersistentModelIndex, bool>> events;
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == 0) events.emplace_back(index, false);
    // Only column-0 indexes count, giving one event per row.
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == 0) events.emplace_back(index, true);
    for (const auto& [index, isSelected] : events) {
        // Earlier handlers process pending events and may have changed the list.
        if (!index.isValid()) continue;
        QTreeWidgetItem* item = list->itemFromIndex(index);
        if (!item) continue;
        if (list == LV1)
            Guard([&] { LV1SelectItem(item, isSelected); });
        else
            Guard([&] { LV2SelectItem(item, isSelected); });
    }
}

void TfrmMain::LV1SelectItem(QTreeWidgetItem* item, bool selected) {
    if (!selected) {
        ClearPane(Image1);
        return;
    }
    // The index is persistent so it can be checked after processEvents, which may have cleared or
    // refilled the list.
    QPersistentModelIndex index = LV1->indexFromItem(item);
    QCoreApplication::processEvents();
    if (!index.isValid()) return;
    FShellIndex = index.row();
    SetPane(RzP2, SelectionText(FShellIndex, LV1->topLevelItemCount()));
    if (ChB1->isChecked()) ShowPreView(Image1, LV1Path(FShellIndex), BPanel1);
}

void TfrmMain::LV2SelectItem(QTreeWidgetItem* item, bool selected) {
    // Remove follows the item's own selection change. When several items change at once, the last
    // event decides.
    btnRemove->setEnabled(selected);
    if (!selected) {
        ClearPane(Image2);
        SetPane(RzP22, QString());
        return;
    }
    QPersistentModelIndex index = LV2->indexFromItem(item);
    // The row and its pane text are set before processEvents. The preview is then skipped if the
    // item has gone meanwhile.
    FListIndex = index.row();
    SetPane(RzP22, SelectionText(FListIndex, LV2->topLevelItemCount()));
    QCoreApplication::processEvents();
    // The events just processed may have removed the item.
    if (!index.isValid() || !ChB2->isChecked()) return;
    ShowPreView(Image2, LV2->topLevelItem(index.row())->text(0), BPanel2);
}

void TfrmMain::btnStartClick() {
    // A second click while a run goes on does nothing.
    if (FRunning) return;
    std::vector<std::string> files;
    for (int i = 0; i < LV2->topLevelItemCount(); ++i)
        files.push_back(ToStd(LV2->topLevelItem(i)->text(0)));
    TConversionSettings settings;
    settings.OutputFolder = ToStd(FOutputFolder);
    settings.SkipExisting = RB2->isChecked();
    settings.CommandLineMode = FCommandLineMode;

    // FRunning is what makes closeEvent and StopSignalled wait. The catch-all below makes sure it
    // is cleared on every path.
    FRunning = true;
    std::exception_ptr failure;
    try {
        TWindowHost host(*this);
        const TConversionChoices choices = Choices();
        // The choices are taken once, so each converter the run makes uses the same choices.
        const TConverterFactory makeConverter = [this, choices] { return FMakeConverter(choices); };
        const TConversionSummary summary = RunConversion(files, settings, host, makeConverter);
        // The summary is searched from its end, so the last converted file wins. A run that
        // converts nothing keeps the previous movie.
        for (auto it = summary.Files.rbegin(); it != summary.Files.rend(); ++it) {
            if (!it->Converted) continue;
            FLastMovie = QString::fromStdString(it->Output);
            BrowserPreview1->setEnabled(true);
            break;
        }
    } catch (const EInterrupted& e) {
        // Not an error: the run cleaned up; the window closes below.
        FExitStatus = e.ExitStatus();
        FCloseAfterRun = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The folder actually used is remembered; the path label keeps its text.
    FOutputFolder = QString::fromStdString(settings.OutputFolder);
    FRunning = false;
    // The error is shown after FRunning is cleared, so a close while the box is up is not refused
    // as if a run were still going.
    if (failure) ShowError(failure);
    if (FCloseAfterRun) {
        // With FRunning now false, close() goes through closeEvent, which saves the settings.
        FCloseAfterRun = false;
        close();
    }
}

}  // namespace qv
