// The channel selection dialog: matching, presets, the memo of matching names, the
// preset kept between showings; and its use by the graph frame's label strip.
#include "app/frames/orvel_f_xygraphchannelselection.h"

#include "app/frames/orvel_f_framexygraph.h"
#include "frame_fixture.h"
#include "scripted_ui.h"

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vcl;

namespace {

std::vector<std::string> Lines(const TMemo* memo)
{
    std::vector<std::string> lines;
    for (const QString& l : memo->GetLines())
        lines.push_back(l.toStdString());
    return lines;
}

} // namespace

TEST(ChannelSelection, MatchingIsACaseSensitiveSearchAnywhereInTheName)
{
    TfrmXYGraphChannelSelection dialog(nullptr);
    struct Case {
        const char* filter;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"", "anything", true}, // empty text: every name
        {R"((s|a)\d)", "A1: s12", true},
        {R"((s|a)\d)", "A1: A2", false},
        {"sig", "A3: the_sig_x", true},
        {"sig", "A3: SIG", false},
        {"^w", "A1: w01", false}, // anchored by the pattern only
        {"D", "D5: on", true},
        {"(s", "A1: (s", false}, // does not compile: nothing matches
    };
    dialog.radiogroupSelect->SetItemIndex(1);
    for (const Case& c : cases) {
        dialog.edtFilter->SetText(QString::fromLatin1(c.filter));
        dialog.edtFilterChange(nullptr);
        EXPECT_EQ(dialog.matches(c.name), c.matches) << c.filter << " on " << c.name;
    }
}

TEST(ChannelSelection, PresetsSetTheFilterAndOnlyManualEnablesIt)
{
    TfrmXYGraphChannelSelection dialog(nullptr);
    dialog.channel_names = {"A1: s1", "A2: a2", "A3: A3", "A4: w1.1", "D5: on", "A6: sig"};
    const std::vector<std::string> names = dialog.channel_names;
    struct Case {
        int item;
        const char* filter;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {2, R"((s|a)\d)", {"A1: s1", "A2: a2"}},
        {3, R"(\d.1|D)", {"A4: w1.1", "D5: on"}},
        {1, R"(\d.1|D)", {"A4: w1.1", "D5: on"}}, // Manual keeps the text
        {7, "sig|sum|diff|D", {"D5: on", "A6: sig"}},
        {0, "", names},
    };
    EXPECT_EQ(dialog.radiogroupSelect->GetItemIndex(), 0);
    EXPECT_FALSE(dialog.edtFilter->GetEnabled());
    for (const Case& c : cases) {
        dialog.radiogroupSelect->SetItemIndex(c.item);
        EXPECT_EQ(dialog.edtFilter->GetText().toStdString(), c.filter) << c.item;
        EXPECT_EQ(Lines(dialog.memoChannels), c.listed) << c.item;
        EXPECT_EQ(dialog.edtFilter->GetEnabled(), c.item == 1) << c.item;
    }
    EXPECT_EQ(dialog.filter_pattern, ".*");
}

TEST(ChannelSelection, AnInvalidPatternListsNothingAndSaysSo)
{
    TfrmXYGraphChannelSelection dialog(nullptr);
    dialog.channel_names = {"A1: s1", "A2: a2"};
    dialog.radiogroupSelect->SetItemIndex(1);
    dialog.edtFilter->SetText(QStringLiteral("(s|a"));
    EXPECT_TRUE(Lines(dialog.memoChannels).empty());
    EXPECT_EQ(dialog.edtFilter->GetColor(), clRed);
    EXPECT_NE(dialog.edtFilter->GetHint().indexOf(QStringLiteral("Invalid pattern")), -1);
    EXPECT_FALSE(dialog.matches("A1: s1"));

    dialog.edtFilter->SetText(QStringLiteral("(s|a)"));
    EXPECT_EQ(dialog.edtFilter->GetColor(), clWindow);
    EXPECT_EQ(Lines(dialog.memoChannels), (std::vector<std::string>{"A1: s1", "A2: a2"}));
}

namespace {

ORV_Event FiveChannels()
{
    const std::vector<std::string> names = {"s1", "a2", "A3", "w4", "w5"};
    ORV_Event event(ORV_ACQ_Data(512, static_cast<unsigned>(names.size()), 0, 50, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 125000));
    for (size_t i = 0; i < names.size(); ++i) {
        event.acq_data.a(i).v(std::vector<float>(50, static_cast<float>(i)));
        event.acq_data.a(i).set_label(names[i]);
    }
    return event;
}

class SelectionFromFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 400);
        frame = new TframeXYGraph(&window);
        frame->SetBounds(0, 0, 800, 400);
        frame->add_event(FiveChannels());
        Caption();
    }

    // Label captions as the drawing gives them; the last one carries a hint part.
    void Caption()
    {
        const char* captions[] = {"A1: s1", "A2: a2", "A3: A3", "A4: w4", "A5: w5|x1"};
        for (size_t i = 0; i < 5; ++i)
            frame->labels()[i]->SetCaption(QString::fromLatin1(captions[i]));
    }

    std::vector<bool> Checked() const
    {
        std::vector<bool> states;
        for (size_t i = 0; i < 5; ++i)
            states.push_back(frame->labels()[i]->GetChecked());
        return states;
    }

    // Opens the dialog with Ctrl + right click; `user` plays the user and answers.
    void Open(const std::function<TModalResult(TfrmXYGraphChannelSelection&)>& user)
    {
        ui.modal = [&](QDialog& d) {
            TfrmXYGraphChannelSelection* dialog = nullptr;
            for (QWidget* w : d.findChildren<QWidget*>())
                if (!dialog)
                    dialog = dynamic_cast<TfrmXYGraphChannelSelection*>(w);
            seen = dialog;
            return dialog ? user(*dialog) : mrNone;
        };
        frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssCtrl}, 1, 1);
    }

    InstalledScriptedUi ui;
    QWidget window;
    TframeXYGraph* frame = nullptr;
    TfrmXYGraphChannelSelection* seen = nullptr;
};

} // namespace

TEST_F(SelectionFromFrame, OkChecksExactlyTheMatchingLabelsAndCancelChangesNothing)
{
    std::vector<std::string> listed;
    std::string caption;
    Open([&](TfrmXYGraphChannelSelection& dialog) {
        caption = dialog.GetCaption().toStdString();
        dialog.radiogroupSelect->SetItemIndex(2);
        listed = Lines(dialog.memoChannels);
        dialog.btnOk->Click();
        return dialog.GetModalResult();
    });
    const std::string view = frame->cboxView->GetText().toStdString();
    EXPECT_EQ(caption, view + " channel selection");
    EXPECT_EQ(listed, (std::vector<std::string>{"A1: s1", "A2: a2"}));
    EXPECT_EQ(Checked(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_FALSE(frame->checked_in_view(0, frame->labels()[3]));
    EXPECT_FALSE(frame->applying_selection());

    // Cancel leaves the labels, but the dialog keeps the preset it was left on.
    Caption();
    Open([&](TfrmXYGraphChannelSelection& dialog) {
        EXPECT_EQ(dialog.radiogroupSelect->GetItemIndex(), 2);
        dialog.radiogroupSelect->SetItemIndex(0);
        dialog.btnCancel->Click();
        return dialog.GetModalResult();
    });
    EXPECT_EQ(Checked(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(frame->channel_selections().size(), 1u) << "one dialog per view name";
    EXPECT_EQ(seen->radiogroupSelect->GetItemIndex(), 0);
}

TEST_F(SelectionFromFrame, TheMemoCutsAtTheBarWhileOkTestsTheWholeCaption)
{
    std::vector<std::string> listed;
    Open([&](TfrmXYGraphChannelSelection& dialog) {
        dialog.radiogroupSelect->SetItemIndex(1);
        dialog.edtFilter->SetText(QStringLiteral("w\\d|x1"));
        listed = Lines(dialog.memoChannels);
        dialog.btnOk->Click();
        return dialog.GetModalResult();
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"A4: w4", "A5: w5"}));
    EXPECT_EQ(Checked(), (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(SelectionFromFrame, AToggleByHandMakesTheNextOpeningSelectAll)
{
    Open([&](TfrmXYGraphChannelSelection& dialog) {
        dialog.radiogroupSelect->SetItemIndex(2);
        dialog.btnOk->Click();
        return dialog.GetModalResult();
    });
    Caption();
    frame->labels()[3]->Click();
    EXPECT_EQ(seen->pending_preset, 0);

    std::vector<std::string> listed;
    int item = -1;
    Open([&](TfrmXYGraphChannelSelection& dialog) {
        item = dialog.radiogroupSelect->GetItemIndex();
        listed = Lines(dialog.memoChannels);
        return mrCancel;
    });
    EXPECT_EQ(item, 0);
    EXPECT_EQ(listed.size(), 5u);
    EXPECT_EQ(seen->pending_preset, -1);
}

TEST_F(SelectionFromFrame, AnotherFrameGetsTheViewsSelectionApplied)
{
    Open([&](TfrmXYGraphChannelSelection& dialog) {
        dialog.radiogroupSelect->SetItemIndex(1);
        dialog.edtFilter->SetText(QStringLiteral("w"));
        dialog.btnOk->Click();
        return dialog.GetModalResult();
    });
    frame->add_event(FiveChannels());
    Caption();
    frame->labels()[0]->Click(); // by hand: checked again
    ASSERT_TRUE(frame->checked_in_view(0, frame->labels()[0]));
    frame->sbFrame->SetPosition(1);
    EXPECT_FALSE(frame->labels()[0]->GetChecked());
    EXPECT_FALSE(frame->checked_in_view(0, frame->labels()[0]));
    EXPECT_TRUE(frame->checked_in_view(0, frame->labels()[3]));
    EXPECT_TRUE(frame->checked_in_view(0, frame->labels()[4]));
}

TEST(SelectionDialog, TheListOpensAtItsFirstChannel)
{
    InstalledScriptedUi ui;
    QWidget window;
    auto* frame = new TframeXYGraph(&window);
    frame->SetBounds(0, 0, 800, 400);
    // More channels than the list shows at once.
    ORV_Event event(ORV_ACQ_Data(512, 30, 0, 50, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 125000));
    for (unsigned i = 0; i < 30; ++i)
        event.acq_data.a(i).v(std::vector<float>(50, static_cast<float>(i)));
    frame->add_event(event);
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "second opening" : "first opening");
        int top = -1, bottom = -1;
        std::string first;
        ui.modal = [&](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            const auto* text = d.findChild<QPlainTextEdit*>();
            if (text == nullptr)
                return mrNone;
            top = text->verticalScrollBar()->value();
            bottom = text->verticalScrollBar()->maximum();
            first = text->cursorForPosition(QPoint(4, 4)).block().text().toStdString();
            d.hide();
            return mrCancel;
        };
        frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssCtrl}, 1, 1);
        EXPECT_GT(bottom, 0) << "the list scrolls";
        EXPECT_EQ(top, 0);
        EXPECT_EQ(first, frame->labels()[0]->GetCaption().section(u'|', 0, 0).toStdString());
    }
}

namespace {

// Which of the first `channels` traces show in the graph: the trace's colour somewhere
// in the pixel column of sample 50.
std::vector<bool> Drawn(const TframeXYGraph& frame, size_t channels)
{
    const QImage picture = frame.XY->GetGraphic()->Image();
    const int column = frame.XY->XToPixel(50);
    std::vector<bool> drawn;
    for (size_t i = 0; i < channels; ++i) {
        const QRgb colour = ColorToQColor(frame.XY->GetLineColor(static_cast<int>(i))).rgb();
        bool found = false;
        for (int y = 0; y < picture.height() && !found; ++y)
            found = picture.pixel(column, y) == colour;
        drawn.push_back(found);
    }
    return drawn;
}

std::vector<bool> Ticked(const TframeXYGraph& frame, size_t channels)
{
    std::vector<bool> ticked;
    for (size_t i = 0; i < channels; ++i)
        ticked.push_back(frame.labels()[i]->GetChecked());
    return ticked;
}

} // namespace

TEST(SelectionOnAFrameChange, TheGraphDrawsExactlyTheTickedChannels)
{
    struct Case {
        const char* what;
        bool dialog_opened; // and cancelled
        bool auto_y;
        bool by_auto_x; // the Auto X box, else the frame arrow
        std::vector<bool> ticked;
    };
    const std::vector<bool> all(4, true);
    const std::vector<bool> fourth{false, false, false, true};
    const Case cases[] = {
        {"frame arrow after the dialog", true, true, false, all},
        {"Auto X after the dialog", true, true, true, all},
        {"frame arrow after the dialog, fixed y range", true, false, false, all},
        {"frame arrow without the dialog", false, true, false, fourth},
        {"Auto X without the dialog", false, true, true, fourth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledScriptedUi ui; // the dialog is cancelled
        QWidget window;
        window.resize(800, 400);
        auto* frame = new TframeXYGraph(&window);
        frame->SetBounds(0, 0, 800, 400);
        for (int i = 0; i < 11; ++i)
            frame->add_event(MakeEvent({"w01", "w02", "w03", "w04"}));
        if (!c.auto_y) {
            frame->chkAutoY->SetChecked(false);
            frame->XY->SetYMax(5);
            frame->XY->SetYMin(0);
        }
        if (c.dialog_opened)
            frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssCtrl}, 1, 1);
        frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {}, 1, 1);
        ASSERT_EQ(Ticked(*frame, 4), std::vector<bool>(4, false));
        frame->labels()[3]->Click();
        ASSERT_EQ(Drawn(*frame, 4), fourth);

        if (c.by_auto_x)
            frame->chkAutoX->SetChecked(true);
        else
            frame->sbFrame->SetPosition(frame->sbFrame->GetPosition() + 1);
        EXPECT_EQ(Ticked(*frame, 4), c.ticked);
        EXPECT_EQ(Drawn(*frame, 4), c.ticked);
    }
}
