// A page control: a strip of tabs along the top and, below it, the active page
// (a TTabSheet) filling the rest. Pages keep their order; pages whose tab is not
// visible have no tab and do not count in tab indexes. A left mouse-down on a tab
// makes its page active (OnChange fires) before the control's own mouse handlers
// run, as the strip of the original platform does.
#pragma once

#include "vcl/controls.h"

#include <vector>

namespace vcl {

class TPageControl;

class TTabSheet : public TCustomControl {
public:
    // A page of no control yet; give it one with SetPageControl.
    explicit TTabSheet(QWidget* AOwner);
    ~TTabSheet() override;

    TPageControl* GetPageControl() const { return FPageControl; }
    // Moves the page to the end of the control's pages (null: out of any control).
    void SetPageControl(TPageControl* control);
    String GetCaption() const { return FCaption; }
    void SetCaption(const String& caption);
    bool GetTabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    // Index among the control's pages; setting it moves the page.
    int GetPageIndex() const;
    void SetPageIndex(int index);
    // Index among the visible tabs; -1 when the tab is hidden or there is no control.
    int GetTabIndex() const;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    String FCaption;
    bool FTabVisible = true;
};

class TPageControl : public TCustomControl {
public:
    static constexpr int TabHeight = 20;

    explicit TPageControl(QWidget* AOwner);
    ~TPageControl() override;

    int GetPageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* GetPage(int index) const;
    TTabSheet* GetActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    int GetActivePageIndex() const { return FActivePage ? FActivePage->GetPageIndex() : -1; }
    void SetActivePageIndex(int index) { SetActivePage(GetPage(index)); }
    // The tab under a point of the control, or -1.
    int IndexOfTabAt(int X, int Y) const;
    // The area of a visible tab, in control coordinates (empty when there is none).
    TRect TabRect(int tabIndex) const;
    bool GetDockSite() const { return FDockSite; }
    void SetDockSite(bool v) { FDockSite = v; }

    TNotifyEvent OnChange;

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // The active page changed by a click; fires OnChange.
    virtual void Change();

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page, int index);
    void RemovePage(TTabSheet* page);
    void PagesChanged();
    std::vector<TTabSheet*> VisibleTabs() const;

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    bool FDockSite = false;
};

} // namespace vcl
