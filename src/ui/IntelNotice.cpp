#include "IntelNotice.h"

#include "ObjectNames.h"
#include "widgets/Style.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

IntelNotice::IntelNotice(QWidget *parent) : RoundedPanel(Tint::Orange15, 8, parent) {
    setObjectName(ObjectNames::intelNotice);
    auto *layout = new QVBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(8);
    QLabel *headline = Style::label(tr("This Mac is not an Apple silicon Mac."), Style::Text::Headline, this,
                                    Style::Wrap::Yes);
    headline->setObjectName(ObjectNames::intelHeadline);
    layout->addWidget(headline);
    QLabel *body = Style::label(tr("Velmora sets up the arm64 Android emulator, which needs an Apple silicon "
                                   "Mac (M1 or newer). Nothing can be installed or started on this Mac, so "
                                   "the app stops here."),
                                Style::Text::Body, this, Style::Wrap::Yes);
    body->setObjectName(ObjectNames::intelBody);
    layout->addWidget(body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}
