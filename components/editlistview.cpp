#include "components/editlistview.h"

using namespace vcl;

TEditListView::TEditListView(QWidget* AOwner) : TCustomListView(AOwner)
{
    SetRowSelect(true);
    TCustomListView::SetReadOnly(true); // no editing of captions by the view itself
    SetViewStyle(vsReport);
    cellEditor = new TInplaceEdit(this);
    cellEditor->SetVisible(false);
    cellEditor->OnExit = [this](TObject* Sender) { EditorExit(Sender); };
    cellEditor->OnKeyPress = [this](TObject* Sender, QChar& Key) { EditorKeyPress(Sender, Key); };
}

TEditListView::~TEditListView()
{
    if (cellEditor) {
        // It may sit in the list's parent while an edit is open.
        cellEditor->OnExit = nullptr;
        delete cellEditor.data();
    }
}

void TEditListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomListView::MouseDown(Button, Shift, X, Y);
    mouseX = X;
    mouseY = Y;
}

void TEditListView::DblClick()
{
    TCustomListView::DblClick();
    TListItem* item = GetItemAt(mouseX, mouseY);
    if (!item)
        return;
    const int x = mouseX + GetViewOrigin().X;
    int column = -1;
    int right = 0;
    for (int i = 0; i < GetColumnCount(); ++i) {
        right += GetColumn(i)->GetWidth();
        if (right > x) {
            column = i;
            break;
        }
    }
    BeginCellEdit(item->GetIndex(), column);
}

bool TEditListView::CellValid(const String& text, int row, int column) const
{
    return !OnCellValidate || OnCellValidate(const_cast<TEditListView*>(this), text, row, column);
}

TColor TEditListView::ColourFor(const String& text) const
{
    return CellValid(text, editItem.cellRow, editItem.cellColumn) ? clWindow : clRed;
}

bool TEditListView::BeginCellEdit(int row, int column)
{
    if (FReadOnly)
        return false;
    if (OnCellEnabled && !OnCellEnabled(this, row, column))
        return false;
    if (row >= GetItemCount() || row < 0 || column < 0)
        return false;
    TListItem* item = GetItem(row);
    if (column > item->SubItems.size())
        return false;
    TRect rect;
    if (column == 0 || !GetSubItemRect(row, column, rect))
        return false; // the caption column is not edited in place

    if (editing)
        EndCellEdit();
    cellEditor->SetText(item->SubItems.value(column - 1));
    // Over the cell, in the list's parent (or in the list when it is a window itself).
    QWidget* host = parentWidget();
    const TPoint at = host ? Point(GetLeft(), GetTop()) : Point(0, 0);
    cellEditor->SetParent(host ? host : this);
    cellEditor->SetBounds(at.X + rect.Left + Edge, at.Y + rect.Top + Edge, rect.Width(), rect.Height());
    editItem = {cellEditor->GetText(), column, row};
    cellEditor->SetColor(ColourFor(cellEditor->GetText()));

    cellEditor->OnChange = [this](TObject* Sender) { EditorChange(Sender); };
    oldEditorWindowProc = cellEditor->WindowProc;
    cellEditor->WindowProc = [this](TMessage& Message) {
        oldEditorWindowProc(Message);
        if (Message.Msg == WM_GETDLGCODE)
            Message.Result |= DLGC_WANTTAB; // so that Tab reaches the editor
    };
    editing = true;
    cellEditor->SetVisible(true);
    cellEditor->raise();
    cellEditor->setFocus();

    oldListWindowProc = WindowProc;
    WindowProc = [this](TMessage& Message) {
        oldListWindowProc(Message);
        if (Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL)
            EndCellEdit();
    };
    return true;
}

void TEditListView::EditorChange(TObject*)
{
    cellEditor->SetColor(ColourFor(cellEditor->GetText()));
}

void TEditListView::EditorExit(TObject*)
{
    EndCellEdit();
}

void TEditListView::EditorKeyPress(TObject*, QChar& Key)
{
    if (!cellEditor->Focused())
        return;
    if (Key == QChar(13) || Key == QChar(27)) {
        EndCellEdit();
        Key = QChar();
    } else if (Key == QChar(9)) {
        const bool back = cellEditor->ShiftHeld();
        const TListViewEditItem from = editItem;
        EndCellEdit();
        if (back) {
            for (int c = from.cellColumn - 1; c >= -1; --c)
                if (BeginCellEdit(from.cellRow, c))
                    break;
        } else {
            for (int c = from.cellColumn + 1; c < GetColumnCount(); ++c)
                if (BeginCellEdit(from.cellRow, c))
                    break;
        }
        Key = QChar();
    }
}

void TEditListView::EndCellEdit()
{
    // Only an open edit ends: hiding the box takes its focus, which comes back here.
    if (!editing)
        return;
    editing = false;
    TListItem* item = GetItem(editItem.cellRow);
    const String text = cellEditor->GetText();
    if (item) {
        if (editItem.cellColumn == 0) {
            item->SetCaption(text);
        } else {
            while (item->SubItems.size() < editItem.cellColumn)
                item->SubItems.append(String());
            item->SubItems[editItem.cellColumn - 1] = text;
        }
    }
    cellEditor->OnChange = nullptr;
    cellEditor->SetVisible(false);
    if (oldEditorWindowProc) {
        cellEditor->WindowProc = oldEditorWindowProc;
        oldEditorWindowProc = nullptr;
    }
    if (oldListWindowProc) {
        WindowProc = oldListWindowProc;
        oldListWindowProc = nullptr;
    }
    if (item)
        Change(item, ctText);
}

bool TEditListView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
    return Stage == cdPrePaint && (Target == dtItem || Target == dtSubItem);
}

bool TEditListView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage)
{
    if (Stage == cdPrePaint && GetSmallImages()) {
        const int row = Item->GetIndex();
        bool valid = CellValid(Item->GetCaption(), row, 0);
        for (int i = 0; valid && i < Item->SubItems.size(); ++i)
            valid = CellValid(Item->SubItems[i], row, i + 1);
        if (OnItemValidate && valid)
            valid = OnItemValidate(this, Item);
        Item->SetImageIndex(valid ? -1 : 0);
    }
    return TCustomListView::CustomDrawItem(Item, State, Stage);
}

bool TEditListView::CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage)
{
    if (Stage == cdPrePaint && OnCellValidate) {
        TFont& font = *GetCanvas()->GetFont();
        font.SetColor(clBlack);
        const bool has = SubItem == 0 || (SubItem >= 1 && SubItem <= Item->SubItems.size());
        const String text = SubItem == 0 ? Item->GetCaption() : Item->SubItems.value(SubItem - 1);
        if (has && !OnCellValidate(this, text, Item->GetIndex(), SubItem))
            font.SetColor(clRed);
    }
    return TCustomListView::CustomDrawSubItem(Item, SubItem, State, Stage);
}
