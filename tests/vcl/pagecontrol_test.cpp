#include "vcl/pagecontrol.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        pages = new TPageControl(&window);
        pages->SetBounds(10, 10, 300, 200);
        for (const char* caption : {"One", "Two", "Three"}) {
            auto* sheet = new TTabSheet(&window);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
            sheets.push_back(sheet);
        }
        pages->OnChange = [this](TObject*) { changes.push_back(pages->GetActivePageIndex()); };
        pages->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            downsSaw.push_back(pages->GetActivePageIndex());
        };
        window.show();
    }

    QPoint TabCentre(int tabIndex) const
    {
        const TRect r = pages->TabRect(tabIndex);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    std::vector<int> changes;
    std::vector<int> downsSaw;
    QWidget window;
    TPageControl* pages = nullptr;
    std::vector<TTabSheet*> sheets;
};

TEST_F(PageControlTest, TheFirstPageIsActiveAndOnlyTheActivePageShowsBelowTheTabs)
{
    EXPECT_EQ(pages->GetPageCount(), 3);
    EXPECT_EQ(pages->GetActivePage(), sheets[0]);
    for (TTabSheet* sheet : sheets) {
        EXPECT_EQ(sheet->geometry(), QRect(0, TPageControl::TabHeight, 300, 200 - TPageControl::TabHeight));
        EXPECT_EQ(sheet->isVisible(), sheet == sheets[0]);
    }
    pages->SetBounds(10, 10, 250, 150);
    EXPECT_EQ(sheets[1]->geometry(), QRect(0, TPageControl::TabHeight, 250, 150 - TPageControl::TabHeight));
}

TEST_F(PageControlTest, AClickOnATabActivatesItsPageBeforeTheMouseDownHandlerRuns)
{
    QTest::mouseClick(pages, Qt::LeftButton, {}, TabCentre(2));
    EXPECT_EQ(pages->GetActivePage(), sheets[2]);
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(downsSaw, std::vector<int>{2});
    EXPECT_TRUE(sheets[2]->isVisible());
    EXPECT_FALSE(sheets[0]->isVisible());

    QTest::mouseClick(pages, Qt::RightButton, {}, TabCentre(1));
    QTest::mouseClick(pages, Qt::LeftButton, {}, QPoint(295, 5)); // right of the last tab
    EXPECT_EQ(pages->GetActivePage(), sheets[2]);
    EXPECT_EQ(changes, std::vector<int>{2});
}

TEST_F(PageControlTest, TabIndexesCountVisibleTabsInPageOrder)
{
    sheets[0]->SetTabVisible(false);
    EXPECT_EQ(sheets[0]->GetTabIndex(), -1);
    EXPECT_EQ(sheets[1]->GetTabIndex(), 0);
    EXPECT_EQ(sheets[2]->GetTabIndex(), 1);
    EXPECT_EQ(pages->IndexOfTabAt(TabCentre(1).x(), TabCentre(1).y()), 1);

    sheets[2]->SetPageIndex(0);
    EXPECT_EQ(pages->GetPage(0), sheets[2]);
    EXPECT_EQ(sheets[2]->GetTabIndex(), 0);
    EXPECT_EQ(sheets[1]->GetTabIndex(), 1);
    EXPECT_EQ(sheets[0]->GetPageIndex(), 1);

    delete sheets[2];
    EXPECT_EQ(pages->GetPageCount(), 2);
    EXPECT_EQ(sheets[1]->GetTabIndex(), 0);
}

} // namespace
