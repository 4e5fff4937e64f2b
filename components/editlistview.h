// A report list view whose cells are edited in place. A double click on a cell opens
// an edit box over it; Tab and Shift+Tab move the edit box along the row to the next
// cell that can be edited, stopping at the row's ends; Enter, Esc, leaving the box or
// scrolling the list ends the edit and stores the text (Esc keeps it too), which
// fires OnChange once. Three events let the owner decide which cells may be edited
// and whether a cell's or a row's content is valid: invalid cells are drawn in red,
// the edit box turns red while its text is invalid (it is stored all the same), and
// with small images an invalid row shows image 0.
//
// Columns count from 0, the item's caption; column k >= 1 is sub-item k - 1. The
// caption column is not edited in place.
#pragma once

#include "vcl/inplaceedit.h"
#include "vcl/listview.h"

#include <QPointer>

class TEditListView : public vcl::TCustomListView {
public:
    struct TListViewEditItem {
        vcl::UnicodeString cellText; // the cell's text when the edit began
        int cellColumn = 0;
        int cellRow = 0;
    };

    using TCellValidateEvent =
        std::function<bool(vcl::TObject* Sender, const vcl::String& _text, const int _row, const int _column)>;
    using TItemValidateEvent = std::function<bool(vcl::TObject* Sender, vcl::TListItem* Item)>;
    using TCellEnabledEvent = std::function<bool(vcl::TObject* Sender, const int _row, const int _column)>;

    explicit TEditListView(QWidget* AOwner);
    ~TEditListView() override;

    // Opens the edit box over a cell; false, changing nothing, when the cell cannot
    // be edited.
    bool BeginCellEdit(int row, int column);
    // Stores the edit box's text into its cell and closes the edit.
    void EndCellEdit();

    // True forbids all editing in place.
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }

    bool Editing() const { return editing; }
    const TListViewEditItem& GetEditItem() const { return editItem; }
    vcl::TInplaceEdit* GetCellEditor() const { return cellEditor.data(); }

    TCellValidateEvent OnCellValidate;
    TItemValidateEvent OnItemValidate;
    TCellEnabledEvent OnCellEnabled;

protected:
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void DblClick() override;
    bool IsCustomDrawn(vcl::TCustomDrawTarget Target, vcl::TCustomDrawStage Stage) override;
    bool CustomDrawItem(vcl::TListItem* Item, vcl::TCustomDrawState State, vcl::TCustomDrawStage Stage) override;
    bool CustomDrawSubItem(vcl::TListItem* Item, int SubItem, vcl::TCustomDrawState State,
                           vcl::TCustomDrawStage Stage) override;

    void EditorChange(vcl::TObject* Sender);
    void EditorExit(vcl::TObject* Sender);
    void EditorKeyPress(vcl::TObject* Sender, QChar& Key);

private:
    // The editor's colour for a text of the cell being edited.
    vcl::TColor ColourFor(const vcl::String& text) const;
    bool CellValid(const vcl::String& text, int row, int column) const;

    TListViewEditItem editItem;
    QPointer<vcl::TInplaceEdit> cellEditor; // owned
    int mouseX = 0;
    int mouseY = 0;
    vcl::TWndMethod oldListWindowProc;
    vcl::TWndMethod oldEditorWindowProc;
    bool FReadOnly = false;
    bool editing = false;
};
