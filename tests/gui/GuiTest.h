// Shared pieces of the window tests: a QApplication on the offscreen
// platform with private settings and home folders, dialogs that answer
// without user input, and a converter that writes a small file.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ConversionRun.h"
#include "app/gui/Dialogs.h"
#include "app/gui/MainForm.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qv::test {

struct TMessage {
    QString Caption;
    QString Text;
};

// Records every dialog instead of showing it.
class TFakeDialogs : public TDialogs {
public:
    std::vector<TMessage> Informations;
    std::vector<TMessage> Errors;
    QStringList FolderStarts;
    // The folder the chooser answers with; empty = cancelled.
    QString ChosenFolder;
    std::vector<QDialog*> Modals;
    QStringList Opened;
    QList<QUrl> OpenedUrls;

    void Information(QWidget*, const QString& caption, const QString& text) override {
        Informations.push_back({caption, text});
    }
    void Error(QWidget*, const QString& caption, const QString& text) override {
        Errors.push_back({caption, text});
    }
    QString ExistingDirectory(QWidget*, const QString& start) override {
        FolderStarts << start;
        return ChosenFolder;
    }
    void ShowModal(QDialog* dialog) override { Modals.push_back(dialog); }
    void OpenDocument(const QString& path) override { Opened << path; }
    void OpenUrl(const QUrl& url) override { OpenedUrls << url; }
};

// Sources named "bad" do not load; "boom" raises after loading; anything else
// becomes a small output file. OnConvert runs before each file's work.
struct TConverterLog {
    std::vector<std::string> Calls;
    std::function<void(const std::string& source)> OnConvert;
};

class TFakeConverter : public TFileConverter {
public:
    explicit TFakeConverter(TConverterLog& log) : FLog(log) {}
    bool Convert(const std::string& source, const std::string& output) override;

private:
    TConverterLog& FLog;
};

class TGuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new main window over the private settings, not shown.
    std::unique_ptr<TfrmMain> MakeForm();
    // Creates Dir/relative (and its folders) with a few bytes in it.
    std::string MakeFile(const std::string& relative);
    std::string MakeFolder(const std::string& relative);
    // Stored settings values, written before a form reads them.
    void WriteSettings(const std::map<QString, QString>& values);
    std::map<QString, QString> ReadSettings();
    QString SettingsFile();
    // Rows of a list view as texts (LV2: captions; LV1: full paths).
    static QStringList Captions(const TfrmMain& form);
    static QStringList ShownFiles(const TfrmMain& form);
    static void SelectRows(QTreeWidget* list, const std::vector<int>& rows);

    std::filesystem::path Dir;
    std::shared_ptr<TFakeDialogs> Dialogs;
    TConverterLog Log;
};

}  // namespace qv::test
