// A graph frame in a window of its own, and events to feed it.
#pragma once

#include "app/frames/orvel_f_framexygraph.h"
#include "orv/orv_vehicle.h"

#include "scripted_ui.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Failures show a vehicle by its lane, flags and axles (t0, bw, cw).
inline void PrintTo(const ORV_Vehicle& v, std::ostream* os)
{
    *os << "lane " << v.lane << ", flags 0x" << std::hex << v.flags << std::dec << ", axles";
    for (const ORV_Axle& a : v.axles)
        *os << " (" << a.t0 << ", " << a.bw << ", " << a.cw << ")";
}

// An event of `samples` samples at `rate` with analogue channels named as given (channel
// i holds i + 1 plus a ramp) and `digital` digital channels.
inline ORV_Event MakeEvent(const std::vector<std::string>& names, unsigned samples = 100, unsigned rate = 512,
                           unsigned digital = 0)
{
    ORV_Event event(ORV_ACQ_Data(rate, static_cast<unsigned>(names.size()), digital, samples, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 125000));
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<float> v(samples);
        for (unsigned k = 0; k < samples; ++k)
            v[k] = static_cast<float>(i + 1) + 0.01f * static_cast<float>(k);
        event.acq_data.a(i).v(v);
        event.acq_data.a(i).set_label(names[i]);
    }
    return event;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 400);
        frame = new TframeXYGraph(&window);
        frame->SetBounds(0, 0, 800, 400);
    }

    std::string FrameText() const { return frame->lblFrame->GetCaption().toStdString(); }

    InstalledScriptedUi ui;
    QWidget window;
    TframeXYGraph* frame = nullptr;
};
