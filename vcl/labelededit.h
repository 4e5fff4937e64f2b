// An edit box with a label bound to it. The label stands above the box, left-aligned
// with it, on the box's parent; it follows the box's position, parent and visibility
// and goes when the box goes.
#pragma once

#include "vcl/stdctrls.h"

#include <QPointer>

namespace vcl {

class TBoundLabel : public TStaticText {
public:
    using TStaticText::TStaticText;
};

class TCustomLabeledEdit : public TCustomEdit {
public:
    explicit TCustomLabeledEdit(QWidget* AOwner);
    ~TCustomLabeledEdit() override;

    TBoundLabel* GetEditLabel() const { return FEditLabel; }
    // Pixels between the label's bottom and the box's top.
    int GetLabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int v);

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceLabel();

    QPointer<TBoundLabel> FEditLabel;
    int FLabelSpacing = 3;
};

class TLabeledEdit : public TCustomLabeledEdit {
public:
    using TCustomLabeledEdit::TCustomLabeledEdit;
};

} // namespace vcl
