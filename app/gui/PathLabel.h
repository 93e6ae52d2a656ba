// A label showing a folder path, right-justified; a path too long for the
// label loses its middle to an ellipsis. The full path is the tool tip.
#pragma once

#include <QLabel>
#include <QString>

namespace qv {

class TPathLabel : public QLabel {
    Q_OBJECT
public:
    explicit TPathLabel(QWidget* parent = nullptr);
    void SetPath(const QString& path);
    QString Path() const { return FPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString FPath;
};

}  // namespace qv
