#pragma once
// A read-only, selectable plain text that wraps anywhere, long paths and package ids
// included, and is exactly as tall as its wrapped lines at the width it is given.

#include <QTextEdit>

class WrappingText : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappingText(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_fittedWidth = -1;
};
