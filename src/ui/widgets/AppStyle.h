#pragma once
// The application's style outside macOS: the platform's own, except that the standard
// icons a widget takes as it is made but shows only in rare cases (the menu bar's
// overflow button) are read from their image files when first drawn. Reading any icon
// file makes Qt load every image format plugin it has, which the first window would
// otherwise wait for. Fonts and their hinting stay the user's. On macOS the Mac style
// stays the application's style as it is: Qt draws tabs and other controls differently
// once that style is behind a proxy.

#include <QProxyStyle>

class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    // base: the style behind this one (owned); none: the platform's default style.
    explicit AppStyle(QStyle *base = nullptr);
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // Puts an AppStyle in front of the application's style (the one chosen with -style,
    // or the platform's), once; nothing on macOS.
    static void install();
};
