// Radio buttons and groups, up-down arrows, memos, kinded buttons, splitters and the
// show and hide events of forms, with the original platform's event rules.
#include "vcl/buttons.h"
#include "vcl/checkctrls.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include "scripted_ui.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

TEST(RadioButtonEvents, CheckingFiresOnClickAndUnchecksTheNeighboursSilently)
{
    QWidget window;
    auto* a = new TRadioButton(&window);
    auto* b = new TRadioButton(&window);
    std::vector<std::string> clicks;
    a->OnClick = [&](TObject*) { clicks.push_back("a"); };
    b->OnClick = [&](TObject*) { clicks.push_back("b"); };

    a->SetChecked(true);
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(a->GetChecked());

    a->findChild<QRadioButton*>()->click(); // the user
    b->findChild<QRadioButton*>()->click(); // and again
    b->findChild<QRadioButton*>()->click(); // on the checked one: nothing
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_TRUE(b->GetChecked());
    EXPECT_TRUE(b->findChild<QRadioButton*>()->isChecked());
    EXPECT_FALSE(a->findChild<QRadioButton*>()->isChecked());
}

TEST(RadioGroupEvents, EveryChangeOfTheIndexFiresOnClick)
{
    QWidget window;
    auto* group = new TRadioGroup(&window);
    group->SetItems({"&One", "&Two", "Three && four"});
    std::vector<int> clicks;
    group->OnClick = [&](TObject*) { clicks.push_back(group->GetItemIndex()); };
    EXPECT_EQ(group->GetItemIndex(), -1);

    group->SetItemIndex(1);
    group->SetItemIndex(1);
    group->findChildren<QRadioButton*>()[2]->click();
    group->SetItemIndex(9);
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, -1}));
    for (QRadioButton* b : group->findChildren<QRadioButton*>())
        EXPECT_FALSE(b->isChecked());
}

TEST(UpDownEvents, ArrowsMoveThePositionWithinItsLimitsAndAlwaysFireOnClick)
{
    QWidget window;
    auto* arrows = new TUpDown(&window);
    arrows->SetBounds(0, 0, 16, 22);
    arrows->SetMin(-1);
    arrows->SetMax(1);
    std::vector<TUDBtnType> clicks;
    arrows->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b); };

    arrows->Press(btNext);
    arrows->Press(btNext);
    EXPECT_EQ(arrows->GetPosition(), 1);
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(8, 18)); // the lower arrow
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(8, 3));  // the upper one
    EXPECT_EQ(clicks, (std::vector<TUDBtnType>{btNext, btNext, btPrev, btNext}));
    EXPECT_EQ(arrows->GetPosition(), 1);
}

TEST(Memo, HoldsLinesOfPlainText)
{
    QWidget window;
    auto* memo = new TMemo(&window);
    EXPECT_TRUE(memo->GetLines().isEmpty());
    memo->AddLine("<b>one</b>");
    memo->AddLine("two & three");
    EXPECT_EQ(memo->GetLines(), (QStringList{"<b>one</b>", "two & three"}));
    memo->ClearLines();
    EXPECT_TRUE(memo->GetLines().isEmpty());
    memo->SetReadOnly(true);
    EXPECT_TRUE(memo->GetReadOnly());
}

TEST(Forms, KindedButtonsEndTheModalLoopAndShowAndHideFireAroundIt)
{
    InstalledScriptedUi ui;
    TForm form(nullptr);
    auto* ok = new TBitBtn(&form);
    ok->SetKind(bkOK);
    auto* cancel = new TBitBtn(&form);
    cancel->SetKind(bkCancel);
    EXPECT_EQ(ok->GetCaption().toStdString(), "OK");
    EXPECT_EQ(cancel->GetCaption().toStdString(), "Cancel");
    std::vector<std::string> events;
    form.OnShow = [&](TObject*) { events.push_back("show"); };
    form.OnHide = [&](TObject*) { events.push_back("hide"); };
    ui.modal = [&](QDialog&) {
        events.push_back("modal");
        ok->Click();
        return mrNone;
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    ui.modal = [&](QDialog&) {
        cancel->Click();
        return mrNone;
    };
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(events, (std::vector<std::string>{"show", "modal", "hide", "show", "hide"}));
}

TEST(Forms, AnOwnedWindowReturnsToItsOwnerAfterShowModal)
{
    InstalledScriptedUi ui;
    QWidget owner;
    auto* form = new TForm(&owner);
    form->setParent(&owner, Qt::Window);
    ui.modal = [&](QDialog&) {
        EXPECT_NE(form->parentWidget(), &owner);
        return mrOk;
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->parentWidget(), &owner);
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->isHidden());
}

namespace {

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(Splitter, DraggingResizesTheControlBelowAndFiresOnMovedOnRelease)
{
    QWidget window;
    window.resize(200, 300);
    auto* bottom = new TPanel(&window);
    bottom->SetHeight(80);
    SetAlign(bottom, alBottom);
    auto* splitter = new TSplitter(&window);
    SetAlign(splitter, alBottom);
    auto* client = new TPanel(&window);
    SetAlign(client, alClient);
    ASSERT_EQ(splitter->GetTop(), 300 - 80 - 3);
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };

    SendMouse(splitter, QEvent::MouseButtonPress, QPoint(5, 1), Qt::LeftButton);
    SendMouse(splitter, QEvent::MouseMove, QPoint(5, -19), Qt::LeftButton);
    EXPECT_EQ(bottom->GetHeight(), 100) << "dragged up by 20";
    EXPECT_EQ(splitter->GetTop(), 300 - 100 - 3);
    EXPECT_EQ(client->GetHeight(), 300 - 100 - 3);
    EXPECT_EQ(moved, 0);
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(5, 1), Qt::NoButton);
    EXPECT_EQ(moved, 1);

    SendMouse(splitter, QEvent::MouseButtonPress, QPoint(5, 1), Qt::LeftButton);
    SendMouse(splitter, QEvent::MouseMove, QPoint(5, 500), Qt::LeftButton);
    EXPECT_EQ(bottom->GetHeight(), splitter->MinSize);
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(5, 500), Qt::NoButton);
    EXPECT_EQ(moved, 2);
}
