// The graph frame's model without a window: frames, the working copy and its view,
// commit, undo and renewal, and that copies share a frame's samples until changed.
#include "app/frames/framexygraph_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A frame of two channels "w01" and "x" of n samples, channel c holding c + 1, and one
// named block "weigh".
ORV_Event Frame(unsigned n = 10)
{
    ORV_Event event(ORV_ACQ_Data(512, 2, 0, n, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 125000));
    for (unsigned c = 0; c < 2; ++c) {
        event.acq_data.a(c).v(std::vector<float>(n, static_cast<float>(c + 1)));
        event.acq_data.a(c).set_label(c == 0 ? "w01" : "x");
    }
    event.diagnostics["weigh"] = ORV_ACQ_Data(512, 0, 0, n, 7);
    return event;
}

const float* Samples(const ORV_ACQ_Data& block, unsigned c)
{
    return block.a(c).samples().data();
}

} // namespace

TEST(XYGraphModel, CopiesShareTheFramesSamplesUntilOneChangesThem)
{
    XYGraphModel model;
    model.add(Frame());
    model.renew(0, XYGraphModel::kEventBlock);
    const ORV_Event& frame = *model.frames[0].first;
    ORV_Event& work = *model.work();
    const ORV_ACQ_Data& logical = frame.diagnostics.at("logical");
    EXPECT_EQ(Samples(work.acq_data, 0), Samples(frame.acq_data, 0));
    EXPECT_EQ(Samples(logical, 0), Samples(frame.acq_data, 0)) << "the logical block shares them too";

    work.acq_data.a(0)[3] = 99;
    EXPECT_NE(Samples(work.acq_data, 0), Samples(frame.acq_data, 0)) << "the changed channel has its own";
    EXPECT_EQ(Samples(work.acq_data, 1), Samples(frame.acq_data, 1)) << "the others still share";
    EXPECT_FLOAT_EQ(frame.acq_data.a(0)[3], 1.0f);
    EXPECT_FLOAT_EQ(logical.a(0)[3], 1.0f);
}

TEST(XYGraphModel, CommitWritesTheWorkingCopyBackAndUndoTakesTheFrameAgain)
{
    XYGraphModel model;
    model.add(Frame());
    model.add(Frame(20));
    EXPECT_FALSE(model.commit(0)) << "no working copy yet";
    model.renew(1, "weigh");
    ASSERT_NE(model.work(), nullptr);
    EXPECT_EQ(model.view(), &model.work()->diagnostics.at("weigh"));

    model.work()->texts["edited"] = "yes";
    ASSERT_TRUE(model.undo(1));
    EXPECT_EQ(model.work()->texts.count("edited"), 0u);
    EXPECT_EQ(model.view(), &model.work()->diagnostics.at("weigh")) << "undo keeps the view";

    model.work()->texts["edited"] = "yes";
    EXPECT_FALSE(model.commit(2)) << "no such frame";
    ASSERT_TRUE(model.commit(1));
    EXPECT_TRUE(model.frames[1].second);
    EXPECT_FALSE(model.frames[0].second);
    EXPECT_EQ(model.frames[1].first->texts.at("edited"), "yes");
}

TEST(XYGraphModel, AViewNameThatNamesNoBlockShowsTheEventsOwnAndAddsNone)
{
    XYGraphModel model;
    model.add(Frame());
    model.renew(0, "gone");
    EXPECT_EQ(model.view(), &model.work()->acq_data);
    EXPECT_EQ(model.work()->diagnostics.count("gone"), 0u);
    EXPECT_EQ(model.view_names(), (std::vector<std::string>{"acqdata", "logical", "weigh"}));
    model.renew(5, "weigh");
    EXPECT_EQ(model.work(), nullptr) << "no such frame";
    EXPECT_EQ(model.view(), nullptr);
}

TEST(XYGraphModel, JoiningAppendsEveryFrameAndMovesLaterAxlesOn)
{
    XYGraphModel model;
    ORV_Event first = Frame(10);
    ORV_Event second = Frame(5);
    ORV_Vehicle v;
    v.axles = {ORV_Axle(2, 0, 0, 0, 0, 0)};
    second.vehicles = {v};
    model.add(std::move(first));
    model.add(std::move(second));
    model.join();
    ASSERT_EQ(model.frames.size(), 1u);
    EXPECT_EQ(model.frames[0].first->acq_data.number_of_samples(), 15u);
    ASSERT_EQ(model.frames[0].first->vehicles.size(), 1u);
    EXPECT_FLOAT_EQ(model.frames[0].first->vehicles[0].axles[0].t0, 12.0f);
}
