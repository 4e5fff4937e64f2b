// A balloon hint: a small window with a title over a description, shown near a point
// of the screen. It appears Delay ms after ShowHint and goes away HideAfter ms later
// (HideAfter 0 or less: only at HideHint). Both texts show as plain text.
#pragma once

#include "vcl/system.h"
#include "vcl/types.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QLabel;
class QWidget;

namespace vcl {

class TBalloonHint : public QObject, public TObject {
public:
    // The owner, when given, frees the hint.
    explicit TBalloonHint(QObject* AOwner);
    ~TBalloonHint() override;

    String GetTitle() const { return FTitle; }
    void SetTitle(const String& title);
    String GetDescription() const { return FDescription; }
    void SetDescription(const String& description);
    int GetDelay() const { return FDelay; }
    void SetDelay(int ms) { FDelay = ms; }
    int GetHideAfter() const { return FHideAfter; }
    void SetHideAfter(int ms) { FHideAfter = ms; }

    // Asks for the balloon at a screen point (its top-left corner). Already showing, it
    // moves there at once and its time starts again.
    void ShowHint(TPoint screenPoint);
    void HideHint();

    // From ShowHint until HideHint or the end of its time, the delay included.
    bool GetShowing() const { return FShowing; }
    // Whether the balloon's window is on the screen now.
    bool GetOnScreen() const;
    TPoint GetShownAt() const { return FShownAt; }

private:
    void Appear();
    void UpdateTexts();

    String FTitle;
    String FDescription;
    int FDelay = 500;
    int FHideAfter = -1;
    bool FShowing = false;
    TPoint FShownAt;
    QTimer FDelayTimer;
    QTimer FHideTimer;
    std::unique_ptr<QWidget> FWindow;
    QLabel* FTitleLabel = nullptr;
    QLabel* FDescriptionLabel = nullptr;
};

} // namespace vcl
