#include "components/editlistview.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vcl;

namespace {

struct Changed {
    int row;
    TItemChange change;
    bool operator==(const Changed&) const = default;
};

// Four columns (the caption and three sub-items) of 60, 80, 80 and 80 pixels over
// three rows "r0".."r2" with sub-items "a", "b", "c".
class EditListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(500, 300);
        list = new TEditListView(&window);
        list->SetBounds(10, 10, 400, 200);
        for (int w : {60, 80, 80, 80})
            list->AddColumn()->SetWidth(w);
        for (int r = 0; r < 3; ++r) {
            TListItem* item = list->AddItem();
            item->SetCaption(QStringLiteral("r%1").arg(r));
            item->SubItems = {"a", "b", "c"};
        }
        other = new TEdit(&window);
        other->SetBounds(10, 250, 100, 20);
        list->OnChange = [this](TObject*, TListItem* item, TItemChange change) {
            changes.push_back({item->GetIndex(), change});
        };
        list->OnDblClick = [this](TObject*) { ++dblClicks; };
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QPoint CellCentre(int row, int column) const
    {
        TRect r;
        EXPECT_TRUE(list->GetSubItemRect(row, column, r));
        return QPoint((r.Left + r.Right) / 2 + TCustomListView::Edge, (r.Top + r.Bottom) / 2 + TCustomListView::Edge);
    }

    // The events of a real double click at a point of the control.
    void DoubleClickAt(QPoint p)
    {
        QTest::mousePress(list, Qt::LeftButton, {}, p);
        QTest::mouseRelease(list, Qt::LeftButton, {}, p);
        QTest::mouseDClick(list, Qt::LeftButton, {}, p);
        QTest::mouseRelease(list, Qt::LeftButton, {}, p);
    }

    QLineEdit* Line() const { return list->GetCellEditor()->findChild<QLineEdit*>(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(Line(), key, modifiers); }
    bool EditingCell(int row, int column) const
    {
        return list->Editing() && list->GetEditItem().cellRow == row && list->GetEditItem().cellColumn == column &&
               list->GetCellEditor()->isVisible();
    }
    QString Cell(int row, int column) const { return list->GetItem(row)->SubItems.value(column - 1); }

    // Before the window, whose end takes the focus from an open editor and so ends its edit.
    std::vector<Changed> changes;
    int dblClicks = 0;
    QWidget window;
    TEditListView* list = nullptr;
    TEdit* other = nullptr;
};

TEST_F(EditListViewTest, ADoubleClickOpensTheEditorOverTheCell)
{
    EXPECT_EQ(list->GetViewStyle(), vsReport);
    EXPECT_TRUE(list->GetRowSelect());
    EXPECT_FALSE(list->GetReadOnly());

    DoubleClickAt(CellCentre(1, 2));
    EXPECT_EQ(dblClicks, 1);
    ASSERT_TRUE(EditingCell(1, 2));
    EXPECT_EQ(list->GetEditItem().cellText, "b");
    TInplaceEdit* editor = list->GetCellEditor();
    EXPECT_EQ(editor->GetText(), "b");
    EXPECT_EQ(editor->parentWidget(), &window);
    TRect r;
    list->GetSubItemRect(1, 2, r);
    EXPECT_EQ(editor->geometry(), QRect(10 + r.Left + 2, 10 + r.Top + 2, r.Width(), r.Height()));
    EXPECT_TRUE(editor->Focused());
    EXPECT_EQ(editor->GetColor(), clWindow);
    EXPECT_TRUE(changes.empty());
}

TEST_F(EditListViewTest, DoubleClicksWhereNoCellCanBeEditedOpenNothing)
{
    std::vector<int> asked; // columns OnCellEnabled was asked about
    list->OnCellEnabled = [&](TObject*, int, int column) {
        asked.push_back(column);
        return column != 3;
    };
    struct Case {
        const char* what;
        std::function<QPoint()> where;
        bool readOnly;
    };
    const std::vector<Case> cases = {
        {"read-only", [&] { return CellCentre(0, 1); }, true},
        {"right of the last column", [&] { return QPoint(360, CellCentre(0, 1).y()); }, false},
        {"below the last item", [&] { return QPoint(CellCentre(0, 1).x(), 150); }, false},
        {"the caption column", [&] { return QPoint(30, CellCentre(0, 1).y()); }, false},
        {"a disabled cell", [&] { return CellCentre(2, 3); }, false},
    };
    for (const Case& c : cases) {
        list->SetReadOnly(c.readOnly);
        dblClicks = 0;
        DoubleClickAt(c.where());
        EXPECT_EQ(dblClicks, 1) << c.what;
        EXPECT_FALSE(list->Editing()) << c.what;
        EXPECT_FALSE(list->GetCellEditor()->isVisible()) << c.what;
    }
    EXPECT_EQ(asked, (std::vector<int>{-1, 0, 3})) << "asked before the range tests";
    EXPECT_TRUE(changes.empty());
}

TEST_F(EditListViewTest, EachWayOfEndingStoresTheTextAndNotifiesOnce)
{
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    const std::vector<Case> cases = {
        {"Enter", [&] { Key(Qt::Key_Return); }},
        {"Esc", [&] { Key(Qt::Key_Escape); }},
        {"focus loss", [&] { other->setFocus(); }},
        {"scrolling", [&] { list->Scroll(0, 1); }},
    };
    for (const Case& c : cases) {
        changes.clear();
        list->GetItem(1)->SubItems[1] = "b";
        DoubleClickAt(CellCentre(1, 2));
        ASSERT_TRUE(EditingCell(1, 2)) << c.what;
        QTest::keyClicks(Line(), "42");
        EXPECT_EQ(Cell(1, 2), "b") << "stored only at the end";
        c.end();
        EXPECT_EQ(Cell(1, 2), "b42") << c.what;
        EXPECT_FALSE(list->Editing()) << c.what;
        EXPECT_FALSE(list->GetCellEditor()->isVisible()) << c.what;
        EXPECT_EQ(changes, (std::vector<Changed>{{1, ctText}})) << c.what;
        // The list's and the editor's own message handling are back.
        list->Scroll(0, -1);
        EXPECT_EQ(list->GetCellEditor()->Perform(WM_GETDLGCODE) & DLGC_WANTTAB, 0);
        EXPECT_EQ(changes.size(), 1u) << c.what;
    }
}

TEST_F(EditListViewTest, TabAndShiftTabSkipCellsThatCannotBeEditedAndStopAtTheRowEnds)
{
    list->OnCellEnabled = [](TObject*, int, int column) { return column != 2; };
    DoubleClickAt(CellCentre(0, 1));
    ASSERT_TRUE(EditingCell(0, 1));
    EXPECT_NE(list->GetCellEditor()->Perform(WM_GETDLGCODE) & DLGC_WANTTAB, 0);
    QTest::keyClicks(Line(), "1");

    Key(Qt::Key_Tab);
    EXPECT_TRUE(EditingCell(0, 3));
    EXPECT_EQ(Cell(0, 1), "a1");
    EXPECT_EQ(list->GetCellEditor()->GetText(), "c");

    Key(Qt::Key_Tab); // past the last cell: the edit ends
    EXPECT_FALSE(list->Editing());
    EXPECT_FALSE(list->GetCellEditor()->isVisible());

    DoubleClickAt(CellCentre(0, 3));
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(EditingCell(0, 1));
    Key(Qt::Key_Backtab, Qt::ShiftModifier); // the caption column cannot be edited
    EXPECT_FALSE(list->Editing());
    EXPECT_EQ(changes.size(), 4u) << "one per ended edit";
    EXPECT_EQ(Cell(0, 2), "b");
    EXPECT_EQ(list->GetItem(0)->GetCaption(), "r0");
}

TEST_F(EditListViewTest, InvalidTextColoursTheEditorRedButIsStored)
{
    list->OnCellValidate = [](TObject*, const String& text, int, int) {
        bool ok = false;
        text.toInt(&ok);
        return ok;
    };
    DoubleClickAt(CellCentre(2, 1));
    TInplaceEdit* editor = list->GetCellEditor();
    EXPECT_EQ(editor->GetColor(), clRed);
    Line()->selectAll();
    QTest::keyClicks(Line(), "7");
    EXPECT_EQ(editor->GetColor(), clWindow);
    QTest::keyClicks(Line(), "x");
    EXPECT_EQ(editor->GetColor(), clRed);
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(2, 1), "7x");
}

int RedPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    return n;
}

TEST_F(EditListViewTest, InvalidCellsDrawRedAndInvalidRowsShowImageZero)
{
    // Valid: anything but "b" in column 2 of row 1.
    list->OnCellValidate = [](TObject*, const String& text, int row, int column) {
        return !(row == 1 && column == 2 && text == "b");
    };
    const QImage image = list->grab().toImage();
    auto cell = [&](int row, int column) {
        TRect r;
        list->GetSubItemRect(row, column, r);
        return QRect(r.Left + TCustomListView::Edge, r.Top + TCustomListView::Edge, r.Width(), r.Height());
    };
    EXPECT_GT(RedPixels(image, cell(1, 2)), 0);
    for (auto [row, column] : std::vector<std::pair<int, int>>{{0, 2}, {1, 1}, {1, 3}, {2, 2}})
        EXPECT_EQ(RedPixels(image, cell(row, column)), 0) << row << "," << column;
    EXPECT_EQ(list->GetItem(1)->GetImageIndex(), -1) << "no row images without SmallImages";

    TImageList images;
    TBitmap picture;
    picture.SetSize(16, 16);
    images.Add(&picture);
    list->SetSmallImages(&images);
    list->OnItemValidate = [](TObject*, TListItem* item) { return item->GetIndex() != 2; };
    list->grab();
    EXPECT_EQ(list->GetItem(0)->GetImageIndex(), -1);
    EXPECT_EQ(list->GetItem(1)->GetImageIndex(), 0);
    EXPECT_EQ(list->GetItem(2)->GetImageIndex(), 0);
    list->SetSmallImages(nullptr);
}

TEST_F(EditListViewTest, DestroyingTheListWhileEditingIsQuiet)
{
    DoubleClickAt(CellCentre(0, 1));
    QPointer<TInplaceEdit> editor = list->GetCellEditor();
    delete list;
    EXPECT_TRUE(editor.isNull());
    other->setFocus();
}

} // namespace

namespace {

TEST(EditListViewWindow, AListThatIsAWindowItselfKeepsTheEditorInside)
{
    TEditListView list(nullptr);
    list.AddColumn()->SetWidth(60);
    list.AddColumn()->SetWidth(80);
    TListItem* item = list.AddItem();
    item->SetCaption("r0");
    item->SubItems = {"a"};
    list.show();
    ASSERT_TRUE(list.BeginCellEdit(0, 1));
    TInplaceEdit* editor = list.GetCellEditor();
    EXPECT_EQ(editor->parentWidget(), &list);
    EXPECT_FALSE(editor->isWindow());
    TRect r;
    list.GetSubItemRect(0, 1, r);
    EXPECT_EQ(editor->pos(), QPoint(r.Left + TCustomListView::Edge, r.Top + TCustomListView::Edge));
    list.EndCellEdit();
}

} // namespace
