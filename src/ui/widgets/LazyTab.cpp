#include "LazyTab.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

LazyTab::LazyTab(Factory make, QWidget *parent) : QWidget(parent), m_make(std::move(make)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void LazyTab::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_content || !m_make)
        return;
    const Factory make = std::exchange(m_make, nullptr);
    m_content = make();
    if (!m_content)
        return;
    layout()->addWidget(m_content);
    // Sized (as the margin-less layout will size it) and shown now, not on the next turn:
    // the first paint of the page has it, laid out once at its real size.
    m_content->setGeometry(rect());
    m_content->show();
}
