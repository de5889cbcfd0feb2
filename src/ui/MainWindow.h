#pragma once
// The main window as the app opens it: the frame with the Setup tab built at once and
// the Phones and Apps tabs made the first time each is opened.

class ApkInstaller;
class ContentView;
class PhoneStore;
class SetupController;

ContentView *makeMainWindow(SetupController *setup, PhoneStore *store, ApkInstaller *installer);
