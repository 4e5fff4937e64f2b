#include "vcl/pagecontrol.h"

#include <algorithm>

namespace vcl {

namespace {
constexpr int kTabPadding = 12;
} // namespace

TTabSheet::TTabSheet(QWidget* AOwner) : TCustomControl(AOwner)
{
    hide();
}

TTabSheet::~TTabSheet()
{
    if (FPageControl)
        FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* control)
{
    if (FPageControl)
        FPageControl->RemovePage(this);
    if (control)
        control->InsertPage(this, control->GetPageCount());
}

void TTabSheet::SetCaption(const String& caption)
{
    FCaption = caption;
    if (FPageControl)
        FPageControl->update();
}

void TTabSheet::SetTabVisible(bool v)
{
    if (v == FTabVisible)
        return;
    FTabVisible = v;
    if (FPageControl)
        FPageControl->PagesChanged();
}

int TTabSheet::GetPageIndex() const
{
    if (!FPageControl)
        return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index)
{
    if (!FPageControl)
        return;
    TPageControl* control = FPageControl;
    auto& pages = control->FPages;
    pages.erase(std::find(pages.begin(), pages.end(), this));
    index = std::clamp(index, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + index, this);
    control->PagesChanged();
}

int TTabSheet::GetTabIndex() const
{
    if (!FPageControl || !FTabVisible)
        return -1;
    const auto tabs = FPageControl->VisibleTabs();
    return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

TPageControl::TPageControl(QWidget* AOwner) : TCustomControl(AOwner)
{
    SetBounds(GetLeft(), GetTop(), 289, 193);
}

TPageControl::~TPageControl()
{
    for (TTabSheet* page : FPages)
        page->FPageControl = nullptr;
}

TTabSheet* TPageControl::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? FPages[static_cast<size_t>(index)] : nullptr;
}

void TPageControl::InsertPage(TTabSheet* page, int index)
{
    page->FPageControl = this;
    page->SetParent(this);
    FPages.insert(FPages.begin() + index, page);
    if (!FActivePage)
        FActivePage = page;
    PagesChanged();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    std::erase(FPages, page);
    page->FPageControl = nullptr;
    if (FActivePage == page)
        FActivePage = FPages.empty() ? nullptr : FPages.front();
    PagesChanged();
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->GetPageControl() != this)
        return;
    FActivePage = page;
    PagesChanged();
}

std::vector<TTabSheet*> TPageControl::VisibleTabs() const
{
    std::vector<TTabSheet*> tabs;
    for (TTabSheet* page : FPages)
        if (page->GetTabVisible())
            tabs.push_back(page);
    return tabs;
}

void TPageControl::PagesChanged()
{
    for (TTabSheet* page : FPages) {
        page->SetBounds(0, TabHeight, GetWidth(), std::max(0, GetHeight() - TabHeight));
        page->setVisible(page == FActivePage);
    }
    update();
}

void TPageControl::Resize()
{
    PagesChanged();
    TCustomControl::Resize();
}

TRect TPageControl::TabRect(int tabIndex) const
{
    const auto tabs = VisibleTabs();
    if (tabIndex < 0 || tabIndex >= static_cast<int>(tabs.size()))
        return TRect{};
    const QFontMetrics metrics(font());
    int left = 0;
    for (int i = 0;; ++i) {
        const int width = metrics.horizontalAdvance(tabs[static_cast<size_t>(i)]->GetCaption()) + kTabPadding;
        if (i == tabIndex)
            return Rect(left, 0, left + width, TabHeight);
        left += width;
    }
}

int TPageControl::IndexOfTabAt(int X, int Y) const
{
    const int count = static_cast<int>(VisibleTabs().size());
    for (int i = 0; i < count; ++i) {
        const TRect r = TabRect(i);
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        const int tab = IndexOfTabAt(X, Y);
        if (tab >= 0) {
            TTabSheet* page = VisibleTabs()[static_cast<size_t>(tab)];
            if (page != FActivePage) {
                SetActivePage(page);
                Change();
            }
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::Change()
{
    Fire(OnChange, this);
}

void TPageControl::Paint()
{
    TCanvas* canvas = GetCanvas();
    canvas->GetFont()->Assign(*GetFont());
    canvas->GetPen()->SetColor(clBtnShadow);
    const auto tabs = VisibleTabs();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        const TRect r = TabRect(i);
        const bool active = tabs[static_cast<size_t>(i)] == FActivePage;
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(active ? clWindow : clBtnFace);
        canvas->Rectangle(r.Left, r.Top + (active ? 0 : 2), r.Right, r.Bottom + 1);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->TextOut(r.Left + kTabPadding / 2, r.Top + 3, tabs[static_cast<size_t>(i)]->GetCaption());
    }
}

} // namespace vcl
