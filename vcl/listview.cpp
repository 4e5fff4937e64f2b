#include "vcl/listview.h"

#include "vcl/forms.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace vcl {

// --- images, columns, items -------------------------------------------------------

int TImageList::Add(TBitmap* image)
{
    auto copy = std::make_unique<TBitmap>();
    copy->SetSize(image->GetWidth(), image->GetHeight());
    copy->GetCanvas()->Draw(0, 0, image);
    FImages.push_back(std::move(copy));
    return GetCount() - 1;
}

void TImageList::Draw(TCanvas* canvas, int X, int Y, int Index) const
{
    if (Index >= 0 && Index < GetCount())
        canvas->Draw(X, Y, FImages[static_cast<size_t>(Index)].get());
}

void TListColumn::SetCaption(const String& caption)
{
    FCaption = caption;
    FOwner->update();
}

void TListColumn::SetWidth(int width)
{
    FWidth = std::max(width, 0);
    FOwner->UpdateScrollBars();
    FOwner->update();
}

void TListItem::SetCaption(const String& caption)
{
    if (caption != FCaption) {
        FCaption = caption;
        FOwner->update();
    }
}

void TListItem::SetImageIndex(int index)
{
    if (index != FImageIndex) {
        FImageIndex = index;
        FOwner->update();
    }
}

int TListItem::GetIndex() const
{
    const auto& items = FOwner->FItems;
    const auto it = std::find_if(items.begin(), items.end(), [this](const auto& p) { return p.get() == this; });
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// --- list view ---------------------------------------------------------------------------

TCustomListView::TCustomListView(QWidget* AOwner)
    : TCustomControl(AOwner), FVScroll(new QScrollBar(Qt::Vertical, this)), FHScroll(new QScrollBar(Qt::Horizontal, this))
{
    SetColor(clWindow);
    for (QScrollBar* bar : {FVScroll, FHScroll}) {
        bar->hide();
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
            if (FSyncingBars)
                return;
            Dispatch(this, [&] { Perform(bar == FVScroll ? WM_VSCROLL : WM_HSCROLL, value); });
        });
    }
    SetBounds(GetLeft(), GetTop(), 250, 150);
}

TCustomListView::~TCustomListView() = default;

TListColumn* TCustomListView::AddColumn()
{
    FColumns.push_back(std::make_unique<TListColumn>(this));
    UpdateScrollBars();
    update();
    return FColumns.back().get();
}

TListColumn* TCustomListView::GetColumn(int index) const
{
    return index >= 0 && index < GetColumnCount() ? FColumns[static_cast<size_t>(index)].get() : nullptr;
}

TListItem* TCustomListView::AddItem()
{
    FItems.push_back(std::make_unique<TListItem>(this));
    UpdateScrollBars();
    update();
    return FItems.back().get();
}

TListItem* TCustomListView::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

void TCustomListView::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    FItems.erase(FItems.begin() + index);
    UpdateScrollBars();
    update();
}

void TCustomListView::ClearItems()
{
    FItems.clear();
    UpdateScrollBars();
    update();
}

void TCustomListView::SetSmallImages(TImageList* images)
{
    FSmallImages = images;
    update();
}

int TCustomListView::TotalWidth() const
{
    int w = 0;
    for (const auto& c : FColumns)
        w += c->GetWidth();
    return w;
}

QRect TCustomListView::ClientArea() const
{
    const int w = width() - 2 * Edge - (FVScroll->isVisible() ? FVScroll->sizeHint().width() : 0);
    const int h = height() - 2 * Edge - (FHScroll->isVisible() ? FHScroll->sizeHint().height() : 0);
    return QRect(Edge, Edge, std::max(w, 0), std::max(h, 0));
}

int TCustomListView::VisibleRows() const
{
    return std::max(1, (ClientArea().height() - HeaderHeight) / RowHeight);
}

void TCustomListView::UpdateScrollBars()
{
    const bool syncing = FSyncingBars;
    FSyncingBars = true;
    const int vw = FVScroll->sizeHint().width();
    const int hh = FHScroll->sizeHint().height();
    const int innerW = width() - 2 * Edge;
    const int innerH = height() - 2 * Edge;
    const bool needV = HeaderHeight + GetItemCount() * RowHeight > innerH;
    const bool needH = TotalWidth() > innerW - (needV ? vw : 0);
    FVScroll->setVisible(needV);
    FHScroll->setVisible(needH);
    FVScroll->setGeometry(width() - Edge - vw, Edge, vw, std::max(innerH - (needH ? hh : 0), 0));
    FHScroll->setGeometry(Edge, height() - Edge - hh, std::max(innerW - (needV ? vw : 0), 0), hh);
    const int maxTop = std::max(0, GetItemCount() - VisibleRows());
    const int maxX = std::max(0, TotalWidth() - ClientArea().width());
    FTopIndex = std::clamp(FTopIndex, 0, maxTop);
    FScrollX = std::clamp(FScrollX, 0, maxX);
    FVScroll->setRange(0, maxTop);
    FVScroll->setPageStep(VisibleRows());
    FVScroll->setValue(FTopIndex);
    FHScroll->setRange(0, maxX);
    FHScroll->setPageStep(std::max(1, ClientArea().width()));
    FHScroll->setValue(FScrollX);
    FSyncingBars = syncing;
}

void TCustomListView::Resize()
{
    UpdateScrollBars();
    TCustomControl::Resize();
}

TListItem* TCustomListView::GetItemAt(int X, int Y) const
{
    if (X < 0 || X >= ClientArea().width() || Y < HeaderHeight)
        return nullptr;
    return GetItem(FTopIndex + (Y - HeaderHeight) / RowHeight);
}

TPoint TCustomListView::GetViewOrigin() const
{
    return Point(FScrollX, FTopIndex * RowHeight);
}

bool TCustomListView::GetItemRect(int row, TRect& rect) const
{
    if (row < 0 || row >= GetItemCount())
        return false;
    const int top = HeaderHeight + (row - FTopIndex) * RowHeight;
    rect = Rect(-FScrollX, top, TotalWidth() - FScrollX, top + RowHeight);
    return true;
}

bool TCustomListView::GetSubItemRect(int row, int column, TRect& rect) const
{
    if (column == 0)
        return GetItemRect(row, rect);
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return false;
    int left = -FScrollX;
    for (int i = 0; i < column; ++i)
        left += FColumns[static_cast<size_t>(i)]->GetWidth();
    const int top = HeaderHeight + (row - FTopIndex) * RowHeight;
    rect = Rect(left, top, left + FColumns[static_cast<size_t>(column)]->GetWidth(), top + RowHeight);
    return true;
}

void TCustomListView::Scroll(int DX, int DY)
{
    if (DY != 0)
        Perform(WM_VSCROLL, FTopIndex + DY);
    if (DX != 0)
        Perform(WM_HSCROLL, FScrollX + DX);
}

void TCustomListView::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_VSCROLL)
        FTopIndex = static_cast<int>(Message.WParam);
    else if (Message.Msg == WM_HSCROLL)
        FScrollX = static_cast<int>(Message.WParam);
    else
        return TCustomControl::WndProc(Message);
    UpdateScrollBars();
    update();
}

void TCustomListView::Change(TListItem* Item, TItemChange Change)
{
    Fire(OnChange, this, Item, Change);
    update();
}

bool TCustomListView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
    if (Stage != cdPrePaint)
        return false;
    return (Target == dtItem && (OnCustomDrawItem || OnCustomDrawSubItem)) ||
           (Target == dtSubItem && OnCustomDrawSubItem);
}

bool TCustomListView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage)
{
    bool defaultDraw = true;
    if (Stage == cdPrePaint)
        Fire(OnCustomDrawItem, this, Item, State, defaultDraw);
    return defaultDraw;
}

bool TCustomListView::CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage)
{
    bool defaultDraw = true;
    if (Stage == cdPrePaint)
        Fire(OnCustomDrawSubItem, this, Item, SubItem, State, defaultDraw);
    return defaultDraw;
}

void TCustomListView::Paint()
{
    TCanvas& canvas = *GetCanvas();
    TPen& pen = *canvas.GetPen();
    pen.SetStyle(psSolid);
    pen.SetWidth(1);
    pen.SetColor(clBtnShadow);
    canvas.GetBrush()->SetStyle(bsClear);
    canvas.Rectangle(0, 0, width(), height());
    canvas.Rectangle(1, 1, width() - 1, height() - 1);

    // Header.
    int left = Edge - FScrollX;
    for (const auto& column : FColumns) {
        const int right = left + column->GetWidth();
        canvas.GetBrush()->SetStyle(bsSolid);
        canvas.GetBrush()->SetColor(clBtnFace);
        canvas.Rectangle(left, Edge, right, Edge + HeaderHeight);
        canvas.GetFont()->Assign(*GetFont());
        canvas.GetBrush()->SetStyle(bsClear);
        canvas.TextOut(left + 4, Edge + 3, column->GetCaption());
        left = right;
    }

    const int rows = std::min(GetItemCount() - FTopIndex, VisibleRows() + 1);
    for (int i = 0; i < rows; ++i)
        PaintRow(canvas, *FItems[static_cast<size_t>(FTopIndex + i)], Edge + HeaderHeight + i * RowHeight);
}

void TCustomListView::PaintRow(TCanvas& canvas, TListItem& item, int top)
{
    canvas.GetFont()->Assign(*GetFont());
    const TCustomDrawState state;
    if (IsCustomDrawn(dtItem, cdPrePaint) && !CustomDrawItem(&item, state, cdPrePaint))
        return;
    const TColor itemColour = canvas.GetFont()->GetColor();
    int left = Edge - FScrollX;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int right = left + FColumns[static_cast<size_t>(c)]->GetWidth();
        canvas.GetFont()->SetColor(itemColour);
        bool draw = true;
        if (IsCustomDrawn(dtSubItem, cdPrePaint))
            draw = CustomDrawSubItem(&item, c, state, cdPrePaint);
        canvas.GetBrush()->SetStyle(bsSolid);
        canvas.GetBrush()->SetColor(GetColor());
        canvas.FillRect(Rect(left, top, right, top + RowHeight));
        int textLeft = left + 4;
        if (c == 0 && FSmallImages && item.GetImageIndex() >= 0) {
            FSmallImages->Draw(&canvas, left + 2, top, item.GetImageIndex());
            textLeft += FSmallImages->GetWidth();
        }
        const String text = c == 0 ? item.GetCaption() : item.SubItems.value(c - 1);
        if (draw) {
            canvas.GetBrush()->SetStyle(bsClear);
            canvas.TextOut(textLeft, top + 2, text);
        }
        left = right;
    }
}

namespace {

// Runs handler with the event moved into client coordinates.
template <class Handler>
void AsClient(const QMouseEvent* e, Handler handler)
{
    const QPointF offset(TCustomListView::Edge, TCustomListView::Edge);
    QMouseEvent moved(e->type(), e->position() - offset, e->scenePosition(), e->globalPosition(), e->button(),
                      e->buttons(), e->modifiers(), e->pointingDevice());
    handler(&moved);
}

} // namespace

void TCustomListView::mousePressEvent(QMouseEvent* event)
{
    AsClient(event, [this](QMouseEvent* e) { TCustomControl::mousePressEvent(e); });
}

void TCustomListView::mouseReleaseEvent(QMouseEvent* event)
{
    AsClient(event, [this](QMouseEvent* e) { TCustomControl::mouseReleaseEvent(e); });
}

void TCustomListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    AsClient(event, [this](QMouseEvent* e) { TCustomControl::mouseDoubleClickEvent(e); });
}

void TCustomListView::mouseMoveEvent(QMouseEvent* event)
{
    AsClient(event, [this](QMouseEvent* e) { TCustomControl::mouseMoveEvent(e); });
}

void TCustomListView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        Dispatch(this, [&] { Scroll(0, -3 * steps); });
    event->accept();
}

} // namespace vcl
