#pragma once
// A green filled circle with a tick (found) or an orange outlined circle with an
// exclamation mark (missing), drawn from vectors at the pixel size of the screen it is on,
// so it is crisp at any scale; icons alike share one picture. It is as
// tall as a line of title-3 text.

#include <QWidget>

class StatusIcon : public QWidget {
    Q_OBJECT
public:
    explicit StatusIcon(bool ok = false, QWidget *parent = nullptr);
    bool isOk() const { return m_ok; }
    void setOk(bool ok);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ok = false;
};
