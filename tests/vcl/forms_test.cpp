// Forms, alignment, menus, actions, application events, dialogs and the controls of
// the viewer's windows, with the original platform's event rules.
#include "vcl/actnlist.h"
#include "vcl/buttons.h"
#include "vcl/checkctrls.h"
#include "vcl/comctrls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/menus.h"

#include "scripted_ui.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Counts the calls of a notify event.
struct Counter {
    int calls = 0;
    TNotifyEvent event()
    {
        return [this](TObject*) { ++calls; };
    }
};

} // namespace

TEST(CheckBoxEvents, CheckedInCodeFiresOnClickOncePerChangeAndAUserClickToggles)
{
    QWidget window;
    auto* box = new TCheckBox(&window);
    Counter clicks;
    box->OnClick = clicks.event();

    box->SetChecked(true);
    EXPECT_EQ(clicks.calls, 1);
    box->SetChecked(true);
    EXPECT_EQ(clicks.calls, 1) << "the state it already has fires nothing";
    box->SetChecked(false);
    EXPECT_EQ(clicks.calls, 2);

    box->findChild<QCheckBox*>()->click();
    EXPECT_EQ(clicks.calls, 3);
    EXPECT_TRUE(box->GetChecked());
}

TEST(ComboBoxEvents, OnlyTheUsersChoiceFiresOnChange)
{
    QWidget window;
    auto* combo = new TComboBox(&window);
    combo->SetStyle(csDropDownList);
    for (const char* item : {"acqdata", "logical", "weigh"})
        combo->AddItem(item);
    Counter changes;
    combo->OnChange = changes.event();

    combo->SetItemIndex(1);
    combo->SetText("weigh");
    EXPECT_EQ(changes.calls, 0);
    EXPECT_EQ(combo->GetText(), "weigh");

    QComboBox* qt = combo->findChild<QComboBox*>();
    qt->setFocus();
    QTest::keyClick(qt, Qt::Key_Up);
    EXPECT_EQ(changes.calls, 1);
    EXPECT_EQ(combo->GetItemIndex(), 1);
    EXPECT_EQ(combo->GetText(), "logical");
}

TEST(ScrollBarEvents, OnChangeFollowsEveryChangeOfPositionAndOnlyThen)
{
    QWidget window;
    auto* bar = new TScrollBar(&window);
    bar->SetParams(80, 0, 100);
    std::vector<int> seen;
    bar->OnChange = [&](TObject*) { seen.push_back(bar->GetPosition()); };

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> expected;
    };
    const Step steps[] = {
        {"Max above the position", [&] { bar->SetMax(90); }, {}},
        {"Max that clamps the position", [&] { bar->SetMax(50); }, {50}},
        {"the same position", [&] { bar->SetPosition(50); }, {50}},
        {"a new position", [&] { bar->SetPosition(10); }, {50, 10}},
        {"Min that clamps", [&] { bar->SetMin(20); }, {50, 10, 20}},
        {"a position past Max is clamped", [&] { bar->SetPosition(500); }, {50, 10, 20, 50}},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(seen, s.expected) << s.what;
    }

    QScrollBar* qt = bar->findChild<QScrollBar*>();
    qt->setFocus();
    QTest::keyClick(qt, Qt::Key_Home);
    EXPECT_EQ(bar->GetPosition(), 20);
    EXPECT_EQ(seen.back(), 20) << "the user's move";
}

// A key moves a horizontal bar as its arrow buttons do: Right, Page Down and End towards
// the maximum, Left, Page Up and Home towards the minimum, with OnChange for each move. A
// vertical bar keeps Qt's keys.
TEST(ScrollBarEvents, KeysMoveAHorizontalBarAsItsArrowButtonsDo)
{
    const struct {
        const char* what;
        TScrollBarKind kind;
        Qt::Key key;
        int position;
    } cases[] = {
        {"Right", sbHorizontal, Qt::Key_Right, 51},         {"Left", sbHorizontal, Qt::Key_Left, 49},
        {"Page Down", sbHorizontal, Qt::Key_PageDown, 60},  {"Page Up", sbHorizontal, Qt::Key_PageUp, 40},
        {"End", sbHorizontal, Qt::Key_End, 100},            {"Home", sbHorizontal, Qt::Key_Home, 0},
        {"Down, vertical", sbVertical, Qt::Key_Down, 51},   {"Up, vertical", sbVertical, Qt::Key_Up, 49},
        {"Page Down, vertical", sbVertical, Qt::Key_PageDown, 60},
        {"Page Up, vertical", sbVertical, Qt::Key_PageUp, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* bar = new TScrollBar(&window);
        bar->SetKind(c.kind);
        bar->SetBounds(0, 0, c.kind == sbHorizontal ? 200 : 17, c.kind == sbHorizontal ? 17 : 200);
        bar->SetParams(50, 0, 100);
        bar->SetLargeChange(10);
        std::vector<int> seen;
        bar->OnChange = [&](TObject*) { seen.push_back(bar->GetPosition()); };
        QScrollBar* qt = bar->findChild<QScrollBar*>();
        qt->setFocus();
        QTest::keyClick(qt, c.key);
        EXPECT_EQ(bar->GetPosition(), c.position);
        EXPECT_EQ(seen, std::vector<int>{c.position});
    }

    // The arrow buttons of a horizontal bar, for comparison: the right one adds.
    QWidget window;
    auto* bar = new TScrollBar(&window);
    bar->SetBounds(0, 0, 200, 17);
    bar->SetParams(50, 0, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* qt = bar->findChild<QScrollBar*>();
    QStyleOptionSlider option;
    option.initFrom(qt);
    option.orientation = Qt::Horizontal;
    option.minimum = qt->minimum();
    option.maximum = qt->maximum();
    option.sliderPosition = qt->sliderPosition();
    option.sliderValue = qt->value();
    option.singleStep = qt->singleStep();
    option.pageStep = qt->pageStep();
    const QRect add = qt->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, qt);
    QTest::mouseClick(qt, Qt::LeftButton, {}, add.center());
    EXPECT_EQ(bar->GetPosition(), 51);
    QTest::keyClick(qt, Qt::Key_Right);
    EXPECT_EQ(bar->GetPosition(), 52) << "Right goes the way of the right arrow";
}

TEST(Hints, ShortPartIsTheTooltipLongPartReachesAutoHintStatusBars)
{
    TForm form(nullptr);
    form.resize(300, 200);
    auto* bar = new TStatusBar(&form);
    bar->SetAutoHint(true);
    auto* panel = new TPanel(&form);
    panel->SetHint("Offsets|Show signals with or without calculated offset");
    panel->SetShowHint(true);
    auto* plain = new TPanel(&form);
    plain->SetHint("no bar here");

    EXPECT_TRUE(panel->toolTip().contains("Offsets"));
    EXPECT_FALSE(panel->toolTip().contains("calculated"));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(panel, &enter);
    EXPECT_EQ(bar->GetSimpleText(), "Show signals with or without calculated offset");
    QApplication::sendEvent(plain, &enter);
    EXPECT_EQ(bar->GetSimpleText(), "no bar here");
    EXPECT_EQ(GetShortHint("a|b"), "a");
    EXPECT_EQ(GetLongHint("|b"), "b");
}

TEST(Alignment, ControlsShareTheParentInVclOrderAndHidingGivesTheRoomBack)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    auto* top = new TPanel(&parent);
    top->SetHeight(20);
    SetAlign(top, alTop);
    auto* bottom = new TPanel(&parent);
    bottom->SetHeight(30);
    SetAlign(bottom, alBottom);
    auto* client = new TPanel(&parent);
    SetAlign(client, alClient);
    auto* left = new TPanel(&parent);
    left->SetWidth(50);
    SetAlign(left, alLeft);
    auto* secondTop = new TPanel(&parent);
    secondTop->SetHeight(10);
    SetAlign(secondTop, alTop);

    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(secondTop->geometry(), QRect(0, 20, 300, 10));
    EXPECT_EQ(bottom->geometry(), QRect(0, 170, 300, 30));
    EXPECT_EQ(left->geometry(), QRect(0, 30, 50, 140));
    EXPECT_EQ(client->geometry(), QRect(50, 30, 250, 140));

    secondTop->SetVisible(false);
    EXPECT_EQ(client->geometry(), QRect(50, 20, 250, 150));
    bottom->SetHeight(0);
    parent.resize(400, 200);
    EXPECT_EQ(client->geometry(), QRect(50, 20, 350, 180));
}

TEST(Menus, ChoosingAnEnabledItemFiresOnClickAndCheckedInCodeFiresNothing)
{
    TForm form(nullptr);
    TMainMenu menu(&form);
    auto* file = new TMenuItem();
    file->SetCaption("&File");
    menu.Add(file);
    auto* open = new TMenuItem();
    open->SetCaption("&Open");
    file->Add(open);
    auto* separator = new TMenuItem();
    separator->SetCaption("-");
    file->Add(separator);
    Counter clicks;
    open->OnClick = clicks.event();

    open->Action()->trigger();
    EXPECT_EQ(clicks.calls, 1);
    open->SetChecked(true);
    EXPECT_EQ(clicks.calls, 1);
    EXPECT_TRUE(open->Action()->isChecked());
    open->SetEnabled(false);
    open->Action()->trigger();
    EXPECT_EQ(clicks.calls, 1);
    EXPECT_TRUE(separator->Action()->isSeparator());
    EXPECT_EQ(open->Action()->text(), "&Open");
    EXPECT_GT(menu.Bar()->height(), 0);
}

TEST(Menus, ASeparatorLooksExactlyLikeAPlainSeparator)
{
    TMenuItem file;
    file.SetCaption("&File");
    for (const char* caption : {"&Open", "-", "E&xit"}) {
        auto* item = new TMenuItem();
        item->SetCaption(caption);
        file.Add(item);
    }
    QMenu plain;
    plain.addAction("&Open");
    plain.addSeparator();
    plain.addAction("E&xit");

    QMenu* ours = file.Action()->menu();
    ASSERT_NE(ours, nullptr);
    ours->adjustSize();
    plain.adjustSize();
    const QImage got = ours->grab().toImage();
    const QImage expected = plain.grab().toImage();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the menus differ in their pixels";
    EXPECT_EQ(file.GetItem(1)->GetCaption(), "-") << "the program still reads its caption";
}

TEST(Actions, ShortcutsExecuteWhileTheListIsNormalAndPassWhileSuspended)
{
    TForm form(nullptr);
    auto* target = new TPanel(&form);
    auto* list = new TActionList(&form);
    TAction* left = list->Add();
    left->SetShortCut(ShortCut(VK_LEFT, {ssCtrl}));
    Counter runs;
    left->OnExecute = runs.event();

    QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(runs.calls, 1);
    QTest::keyClick(target, Qt::Key_Left);
    EXPECT_EQ(runs.calls, 1) << "another shift state is another shortcut";
    list->SetState(asSuspended);
    QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(runs.calls, 1);
    list->SetState(asNormal);
    left->SetEnabled(false);
    QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(runs.calls, 1);
}

TEST(ApplicationEvents, HandlerExceptionsReachTheComponentsUntilOneCancels)
{
    InstalledScriptedUi ui;
    std::vector<std::string> seen;
    TApplicationEvents first;
    TApplicationEvents second;
    first.OnException = [&](TObject*, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            seen.push_back(std::string("first ") + x.what());
        }
        if (seen.size() == 1)
            first.CancelDispatch();
    };
    second.OnException = [&](TObject*, std::exception_ptr) { seen.push_back("second"); };

    Dispatch(nullptr, [] { throw std::runtime_error("boom"); });
    EXPECT_EQ(seen, (std::vector<std::string>{"first boom"}));
    Dispatch(nullptr, [] { throw std::runtime_error("again"); });
    EXPECT_EQ(seen, (std::vector<std::string>{"first boom", "first again", "second"}));
    EXPECT_TRUE(ui.messages.empty()) << "a component took them, so no default box";
}

TEST(Forms, ShowModalEndsWithTheModalResultOfTheButtonPressed)
{
    InstalledScriptedUi ui;
    TForm form(nullptr);
    auto* ok = new TButton(&form);
    ok->ModalResult = mrOk;
    ui.modal = [](QDialog& dialog) {
        dialog.findChild<QPushButton*>()->click();
        return dialog.result();
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(ui.modalCount, 1);
    EXPECT_EQ(form.parentWidget(), nullptr) << "the form is its own window again";

    ui.modal = [](QDialog&) { return mrCancel; };
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Dialogs, OpenDialogReturnsTheFilesTheUserChose)
{
    InstalledScriptedUi ui;
    TOpenDialog dialog;
    dialog.Filter = "Event files|*.event|ACQ Data files|*.acqdata";
    dialog.Options = {ofAllowMultiSelect, ofFileMustExist};
    QStringList filters;
    ui.modal = [&](QDialog& d) {
        auto& files = static_cast<QFileDialog&>(d);
        filters = files.nameFilters();
        files.selectFile("\"a.event\" \"b.event\"");
        return mrOk;
    };
    dialog.InitialDir = QDir::tempPath();
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(filters, (QStringList{"Event files (*.event)", "ACQ Data files (*.acqdata)"}));
    ASSERT_EQ(dialog.Files.size(), 2);
    EXPECT_TRUE(dialog.Files[0].endsWith("/a.event"));
    EXPECT_TRUE(dialog.Files[1].endsWith("/b.event"));

    ui.modal = [](QDialog&) { return mrCancel; };
    EXPECT_FALSE(dialog.Execute());
}

TEST(ScrollBoxes, ScrollingMovesTheControlsByThePosition)
{
    QWidget window;
    auto* box = new TScrollBox(&window);
    box->SetBounds(0, 0, 100, 50);
    std::vector<TPanel*> rows;
    for (int i = 0; i < 10; ++i) {
        auto* row = new TPanel(box);
        row->SetBounds(0, 14 * i, 80, 13);
        rows.push_back(row);
    }
    EXPECT_EQ(box->GetVertRange(), 139);
    box->SetVertPosition(30);
    EXPECT_EQ(rows[3]->GetTop(), 12);
    box->SetVertPosition(1000);
    EXPECT_EQ(box->GetVertPosition(), 89) << "no further than the last row";
    EXPECT_EQ(rows[9]->GetTop() + rows[9]->GetHeight(), 50);
}

namespace {

// A scroll box's bar: shown or not, and its range's upper end.
struct BarState {
    bool visible;
    int maximum;
    bool operator==(const BarState&) const = default;
};

void PrintTo(const BarState& s, std::ostream* os)
{
    *os << (s.visible ? "shown" : "hidden") << ", maximum " << s.maximum;
}

QScrollBar* BarOf(const TScrollBox* box)
{
    return box->findChild<QScrollBar*>(QStringLiteral("vclScrollBoxBar"), Qt::FindDirectChildrenOnly);
}

BarState StateOf(const QScrollBar* bar)
{
    return {!bar->isHidden(), bar->maximum()};
}

} // namespace

TEST(ScrollBoxes, TheBarFollowsTheControlsOnceTheEventsAtHandAreHandled)
{
    QWidget window;
    window.resize(100, 50);
    auto* box = new TScrollBox(&window);
    box->SetBounds(0, 0, 100, 50);
    window.show();
    QCoreApplication::processEvents();
    const QScrollBar* bar = BarOf(box);
    ASSERT_NE(bar, nullptr);
    // Rows as wide as the box: the bar lies over them.
    std::vector<TPanel*> rows;
    for (int i = 0; i < 300; ++i) {
        auto* row = new TPanel(box);
        row->SetBounds(0, 14 * i, 100, 13);
        rows.push_back(row);
    }
    const int range = 14 * 299 + 13;
    box->SetVertPosition(100);
    EXPECT_EQ(StateOf(bar), (BarState{true, range - 50})) << "scrolling in code updates the bar at once";
    EXPECT_EQ(bar->value(), 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(StateOf(bar), (BarState{true, range - 50}));
    EXPECT_EQ(box->childAt(bar->x() + bar->width() / 2, 20), bar) << "the bar lies above the rows made after it";

    struct Case {
        const char* change;
        std::function<void()> apply;
        BarState bar;
    };
    const Case cases[] = {
        {"all but three rows hidden",
         [&] {
             for (size_t i = 3; i < rows.size(); ++i)
                 rows[i]->SetVisible(false);
         },
         {false, 0}},
        {"the rows shown again",
         [&] {
             for (TPanel* row : rows)
                 row->SetVisible(true);
         },
         {true, range - 50}},
        {"the last row lower", [&] { rows.back()->SetTop(rows.back()->GetTop() + 100); }, {true, range + 100 - 50}},
        {"the last row taller", [&] { rows.back()->SetHeight(113); }, {true, range + 200 - 50}},
        {"all but ten rows removed",
         [&] {
             while (rows.size() > 10) {
                 delete rows.back();
                 rows.pop_back();
             }
         },
         {true, 14 * 9 + 13 - 50}},
    };
    for (const Case& c : cases) {
        c.apply();
        QCoreApplication::processEvents();
        EXPECT_EQ(StateOf(bar), c.bar) << c.change;
    }
}

TEST(ScrollBoxes, ABoxDeletedWithItsBarStillToUpdateIsLeftAlone)
{
    QWidget window;
    auto* box = new TScrollBox(&window);
    box->SetBounds(0, 0, 100, 50);
    auto* row = new TPanel(box);
    row->SetBounds(0, 0, 80, 200);
    delete box;
    // The update the row asked for must not reach the deleted box (the sanitizers see it).
    QCoreApplication::processEvents();
}

// A box scrolled to the end of its rows whose scrolled area then gets smaller than the
// position (rows hidden or removed, the box made taller) scrolls back within the new
// range: every row lies where the position puts it, and the bar shows that position.
TEST(ScrollBoxes, APositionPastANewRangeComesBackWithinIt)
{
    using Rows = std::vector<TPanel*>;
    const auto hideFrom = [](size_t first) {
        return [first](TScrollBox*, Rows& rows) {
            for (size_t i = first; i < rows.size(); ++i)
                rows[i]->SetVisible(false);
        };
    };
    const auto keep = [](size_t count) {
        return [count](TScrollBox*, Rows& rows) {
            while (rows.size() > count) {
                delete rows.back();
                rows.pop_back();
            }
        };
    };
    const auto heighten = [](int height) { return [height](TScrollBox* box, Rows&) { box->SetHeight(height); }; };
    struct Case {
        const char* change;
        std::function<void(TScrollBox*, Rows&)> apply;
        int rowsShown;
        int boxHeight;
        int position; // afterwards
    };
    const Case cases[] = {
        {"all but five rows hidden", hideFrom(5), 5, 50, 14 * 4 + 13 - 50},
        {"all but three rows hidden", hideFrom(3), 3, 50, 0},
        {"all but five rows deleted", keep(5), 5, 50, 14 * 4 + 13 - 50},
        {"the box made taller than all rows", heighten(900), 60, 900, 0},
        {"the box made taller", heighten(800), 60, 800, 14 * 59 + 13 - 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        QWidget window;
        window.resize(100, 900);
        auto* box = new TScrollBox(&window);
        box->SetBounds(0, 0, 100, 50);
        Rows rows;
        for (int i = 0; i < 60; ++i) {
            auto* row = new TPanel(box);
            row->SetBounds(0, 14 * i, 80, 13);
            rows.push_back(row);
        }
        window.show();
        QCoreApplication::processEvents();
        box->SetVertPosition(100000);
        ASSERT_EQ(box->GetVertPosition(), 14 * 59 + 13 - 50);

        c.apply(box, rows);
        QCoreApplication::processEvents();

        EXPECT_EQ(box->GetVertPosition(), c.position);
        for (int i = 0; i < c.rowsShown; ++i)
            ASSERT_EQ(rows[static_cast<size_t>(i)]->GetTop(), 14 * i - c.position) << "row " << i;
        const TPanel* last = rows[static_cast<size_t>(c.rowsShown - 1)];
        EXPECT_LE(last->GetTop() + last->GetHeight(), c.boxHeight) << "the last row shown lies in the box";
        auto* bar = BarOf(box);
        EXPECT_EQ(bar->value(), box->GetVertPosition());
        EXPECT_EQ(bar->maximum(), std::max(14 * (c.rowsShown - 1) + 13 - c.boxHeight, 0));
        // The bar scrolls the rows from where they lie.
        if (!bar->isHidden()) {
            bar->setValue(0);
            EXPECT_EQ(box->GetVertPosition(), 0);
            EXPECT_EQ(rows.front()->GetTop(), 0);
        }
    }
}
