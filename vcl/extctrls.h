// Panels, group boxes, labels and images; the timer of the same unit is vcl/timer.h.
#pragma once

#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/timer.h"

#include <QImage>

namespace vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised };

// The raised or lowered edge of a w x h control.
void DrawBevel(TCanvas* canvas, int w, int h, bool raised);
// A caption as shown: "&" marks an accelerator and is dropped, "&&" shows one "&".
String WithoutAccelerator(const String& caption);

// A container with an optional bevel and a centred caption.
class TPanel : public TCustomControl {
public:
    explicit TPanel(QWidget* AOwner);
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut bevel);

protected:
    void Paint() override;

private:
    String FCaption;
    TBevelCut FBevelOuter = bvRaised;
};

// A framed container with a caption in its top edge; its controls sit inside the frame.
class TGroupBox : public TCustomControl {
public:
    explicit TGroupBox(QWidget* AOwner);
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);

protected:
    void Paint() override;

private:
    String FCaption;
};

// A text on its parent's background, as plain text; "&" is shown as written.
// Sizes itself to its text unless AutoSize is off.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(QWidget* AOwner);
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);

protected:
    void Paint() override;

private:
    void AdjustSize();
    String FCaption;
    bool FAutoSize = true;
};

// A picture shown at the control's top left corner.
class TImage : public TGraphicControl {
public:
    explicit TImage(QWidget* AOwner);
    const QImage& GetPicture() const { return FPicture; }
    // Sets the picture; with AutoSize the control takes its size.
    void SetPicture(const QImage& picture);
    bool AutoSize = true;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};

} // namespace vcl
