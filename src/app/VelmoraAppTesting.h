#pragma once
// A seam for the application's tests, kept out of VelmoraApp's interface: only tests
// include this header.

#include "VelmoraApp.h"

class VelmoraAppTesting {
public:
    // Whether closing the last main window quits (asking first), as everywhere but on a
    // Mac, or closes only the window, as on a Mac: the tests try both on any system.
    static void setClosingLastWindowQuits(VelmoraApp &app, bool quits) { app.m_lastWindowQuits = quits; }
};
