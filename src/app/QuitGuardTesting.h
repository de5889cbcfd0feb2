#pragma once
// A seam for the application's tests, kept out of QuitGuard's interface: only tests
// include this header.

#include "QuitGuard.h"

class QuitGuardTesting {
public:
    // The next question is answered with this instead of being shown.
    static void setNextAnswer(QuitGuard::Answer answer);
    // The questions asked so far in this run, newest last.
    static const QStringList &questions(const QuitGuard &guard) { return guard.m_questions; }
    // How long the ending waits for the phones and installs at most.
    static void setWaitLimitMs(QuitGuard &guard, int ms) { guard.m_waitLimitMs = ms; }
};
