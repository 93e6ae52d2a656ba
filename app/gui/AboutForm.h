// The about box: program name and version, closed by its button or Esc.
#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace qv {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* L13;
    QFrame* Bevel1;
    QPushButton* B1;

public slots:
    void B1Click();
    // Qt key code of the key pressed anywhere in the box.
    void FormKeyDown(int key);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace qv
