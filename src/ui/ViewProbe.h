#pragma once
// What tests, the gallery and the benchmarks read of a view beyond what it shows: how often
// it rendered, and a render on demand. Only they include this header; the views name it
// as a friend.

#include "PhonesView.h"
#include "SetupView.h"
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

    // Phones tab and the new phone dialog

    // Setup tab and the shared widgets
    // Where "Get Homebrew" opens its page instead of the default browser.
    static void setUrlOpener(SetupView &view, SetupView::UrlOpener opener) { view.m_openUrl = std::move(opener); }
    // How often the log box started its text anew for a new log rather than appending.
    static int rebuildCount(const LogBox &box) { return box.rebuildCount(); }
};
