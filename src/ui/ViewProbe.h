#pragma once
// What tests, the gallery and the benchmarks read of a view beyond what it shows: how often
// it rendered, and a render on demand. Only they include this header; the views name it
// as a friend.

#include "AppsView.h"
#include "EmulatorLogBody.h"
#include "LogsView.h"
#include "PhoneLogView.h"
#include "PhonesView.h"
#include "SetupView.h"
#include "apps/PermissionsDialog.h"
#include "widgets/JobLogView.h"
#include "widgets/LogBox.h"
#include "widgets/RenderCoalescer.h"

class ViewProbe {
public:
    static int renderCount(const SetupView &view) { return view.m_coalescer->renderCount(); }
    static int renderCount(const JobLogView &view) { return view.m_coalescer->renderCount(); }
    // How often the log text and bar were brought up to date.
    static int logRenderCount(const JobLogView &view) { return view.m_logCoalescer->renderCount(); }
    static void render(PhonesView &view) { view.render(); }

    // Logs window and Apps tab
    static void render(LogsView &view) { view.render(); }
    static void render(EmulatorLogBody &body) { body.render(); }
    static void render(AppsView &view) { view.render(); }
    static void render(PermissionsDialog &dialog) { dialog.render(); }
    // Takes the lines the phone log holds now, without waiting for the update timer.
    static void takeNewRows(PhoneLogView &view) { view.takeNewRows(); }

    // Phones tab and the new phone dialog
    // The screen height the sheet fits into, standing in for a screen; none for the screen's.
    static void setAvailableHeight(NewPhoneSheet &sheet, std::optional<int> height) {
        sheet.setAvailableHeight(height);
    }
    // How long a first start may take before the row suggests a cold boot.
    static void setLongBootMs(PhoneRow &row, qint64 ms) { row.setLongBootMs(ms); }

    // Setup tab and the shared widgets
    // Where "Get Homebrew" opens its page instead of the default browser.
    static void setUrlOpener(SetupView &view, SetupView::UrlOpener opener) { view.m_openUrl = std::move(opener); }
    // How often the log box started its text anew for a new log rather than appending.
    static int rebuildCount(const LogBox &box) { return box.rebuildCount(); }
};
