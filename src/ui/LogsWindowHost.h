#pragma once
// The single Logs window: open() makes it the first time and brings the same one forward
// afterwards; closing it destroys it, so the next open() starts with a fresh picker.

#include "phones/PhoneStore.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class LogsWindowHost : public QObject {
    Q_OBJECT
public:
    explicit LogsWindowHost(PhoneStore *store, QObject *parent = nullptr);
    ~LogsWindowHost() override;
    QWidget *open();
    QWidget *window() const { return m_window; }

private:
    QPointer<PhoneStore> m_store;
    QPointer<QWidget> m_window;
};
