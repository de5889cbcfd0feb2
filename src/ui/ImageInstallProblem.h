#pragma once
// What the New phone sheet shows when an image install did not install its image: the one
// sentence with the tool's words behind "Show Details" and, when a licence not accepted yet
// is why, a way to read and accept that licence here (the setup controller's licence text
// and acceptance), after which "Install it" installs the image.

#include "phones/PhoneStore.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class DetailsBox;
class JobLogView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SetupController;
class Spinner;

class ImageInstallProblem : public QWidget {
    Q_OBJECT
public:
    ImageInstallProblem(SetupController *setup, QWidget *parent = nullptr);

    // Shows the failure, or hides the whole box for none.
    void render(const std::optional<ImageInstallOutcome> &failure);

private:
    void renderLicense(const QString &license);

    QPointer<SetupController> m_setup;
    bool m_readHere = false;    // this box asked for the licence text
    bool m_acceptHere = false;  // this box started the acceptance
    DetailsBox *m_box = nullptr;            // "installProblem"
    QWidget *m_license = nullptr;           // "licenseBlock"
    QLabel *m_hint = nullptr;               // "licenseHint"
    QPushButton *m_read = nullptr;          // "readLicenseButton"
    Spinner *m_reading = nullptr;           // "licenseReading"
    QPlainTextEdit *m_text = nullptr;       // "sheetLicenseText"
    QPushButton *m_accept = nullptr;        // "acceptLicenseButton"
    QLabel *m_note = nullptr;               // "licenseNote"
    JobLogView *m_acceptLog = nullptr;      // "licenseJobLog"
};
