/*
 * Sets up the GUI tests. One global environment points the Qt platform to offscreen and moves HOME
 * and the config folder into a scratch session folder, then creates the single QApplication. Each
 * TGuiTest gets its own folder named after the test, a fresh fake dialogs object and an empty
 * settings folder. MakeForm builds the main window with a factory for fake converters that log to
 * the fixture's Log. The settings helpers read and write the same group the window uses.
 */
#include "tests/gui/GuiTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>

#include "platform/Exceptions.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace qv::test {

namespace {

// The session's home and settings folders lie in one scratch folder, removed
// when the program ends.
fs::path SessionDir() {
    // Static, so the scratch folder is created on the first call and removed at program exit.
    static const TScratchDir dir("gui");
    return dir.Dir();
}

// One QApplication for the whole program, created before the first test.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const fs::path session = SessionDir();
        fs::create_directories(session / "home");
        fs::create_directories(session / "config");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("HOME", (session / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (session / "config").c_str(), 1);
        const QString config = QString::fromStdString((session / "config").string());
        // Both settings formats are redirected before QApplication exists, so no test touches the
        // user's real settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        // QApplication keeps references to argc and argv, so they are members that live as long as
        // it does.
        FApp = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    // Nine bytes hold the eight characters and the closing null.
    char FName[9] = "test_gui";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

// Registered at static initialisation, so Google Test runs SetUp before the first test. Google
// Test also owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

// Logs the source, then calls the optional hook, before any outcome. A name containing "boom"
// throws, which wins over "bad". A name containing "bad" returns false and writes nothing. Any
// other name gets a text file reading "movie".
bool TFakeConverter::Convert(const std::string& source, const std::string& output) {
    FLog.Calls.push_back(source);
    if (FLog.OnConvert) FLog.OnConvert(source);
    if (source.find("boom") != std::string::npos) throw Exception("disk full");
    if (source.find("bad") != std::string::npos) return false;
    std::ofstream(output) << "movie";
    return true;
}

void TGuiTest::SetUp() {
    // Each test works in a subfolder of the session named after the test.
    Dir = SessionDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(Dir);
    std::error_code ec;
    // Removes the stored settings so each test starts with none. The error code keeps a missing
    // folder from throwing.
    fs::remove_all(SessionDir() / "config" / "Olvenda", ec);
    Dialogs = std::make_shared<TFakeDialogs>();
}

void TGuiTest::TearDown() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
}

// Every converter the window asks for is a new fake tied to the fixture's Log.
std::unique_ptr<TfrmMain> TGuiTest::MakeForm() {
    return std::make_unique<TfrmMain>(
        [this] { return std::make_unique<TFakeConverter>(Log); }, Dialogs);
}

std::string TGuiTest::MakeFile(const std::string& relative) {
    const fs::path path = Dir / relative;
    fs::create_directories(path.parent_path());
    // Only the GIF signature is written, which is enough for a file to be listed but is not a
    // decodable image.
    std::ofstream(path) << "GIF89a";
    return path.string();
}

std::string TGuiTest::MakeFolder(const std::string& relative) {
    fs::create_directories(Dir / relative);
    return (Dir / relative).string();
}

QString TGuiTest::SettingsFile() {
    return QString::fromStdString((SessionDir() / "config" / "Olvenda" / "Quorvane.conf").string());
}

void TGuiTest::WriteSettings(const std::map<QString, QString>& values) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Olvenda", "Quorvane");
    // Values go into the "1.0" group that ReadSettings reads. Calling sync writes them to disk
    // before a window built afterwards loads them.
    settings.beginGroup("1.0");
    for (const auto& [name, value] : values) settings.setValue(name, value);
    settings.endGroup();
    settings.sync();
}

std::map<QString, QString> TGuiTest::ReadSettings() {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Olvenda", "Quorvane");
    settings.beginGroup("1.0");
    std::map<QString, QString> values;
    // Only the keys directly in the group are read, with each value turned into a string.
    for (const QString& name : settings.childKeys()) values[name] = settings.value(name).toString();
    return values;
}

QStringList TGuiTest::Captions(const TfrmMain& form) {
    QStringList captions;
    // Column 0 of each top-level row, in list order.
    for (int i = 0; i < form.LV2->topLevelItemCount(); ++i) captions << form.LV2->topLevelItem(i)->text(0);
    return captions;
}

QStringList TGuiTest::ShownFiles(const TfrmMain& form) {
    QStringList files;
    for (int i = 0; i < form.LV1->topLevelItemCount(); ++i) files << form.LV1Path(i);
    return files;
}

void TGuiTest::SelectRows(QTreeWidget* list, const std::vector<int>& rows) {
    // The selection is cleared first, so exactly the listed rows end up selected. Every row index
    // must exist in the list.
    list->clearSelection();
    for (int row : rows) list->topLevelItem(row)->setSelected(true);
}

}  // namespace qv::test
