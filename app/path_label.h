// A label that shows a path in a fixed width, cut in the middle so that both the start
// of the path and the file name stay visible, while keeping the whole path for the
// program and for its tooltip.
#pragma once

#include <QLabel>
#include <QString>

class PathLabel : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    void SetPath(const QString& path) {
        path_ = path;
        setToolTip(path);
        ShowElided();
    }
    const QString& Path() const { return path_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        ShowElided();
    }

private:
    void ShowElided() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, width())); }

    QString path_;
};
