#include "components/dockpagecontrol.h"

#include "vcl/statusbar.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

class DockPageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.SetCaption("Main");
        main.SetBounds(0, 0, 400, 300);
        pages = new TDockPageControl(&main);
        pages->SetBounds(0, 0, 300, 220);
        for (const char* caption : {"One", "Two"}) {
            auto* sheet = new TTabSheet(&main);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
            sheets.push_back(sheet);
            auto* a = new TCustomControl(sheet);
            a->SetBounds(5, 5, 40, 20);
            a->SetHint(QStringLiteral("a|hint of ") + caption);
            auto* b = new TCustomControl(sheet);
            b->SetBounds(50, 5, 40, 20);
            controls.push_back({a, b});
        }
        pages->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
        main.Show();
    }

    void TearDown() override { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QPoint TabCentre(int tabIndex) const
    {
        const TRect r = pages->TabRect(tabIndex);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    // The events of a real double click on a tab.
    void DoubleClick(int tabIndex, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint p = TabCentre(tabIndex);
        QTest::mousePress(pages, button, {}, p);
        QTest::mouseRelease(pages, button, {}, p);
        QTest::mouseDClick(pages, button, {}, p);
        QTest::mouseRelease(pages, button, {}, p);
    }

    // Whether the page's own controls sit in `parent`, in their order.
    bool ControlsIn(int page, QWidget* parent) const
    {
        const auto& [a, b] = controls[static_cast<size_t>(page)];
        QWidgetList children;
        for (QObject* o : parent->children())
            if (o == a || o == b)
                children.push_back(static_cast<QWidget*>(o));
        return children == QWidgetList{a, b} && a->isVisibleTo(parent) && a->pos() == QPoint(5, 5);
    }

    int downs = 0;
    TCustomForm main{nullptr};
    TDockPageControl* pages = nullptr;
    std::vector<TTabSheet*> sheets;
    std::vector<std::pair<TCustomControl*, TCustomControl*>> controls;
};

int ControlCount(QWidget* parent)
{
    int n = 0;
    for (QObject* o : parent->children())
        n += o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow();
    return n;
}

TEST_F(DockPageControlTest, ALeftDoubleClickFloatsTheActivePageIntoAFormOfItsSize)
{
    DoubleClick(1);
    EXPECT_EQ(pages->GetActivePage(), sheets[1]) << "the first click chose the page";
    ASSERT_EQ(pages->FloatingCount(), 1u);
    auto* form = dynamic_cast<TDockPageForm*>(pages->FloatingForm(1));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->GetCaption(), "Main   Two");
    EXPECT_EQ(form->size(), sheets[1]->size());
    EXPECT_EQ(form->GetHostSheet(), sheets[1]);
    EXPECT_TRUE(ControlsIn(1, form));
    EXPECT_EQ(ControlCount(sheets[1]), 0);
    EXPECT_TRUE(ControlsIn(0, sheets[0]));
    EXPECT_EQ(pages->GetPageCount(), 2) << "the page stays";

    // The form's status bar shows the hints of the moved controls.
    TCustomStatusBar* bar = form->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->GetSimplePanel());
    EXPECT_EQ(bar->geometry().bottom(), form->height() - 1);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(controls[1].first, &enter);
    EXPECT_EQ(bar->GetSimpleText(), "hint of Two");
}

TEST_F(DockPageControlTest, ASecondDoubleClickDocksThePageAndTheFormGoes)
{
    DoubleClick(1);
    QPointer<TCustomForm> form = pages->FloatingForm(1);
    QPointer<TCustomStatusBar> bar = dynamic_cast<TDockPageForm*>(form.data())->GetStatusBar();
    form->SetBounds(form->GetLeft(), form->GetTop(), 500, 400);
    int resizedTo = 0;
    form->OnResize = [&](TObject*) { resizedTo = form->GetWidth(); };

    DoubleClick(1);
    EXPECT_EQ(pages->FloatingCount(), 0u);
    EXPECT_TRUE(ControlsIn(1, sheets[1]));
    EXPECT_EQ(resizedTo, sheets[1]->GetWidth()) << "sized to the page before the controls move";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(bar.isNull()) << "the form's status bar goes with it";
    EXPECT_EQ(ControlCount(sheets[1]), 2);

    DoubleClick(1);
    EXPECT_EQ(pages->FloatingCount(), 1u) << "and floats again";
}

TEST_F(DockPageControlTest, ClosingTheFormDocksItsPage)
{
    DoubleClick(0);
    QPointer<TCustomForm> form = pages->FloatingForm(0);
    ASSERT_FALSE(form.isNull());
    int closes = 0;
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form->close(); // the close button
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pages->FloatingCount(), 0u);
    EXPECT_TRUE(ControlsIn(0, sheets[0]));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    DoubleClick(0);
    EXPECT_NE(pages->FloatingForm(0), nullptr);
}

TEST_F(DockPageControlTest, OnlyALeftDoubleClickFloats)
{
    const QPoint p = TabCentre(1);
    QTest::mouseClick(pages, Qt::LeftButton, {}, p);
    DoubleClick(0, Qt::RightButton);
    QTest::mouseDClick(pages, Qt::MiddleButton, {}, p);
    QTest::mouseRelease(pages, Qt::MiddleButton, {}, p);
    EXPECT_EQ(pages->FloatingCount(), 0u);
    EXPECT_EQ(downs, 4) << "the inherited handler runs for each";
    EXPECT_TRUE(ControlsIn(0, sheets[0]));
    EXPECT_TRUE(ControlsIn(1, sheets[1]));
}

TEST_F(DockPageControlTest, TheCaptionIsThePageCaptionAloneUnderAPlainWindow)
{
    QWidget plain;
    auto* other = new TDockPageControl(&plain);
    auto* sheet = new TTabSheet(&plain);
    sheet->SetCaption("Lone");
    sheet->SetPageControl(other);
    plain.show();
    const TRect r = other->TabRect(0);
    const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QTest::mousePress(other, Qt::LeftButton, {}, p);
    QTest::mouseDClick(other, Qt::LeftButton, {}, p);
    QTest::mouseRelease(other, Qt::LeftButton, {}, p);
    ASSERT_NE(other->FloatingForm(0), nullptr);
    EXPECT_EQ(other->FloatingForm(0)->GetCaption(), "Lone");
}

TEST_F(DockPageControlTest, ACaptionBarDoubleClickTogglesMaximised)
{
    DoubleClick(0);
    TCustomForm* form = pages->FloatingForm(0);
    form->Perform(WM_GETDLGCODE); // other messages take the form's own way
    EXPECT_EQ(form->GetWindowState(), wsNormal);
    form->Perform(WM_NCLBUTTONDBLCLK);
    EXPECT_EQ(form->GetWindowState(), wsMaximized);
    form->Perform(WM_NCLBUTTONDBLCLK);
    EXPECT_EQ(form->GetWindowState(), wsNormal);
}

TEST_F(DockPageControlTest, TheBorderStyleReachesFloatingAndLaterForms)
{
    DoubleClick(0);
    EXPECT_EQ(pages->FloatingForm(0)->GetBorderStyle(), bsSizeable);
    pages->setBorderStyle(bsToolWindow);
    EXPECT_EQ(pages->GetDockFormBorderStyle(), bsToolWindow);
    EXPECT_EQ(pages->FloatingForm(0)->GetBorderStyle(), bsToolWindow);
    DoubleClick(1);
    EXPECT_EQ(pages->FloatingForm(1)->GetBorderStyle(), bsToolWindow);
}

TEST_F(DockPageControlTest, TheKeyIsTheTabIndexAtTheTimeOfFloating)
{
    DoubleClick(1); // "Two" floats under key 1
    sheets[1]->SetPageIndex(0); // now "One" has tab index 1
    EXPECT_EQ(sheets[0]->GetTabIndex(), 1);
    DoubleClick(1);
    EXPECT_EQ(pages->GetActivePage(), sheets[0]);
    EXPECT_EQ(pages->FloatingCount(), 0u);
    EXPECT_TRUE(ControlsIn(1, sheets[1])) << "back to their own page";
    EXPECT_TRUE(ControlsIn(0, sheets[0])) << "the clicked page did not float";
}

TEST_F(DockPageControlTest, WithoutPagesADoubleClickTouchesNothing)
{
    QWidget plain;
    auto* empty = new TDockPageControl(&plain);
    plain.show();
    QTest::mousePress(empty, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(empty, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(empty, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(empty->FloatingCount(), 0u);
}

TEST_F(DockPageControlTest, DestroyingThePageControlTakesItsFloatingFormsAlong)
{
    DoubleClick(0);
    QPointer<TCustomForm> form = pages->FloatingForm(0);
    delete pages;
    EXPECT_TRUE(form.isNull());
}

} // namespace
