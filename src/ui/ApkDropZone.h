#pragma once
// The Apps tab's dashed drop target for .apk files. Every drag that carries file
// locations is taken; while one hovers the zone is "targeted" and drawn in the accent
// colour.

#include <QFrame>
#include <QUrl>

class ApkDropZone : public QFrame {
    Q_OBJECT
public:
    explicit ApkDropZone(QWidget *parent = nullptr);
    bool targeted() const { return m_targeted; }

Q_SIGNALS:
    // The dropped items that yielded a file location, in the drop's order; one signal
    // per drop, however many files it holds.
    void filesDropped(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setTargeted(bool on);
    bool m_targeted = false;
};
