// A list view in report style: a header row of columns and one row per item, the
// item's caption in the first column and its sub-items in the others. The rows
// scroll by whole rows, the columns by pixels; scrolling, by the scroll bars, the
// wheel or Scroll, goes through WindowProc as WM_VSCROLL (WParam: the new top row)
// and WM_HSCROLL (WParam: the new left offset in pixels).
//
// Coordinates are client coordinates: the inside of the control's 2-pixel edge
// (mouse events, item and sub-item rectangles, the view origin).
//
// Drawing asks IsCustomDrawn for each item and each cell before they are painted; a
// cell's text is drawn in the colour the canvas font has after CustomDrawSubItem.
#pragma once

#include "vcl/controls.h"
#include "vcl/messages.h"

#include <QStringList>

#include <memory>
#include <vector>

class QScrollBar;

namespace vcl {

class TCustomListView;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateFlag { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot };
using TCustomDrawState = Set<TCustomDrawStateFlag>;

// Small pictures for the rows, drawn by index.
class TImageList : public TObject {
public:
    int GetCount() const { return static_cast<int>(FImages.size()); }
    // Adds a copy of the picture; returns its index.
    int Add(TBitmap* image);
    void Draw(TCanvas* canvas, int X, int Y, int Index) const;
    int GetWidth() const { return 16; }

private:
    std::vector<std::unique_ptr<TBitmap>> FImages;
};

class TListColumn {
public:
    explicit TListColumn(TCustomListView* owner) : FOwner(owner) {}
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    int GetWidth() const { return FWidth; }
    void SetWidth(int width);

private:
    TCustomListView* FOwner;
    String FCaption;
    int FWidth = 50;
};

class TListItem {
public:
    TListItem(TCustomListView* owner) : FOwner(owner) {}
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    int GetIndex() const;
    TCustomListView* GetOwnerView() const { return FOwner; }
    // The texts of columns 1, 2, ...; the view repaints when told (Invalidate).
    QStringList SubItems;

private:
    TCustomListView* FOwner;
    String FCaption;
    int FImageIndex = -1;
};

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVCustomDrawItemEvent =
    std::function<void(TObject* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent =
    std::function<void(TObject* Sender, TListItem* Item, int SubItem, TCustomDrawState State, bool& DefaultDraw)>;

class TCustomListView : public TCustomControl {
public:
    static constexpr int Edge = 2;
    static constexpr int HeaderHeight = 20;
    static constexpr int RowHeight = 17;

    explicit TCustomListView(QWidget* AOwner);
    ~TCustomListView() override;

    // Columns and items.
    TListColumn* AddColumn();
    int GetColumnCount() const { return static_cast<int>(FColumns.size()); }
    TListColumn* GetColumn(int index) const;
    TListItem* AddItem();
    int GetItemCount() const { return static_cast<int>(FItems.size()); }
    TListItem* GetItem(int index) const;
    void DeleteItem(int index);
    void ClearItems();

    TViewStyle GetViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle style) { FViewStyle = style; }
    bool GetRowSelect() const { return FRowSelect; }
    void SetRowSelect(bool v) { FRowSelect = v; }
    // Forbids the view's own editing of captions.
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    TImageList* GetSmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* images);

    // The item in the row under a client point, or null.
    TListItem* GetItemAt(int X, int Y) const;
    // The scroll position: the left offset in pixels and the top row's offset.
    TPoint GetViewOrigin() const;
    int GetTopIndex() const { return FTopIndex; }
    // The rectangle of a row (whole width) or of one column of it, in client
    // coordinates also when it is scrolled out of sight; false for a missing row
    // or column.
    bool GetItemRect(int row, TRect& rect) const;
    bool GetSubItemRect(int row, int column, TRect& rect) const;
    // Scrolls by DX pixels and DY rows, as the scroll bars do.
    void Scroll(int DX, int DY);

    TLVChangeEvent OnChange;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;

protected:
    // The item's text or image changed; fires OnChange.
    virtual void Change(TListItem* Item, TItemChange Change);
    // Whether the custom-draw slots run for the target in the stage; by default
    // when their event is assigned.
    virtual bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage);
    // Fire their events; the result tells whether the view draws the item or cell.
    virtual bool CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage);
    virtual bool CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage);

    void WndProc(TMessage& Message) override;
    void Paint() override;
    void Resize() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TListColumn;
    friend class TListItem;
    int TotalWidth() const;
    int VisibleRows() const;
    QRect ClientArea() const;
    void UpdateScrollBars();
    void PaintRow(TCanvas& canvas, TListItem& item, int top);

    std::vector<std::unique_ptr<TListColumn>> FColumns;
    std::vector<std::unique_ptr<TListItem>> FItems;
    TViewStyle FViewStyle = vsIcon;
    bool FRowSelect = false;
    bool FReadOnly = false;
    TImageList* FSmallImages = nullptr;
    int FTopIndex = 0;
    int FScrollX = 0;
    QScrollBar* FVScroll = nullptr;
    QScrollBar* FHScroll = nullptr;
    bool FSyncingBars = false;
};

class TListView : public TCustomListView {
public:
    using TCustomListView::TCustomListView;
};

} // namespace vcl
