// Static texts and single-line edit boxes. Both show their text as plain text, never
// as rich text, and without accelerator characters ("&" shows as it is).
//
// An edit box fires OnChange whenever its text changes, by typing or by code, at
// once and after the new text is in place; setting the text it already has fires
// nothing. The handler runs under Dispatch like every other event handler.
#pragma once

#include "vcl/controls.h"

#include <QStringList>

class QLineEdit;
class QPlainTextEdit;

namespace vcl {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

// One line of text on the control's Color, in the font's colour.
class TStaticText : public TCustomControl {
public:
    explicit TStaticText(QWidget* AOwner);

    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    TStaticBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TStaticBorderStyle style);
    // While set (the default), the control takes the size of its text and border;
    // right-justified text keeps the right edge where it is.
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);

protected:
    void Paint() override;

private:
    int BorderWidth() const { return FBorderStyle == sbsNone ? 0 : 1; }
    void AdjustSize();

    String FCaption;
    TAlignment FAlignment = taLeftJustify;
    TStaticBorderStyle FBorderStyle = sbsNone;
    bool FAutoSize = true;
};

// A single-line edit box. Color is the background of the text (clWindow unless set).
class TCustomEdit : public TCustomControl {
public:
    explicit TCustomEdit(QWidget* AOwner);

    String GetText() const;
    void SetText(const String& text);
    bool GetReadOnly() const;
    void SetReadOnly(bool v);

    TNotifyEvent OnChange;

protected:
    // The text changed; fires OnChange.
    virtual void Change();
    void ColorChanged() override;
    // Mouse events over the text reach the control's own handlers.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyColours();

    QLineEdit* FEdit = nullptr;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
};

// A multi-line text box holding lines of plain text, with a vertical scroll bar.
class TMemo : public TCustomControl {
public:
    explicit TMemo(QWidget* AOwner);

    QStringList GetLines() const;
    void ClearLines();
    // Appends a line; the caret, the selection and the lines in view stay.
    void AddLine(const String& line);
    bool GetReadOnly() const;
    void SetReadOnly(bool v);

private:
    QPlainTextEdit* FText;
};

} // namespace vcl
