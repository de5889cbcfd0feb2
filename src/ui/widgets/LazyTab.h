#pragma once
// A tab page whose content is made the first time the page is shown. A hidden tab then
// costs nothing at start-up, and the content still gets its own first showing (and so
// whatever it does on being shown) when the user opens the tab.

#include <QWidget>

#include <functional>

class LazyTab : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *()>;
    explicit LazyTab(Factory make, QWidget *parent = nullptr);

    // The content, or null while the page has never been shown.
    QWidget *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Factory m_make;
    QWidget *m_content = nullptr;
};
