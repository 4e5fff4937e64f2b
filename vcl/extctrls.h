// Panels, group boxes, radio groups, labels, images and splitters; the timer of the
// same unit is vcl/timer.h.
#pragma once

#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/timer.h"

#include <QImage>
#include <QStringList>

#include <vector>

class QGroupBox;
class QRadioButton;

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

// A framed group of radio buttons, one per item ("&" marks an accelerator, "&&" shows
// one "&"). ItemIndex is -1 while none is chosen. OnClick fires whenever ItemIndex
// changes, by the user or by code; setting the index it already has fires nothing.
class TRadioGroup : public TCustomControl {
public:
    explicit TRadioGroup(QWidget* AOwner);
    String GetCaption() const;
    void SetCaption(const String& caption);
    QStringList GetItems() const { return FItems; }
    void SetItems(const QStringList& items);
    int GetItemIndex() const { return FItemIndex; }
    // Indexes outside the items choose none.
    void SetItemIndex(int index);

private:
    QGroupBox* FBox;
    std::vector<QRadioButton*> FButtons;
    QStringList FItems;
    int FItemIndex = -1;
};

using TSplitterMovedEvent = TNotifyEvent;

// A bar that the user drags to resize the aligned control beside it: for alBottom the
// alBottom control just below it, for alTop the alTop control above it, for alLeft and
// alRight the control on their side. The control keeps at least MinSize pixels.
// OnMoved fires once the bar is released after a move.
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(QWidget* AOwner);
    int MinSize = 30;
    TNotifyEvent OnMoved;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    // The control the bar resizes; null when none lies beside it.
    QWidget* Target() const;
    QWidget* FTarget = nullptr;
    int FStart = 0;     // the mouse position along the drag axis, in the parent, at the press
    int FStartSize = 0; // the target's size then
    bool FMoved = false;
};

} // namespace vcl
