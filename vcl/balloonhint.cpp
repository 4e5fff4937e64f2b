#include "vcl/balloonhint.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vcl {

TBalloonHint::TBalloonHint(QObject* AOwner) : QObject(AOwner)
{
    FDelayTimer.setSingleShot(true);
    FHideTimer.setSingleShot(true);
    QObject::connect(&FDelayTimer, &QTimer::timeout, this, [this] { Appear(); });
    QObject::connect(&FHideTimer, &QTimer::timeout, this, [this] { HideHint(); });
}

TBalloonHint::~TBalloonHint() = default;

void TBalloonHint::SetTitle(const String& title)
{
    FTitle = title;
    UpdateTexts();
}

void TBalloonHint::SetDescription(const String& description)
{
    FDescription = description;
    UpdateTexts();
}

void TBalloonHint::UpdateTexts()
{
    if (!FWindow)
        return;
    FTitleLabel->setText(FTitle);
    FTitleLabel->setVisible(!FTitle.isEmpty());
    FDescriptionLabel->setText(FDescription);
    FWindow->adjustSize();
}

void TBalloonHint::ShowHint(TPoint screenPoint)
{
    FShowing = true;
    FShownAt = screenPoint;
    if (GetOnScreen()) {
        Appear();
        return;
    }
    FDelayTimer.start(std::max(FDelay, 0));
}

void TBalloonHint::HideHint()
{
    FShowing = false;
    FDelayTimer.stop();
    FHideTimer.stop();
    if (FWindow)
        FWindow->hide();
}

bool TBalloonHint::GetOnScreen() const
{
    return FWindow && FWindow->isVisible();
}

void TBalloonHint::Appear()
{
    if (!FWindow) {
        auto* frame = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        FWindow.reset(frame);
        frame->setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(frame);
        FTitleLabel = new QLabel(frame);
        FDescriptionLabel = new QLabel(frame);
        for (QLabel* label : {FTitleLabel, FDescriptionLabel}) {
            label->setTextFormat(Qt::PlainText);
            layout->addWidget(label);
        }
        QFont bold = FTitleLabel->font();
        bold.setBold(true);
        FTitleLabel->setFont(bold);
        UpdateTexts();
    }
    FWindow->move(FShownAt.X, FShownAt.Y);
    FWindow->show();
    if (FHideAfter > 0)
        FHideTimer.start(FHideAfter);
}

} // namespace vcl
