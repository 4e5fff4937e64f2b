// The FFT and filter window: resolution and step, the ideal filters at their edges, the
// display spectrum's window, the spectrum's clicks and scales, the cut-off controls and
// the read-outs; and its opening from the graph frame's label strip.
#include "app/frames/orvel_f_fft_filter.h"

#include "components/ulog.h"
#include "app/frames/orvel_f_framexygraph.h"
#include "scripted_ui.h"
#include "utils/vectorutils.h"

#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace vcl;

namespace {

// 2 + sin at 5 Hz + 0.5 cos at 10 Hz, sampled at `rate` Hz.
std::vector<float> Tones(size_t n, unsigned rate = 64)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        v[i] = static_cast<float>(2.0 + std::sin(2 * std::numbers::pi * 5 * t) +
                                  0.5 * std::cos(2 * std::numbers::pi * 10 * t));
    }
    return v;
}

// The form of type T among the widget's descendants (forms carry no meta-object of
// their own, so findChild cannot tell them apart).
template <class T>
T* FindForm(const QObject* parent)
{
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (auto* form = dynamic_cast<T*>(w))
            return form;
    return nullptr;
}

std::string Text(const String& s)
{
    return s.toStdString();
}

int CountPixels(TXYMultiGraph* graph, TColor colour)
{
    const QImage& image = graph->GetGraphic()->Image();
    const QRgb rgb = ColorToQColor(colour).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return count;
}

class FFTFilterTest : public ::testing::Test {
protected:
    void Open(const std::vector<float>& signal, unsigned rate)
    {
        form->set_signal(signal, rate);
        form->draw_graphs();
    }

    InstalledScriptedUi ui;
    std::unique_ptr<TframeFFTFilter> form = std::make_unique<TframeFFTFilter>(nullptr);
};

} // namespace

TEST_F(FFTFilterTest, OpensWithTheDocumentedControls)
{
    EXPECT_EQ(Text(form->GetCaption()), "FFT and Filter");
    EXPECT_TRUE(form->KeyPreview);
    EXPECT_EQ(Text(form->edtLPF->GetText()), "0");
    EXPECT_TRUE(form->radioLowPass->GetChecked());
    EXPECT_FALSE(form->radioHighPass->GetChecked());
    EXPECT_EQ(form->cutoff_steps, 1);
    EXPECT_EQ(Text(form->lblResolution->GetCaption()), "Res.: 1/4 Hz");
    EXPECT_FALSE(form->lblXYGraphPosition->GetVisible());
    EXPECT_EQ(form->XYSignals->GetNGraphs(), 3);
    EXPECT_EQ(form->XYSignals->GetLineColor(0), clBlue);
    EXPECT_EQ(form->XYSignals->GetLineColor(1), clGreen);
    EXPECT_EQ(form->XYSignals->GetLineColor(2), clRed);
    EXPECT_EQ(form->XYSpectrum->GetLineColor(0), clBlue);
    EXPECT_EQ(form->XYSpectrum->GetXMin(), 0);
    EXPECT_EQ(form->XYSpectrum->GetXMax(), 20);
    EXPECT_GT(form->XYSignals->GetHeight(), form->XYSpectrum->GetHeight()) << "the signals take the client area";
}

TEST_F(FFTFilterTest, ResolutionTextAndStepFollowTheTransformLength)
{
    struct Case {
        size_t samples;
        unsigned rate;
        const char* text;
        int tag;
    };
    const Case cases[] = {
        {3000, 512, "Res.: 1/8 Hz", 8},
        {4096, 600, "Res.: 1/6.82666683197021 Hz", 6},
        {512, 512, "Res.: 1 Hz", 1},
        // Less than one bin per hertz: the step stays at 1 Hz.
        {100, 512, "Res.: 1/0.25 Hz", 1},
    };
    for (const Case& c : cases) {
        TframeFFTFilter f(nullptr);
        f.set_signal(std::vector<float>(c.samples, 1.0f), c.rate);
        EXPECT_EQ(Text(f.lblResolution->GetCaption()), c.text) << c.samples << " at " << c.rate;
        EXPECT_EQ(f.cutoff_steps, c.tag) << c.samples << " at " << c.rate;
        EXPECT_EQ(f.filtered_samples.size(), c.samples);
        EXPECT_DOUBLE_EQ(f.XYSignals->GetXMax(), static_cast<double>(c.samples) / c.rate);
    }
}

TEST_F(FFTFilterTest, LowAndHighPassKeepTheBinsStrictlyOnTheirSide)
{
    const std::vector<float> s = Tones(64);
    const auto sine5 = [](size_t i) { return std::sin(2 * std::numbers::pi * 5 * i / 64.0); };
    const auto cos10 = [](size_t i) { return 0.5 * std::cos(2 * std::numbers::pi * 10 * i / 64.0); };
    struct Case {
        bool high;
        const char* cutoff;
        std::function<double(size_t)> expected;
    };
    const Case cases[] = {
        {false, "0", [](size_t) { return 0.0; }},                 // not even the zero-frequency bin
        {true, "0", [&](size_t i) { return sine5(i) + cos10(i); }}, // only the zero-frequency bin goes
        {false, "5", [](size_t) { return 2.0; }},                 // the bin at the cut-off goes ...
        {true, "5", [&](size_t i) { return cos10(i); }},          // ... with both filters
        {false, "10.5", [&](size_t i) { return 2.0 + sine5(i) + cos10(i); }},
        {false, "-1", [](size_t) { return 0.0; }},
        {true, "-1", [&](size_t i) { return 2.0 + sine5(i) + cos10(i); }},
    };
    form->set_signal(s, 64);
    for (const Case& c : cases) {
        if (c.high)
            form->radioHighPass->SetChecked(true);
        else
            form->radioLowPass->SetChecked(true);
        form->edtLPF->SetText(QString::fromLatin1(c.cutoff));
        form->edtLPFChange(nullptr); // the same text as before fires no change
        ASSERT_EQ(form->filtered_samples.size(), s.size());
        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_NEAR(form->filtered_samples[i], c.expected(i), 1e-4)
                << (c.high ? "HP " : "LP ") << c.cutoff << " at " << i;
    }
}

TEST_F(FFTFilterTest, OnlyTheDisplaySpectrumOfAPaddedSignalIsWindowed)
{
    // A power of two: no padding, no window anywhere.
    form->set_signal(Tones(64), 64);
    ORV_FFT_Filter unwindowed;
    unwindowed.fft(Tones(64), 64, 0.0f, ORV_FFT_Filter::kNoWindow, ORV_FFT_Filter::kNoWindow);
    EXPECT_EQ(form->display_transform.psd(), unwindowed.psd());

    // 48 samples are padded to 64: the display spectrum gets the window, the filtered
    // signal does not (a high pass below 0 Hz gives the signal back unchanged).
    const std::vector<float> s = Tones(48);
    TframeFFTFilter padded(nullptr);
    padded.radioHighPass->SetChecked(true);
    padded.edtLPF->SetText(QStringLiteral("-1"));
    padded.set_signal(s, 64);
    ORV_FFT_Filter plain;
    plain.fft(s, 64, 0.0f, ORV_FFT_Filter::kNoWindow, ORV_FFT_Filter::kNoWindow);
    EXPECT_NE(padded.display_transform.psd(), plain.psd());
    ORV_FFT_Filter windowed;
    windowed.fft(s, 64, 0.0f, ORV_FFT_Filter::kNoWindow, ORV_FFT_Filter::kBartlett);
    EXPECT_EQ(padded.display_transform.psd(), windowed.psd());
    ASSERT_EQ(padded.filtered_samples.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(padded.filtered_samples[i], s[i], 1e-4) << i;
}

TEST_F(FFTFilterTest, TheTracesShowSignalFilteredAndDifference)
{
    Open(Tones(4096, 512), 512);
    // At opening (LP at 0) the filtered trace is 0: the range takes it in.
    EXPECT_FLOAT_EQ(static_cast<float>(form->XYSignals->GetYMin()), 0.0f);
    EXPECT_NEAR(form->XYSignals->GetYMax(), 2.75, 0.01);
    EXPECT_NEAR(form->XYSpectrum->GetYMax(), 4.0, 0.01) << "twice the mean, from the undrawn zero-frequency bin";
    EXPECT_EQ(form->XYSpectrum->GetYMin(), 0);
    EXPECT_GT(CountPixels(form->XYSpectrum, clBlue), 20);

    // LP at 7 Hz: the filtered trace holds the mean and the 5 Hz tone, the difference
    // the 10 Hz tone; the signal shows where neither covers it.
    form->edtLPF->SetText(QStringLiteral("7"));
    EXPECT_NEAR(form->XYSignals->GetYMin(), -0.5, 0.01);
    EXPECT_NEAR(form->XYSignals->GetYMax(), 3.0, 0.01);
    for (TColor c : {clBlue, clGreen, clRed})
        EXPECT_GT(CountPixels(form->XYSignals, c), 100) << c;
}

// The window draws its points in runs: its pictures are those of the same points given
// to the graphs one by one, at x = i * step, on both spectrum scales. The rate and
// the length make steps that are no power of two.
TEST_F(FFTFilterTest, TheGraphsShowTheirPointsAsDrawnOneByOne)
{
    const unsigned rate = 500;
    std::vector<float> signal = Tones(10007, rate);
    for (size_t i = 0; i < signal.size(); i += 1001)
        signal[i] = 5; // spikes the filter spreads
    Open(signal, rate);
    form->edtLPF->SetText(QStringLiteral("7"));
    for (const bool log : {false, true}) {
        form->chkLog->SetChecked(log);
        const QImage traces = form->XYSignals->GetGraphic()->Image().copy();
        const QImage spectrum = form->XYSpectrum->GetGraphic()->Image().copy();

        const double step = 1.0 / rate;
        const std::vector<float> d = vu::lagged_difference(form->signal_samples, form->filtered_samples, 0);
        form->XYSignals->Clear();
        form->XYSignals->BeginUpdate();
        int id = 0;
        for (const std::vector<float>* v : {&std::as_const(form->signal_samples), &std::as_const(form->filtered_samples), &d}) {
            form->XYSignals->MoveTo(0, (*v)[0], id);
            for (size_t i = 1; i < v->size(); ++i)
                form->XYSignals->LineTo(static_cast<double>(i) * step, (*v)[i], id);
            ++id;
        }
        form->XYSignals->EndUpdate();
        const std::vector<float> p = form->display_transform.psd();
        const double df = 1.0 / form->inverse_resolution;
        form->XYSpectrum->BeginUpdate();
        form->XYSpectrum->MoveTo(0, 0, 0);
        for (size_t k = 1; k < p.size(); ++k) {
            const double y = std::log(std::max(1e-5, static_cast<double>(p[k]))) / std::log(10.0);
            form->XYSpectrum->LineTo(static_cast<double>(k) * df, log ? y : p[k], 0);
        }
        form->XYSpectrum->EndUpdate();
        EXPECT_TRUE(form->XYSignals->GetGraphic()->Image() == traces) << log;
        EXPECT_TRUE(form->XYSpectrum->GetGraphic()->Image() == spectrum) << log;
    }
}

TEST_F(FFTFilterTest, SpectrumClicksZoomAndMiddleClickSetsTheCutoffToAStep)
{
    Open(Tones(4096, 512), 512);
    const double expected[] = {10, 5, 2.5};
    for (double xmax : expected) {
        form->XYSpectrumMouseUp(form->XYSpectrum, mbLeft, {}, 10, 10);
        EXPECT_EQ(form->XYSpectrum->GetXMax(), xmax);
    }
    form->XYSpectrumMouseUp(form->XYSpectrum, mbRight, {}, 10, 10);
    EXPECT_EQ(form->XYSpectrum->GetXMax(), 5);
    EXPECT_EQ(form->XYSpectrum->GetXMin(), 0);

    // 3.125 Hz is a whole number of 1/8 Hz steps; a click near it gives exactly that.
    const int x = form->XYSpectrum->XToPixel(3.125) + static_cast<int>(form->XYSpectrum->GetLeftMargin());
    QTest::mouseClick(form->XYSpectrum, Qt::MiddleButton, {}, QPoint(x, 10));
    EXPECT_EQ(Text(form->edtLPF->GetText()), "3.125");
    // The low pass at 3.125 Hz keeps the mean only (the tones lie above it).
    for (size_t i = 0; i < 4096; i += 97)
        ASSERT_NEAR(form->filtered_samples[i], 2.0f, 1e-4f) << i;
}

TEST_F(FFTFilterTest, TheLogScaleFloorsAtMinusFive)
{
    // A whole number of periods in a power-of-two length: all other bins are ~0.
    Open(Tones(512, 64), 64);
    form->chkLog->SetChecked(true);
    EXPECT_DOUBLE_EQ(form->XYSpectrum->GetYMin(), -5);
    EXPECT_NEAR(form->XYSpectrum->GetYMax(), std::log10(4.0), 1e-5);
    EXPECT_GT(CountPixels(form->XYSpectrum, clBlue), 20);

    // An all-zero signal has no amplitude to take the logarithm of: both ends sit on
    // the floor instead of at minus infinity.
    TframeFFTFilter zero(nullptr);
    zero.chkLog->SetChecked(true);
    zero.set_signal(std::vector<float>(64, 0.0f), 64);
    zero.draw_graphs();
    EXPECT_DOUBLE_EQ(zero.XYSpectrum->GetYMax(), -5);
    EXPECT_DOUBLE_EQ(zero.XYSpectrum->GetYMin(), -5);
}

TEST_F(FFTFilterTest, ArrowsStepTheCutoffAndBadTextTurnsTheBoxRed)
{
    Open(Tones(3000, 512), 512);
    form->updownF->Press(btNext);
    EXPECT_EQ(Text(form->edtLPF->GetText()), "0.125");
    form->updownF->Press(btPrev);
    form->updownF->Press(btPrev);
    EXPECT_EQ(Text(form->edtLPF->GetText()), "-0.125") << "not clamped at 0";

    const std::vector<float> before = form->filtered_samples;
    form->edtLPF->SetText(QStringLiteral("abc"));
    EXPECT_EQ(form->edtLPF->GetColor(), clRed);
    EXPECT_EQ(form->filtered_samples, before);
    form->updownF->Press(btNext); // the text is no number: nothing happens
    EXPECT_EQ(Text(form->edtLPF->GetText()), "abc");
    form->edtLPF->SetText(QString());
    EXPECT_EQ(form->edtLPF->GetColor(), clRed) << "an empty text is ignored";
    form->edtLPF->SetText(QStringLiteral("1"));
    EXPECT_EQ(form->edtLPF->GetColor(), clWindow);

    // A step count of 0 steps by whole hertz.
    form->cutoff_steps = 0;
    form->updownF->Press(btNext);
    EXPECT_EQ(Text(form->edtLPF->GetText()), "2.000");
    form->XYSpectrumCoordsChange(nullptr, 3.4, 1);
    EXPECT_EQ(Text(form->lblXYGraphPosition->GetCaption()), "3.00, +1.000");
}

TEST_F(FFTFilterTest, ReadOutsShowTheCursorAndFollowItsValidity)
{
    form->set_signal(Tones(3000, 512), 512);
    form->XYSignalsCoordsChange(nullptr, 1.234, -0.5);
    EXPECT_EQ(Text(form->lblXYGraphPosition->GetCaption()), "1.23, -0.500");
    form->XYSpectrumCoordsChange(nullptr, 3.1, 0.25);
    EXPECT_EQ(Text(form->lblXYGraphPosition->GetCaption()), "3.13, +0.250") << "3.125, the nearest step";
    form->XYSpectrumCoordsValid(nullptr);
    EXPECT_TRUE(form->lblXYGraphPosition->GetVisible());
    form->XYSignalsCoordsInvalid(nullptr);
    EXPECT_FALSE(form->lblXYGraphPosition->GetVisible());
}

TEST_F(FFTFilterTest, AnEmptySignalOrNoRateLeavesTheWindowQuiet)
{
    Open({}, 512);
    EXPECT_EQ(Text(form->lblResolution->GetCaption()), "Res.: 1/4 Hz");
    EXPECT_EQ(form->cutoff_steps, 1);
    form->XYSpectrumMouseUp(form->XYSpectrum, mbMiddle, {}, 100, 10);
    EXPECT_EQ(Text(form->edtLPF->GetText()), "0");
    EXPECT_EQ(CountPixels(form->XYSignals, clBlue), 0);

    TframeFFTFilter norate(nullptr);
    norate.set_signal(Tones(64), 0);
    norate.draw_graphs();
    norate.edtLPF->SetText(QStringLiteral("3"));
    EXPECT_TRUE(norate.filtered_samples.empty());
    EXPECT_EQ(CountPixels(norate.XYSignals, clBlue), 0);
    EXPECT_TRUE(std::isfinite(norate.XYSignals->GetXMax()));
}

namespace {

ORV_Event TwoChannels(unsigned digital = 0)
{
    ORV_Event event(ORV_ACQ_Data(512, 2, digital, 3000, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 125000));
    const std::vector<float> s = Tones(3000, 512);
    event.acq_data.a(0).v(s);
    event.acq_data.a(1).v(std::vector<float>(3000, 1.0f));
    event.acq_data.a(0).set_label("w01");
    event.acq_data.a(1).set_label("w02");
    return event;
}

} // namespace

TEST(FFTFilterFromFrame, AltRightClickOnTheStripOpensTheWindowOnTheSumAndEscClosesIt)
{
    InstalledScriptedUi ui;
    QWidget window;
    auto* frame = new TframeXYGraph(&window);
    frame->add_event(TwoChannels());
    std::string caption, resolution;
    std::vector<float> signal;
    TModalResult result = mrNone;
    ui.modal = [&](QDialog& dialog) {
        auto* fft = FindForm<TframeFFTFilter>(&dialog);
        if (!fft)
            return mrNone;
        caption = Text(fft->GetCaption());
        resolution = Text(fft->lblResolution->GetCaption());
        signal = fft->signal_samples;
        dialog.show();
        QTest::keyClick(fft->edtLPF, Qt::Key_Escape);
        result = dialog.result();
        return result;
    };
    frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssAlt}, 1, 1);
    EXPECT_EQ(ui.modalCount, 1);
    EXPECT_EQ(caption, "FFT and Filter");
    EXPECT_EQ(resolution, "Res.: 1/8 Hz");
    ASSERT_EQ(signal.size(), 3000u);
    EXPECT_FLOAT_EQ(signal[10], Tones(3000, 512)[10] + 1.0f);
    EXPECT_EQ(result, mrCancel) << "Esc ended the modal loop";
    EXPECT_EQ(FindForm<TframeFFTFilter>(frame), nullptr) << "the window is gone after closing";

    frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssAlt, ssCtrl}, 1, 1);
    EXPECT_EQ(ui.modalCount, 1) << "Alt with Ctrl does nothing";
}

TEST_F(FFTFilterTest, AStepThatFailsIsWrittenToTheErrorLog)
{
    const std::string log = std::string(ORV_TEST_BINARY_DIR) + "/fft_filter_error.log";
    std::remove(log.c_str());
    LogSetDefaultFileName(log);
    Open(Tones(3000, 512), 512);
    form->edtLPF->SetText(QStringLiteral("abc"));
    form->updownF->Press(btNext);
    LogSetDefaultFileName("DEFAULT");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TframeFFTFilter.updownFClick"), std::string::npos) << text;
    EXPECT_EQ(Text(form->edtLPF->GetText()), "abc") << "and nothing else happens";
    std::remove(log.c_str());
}

namespace {

// The text of the log file; empty when there is none.
std::string LogText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FFTFilterFromFrame, AnEmptySignalShowsAnEmptySpectrumAndLogsNothing)
{
    const std::string log = std::string(ORV_TEST_BINARY_DIR) + "/fft_filter_empty.log";
    std::remove(log.c_str());
    LogSetDefaultFileName(log);
    InstalledScriptedUi ui;
    QWidget window;
    auto* frame = new TframeXYGraph(&window);
    frame->add_event(TwoChannels(1));
    // Only the digital channel stays selected.
    for (TGraphicCheckBox* label : frame->labels())
        if (!label->GetCaption().startsWith(u'D'))
            label->SetChecked(false);
    std::vector<float> signal(1);
    int spectrum = -1, traces = -1;
    ui.modal = [&](QDialog& dialog) {
        auto* fft = FindForm<TframeFFTFilter>(&dialog);
        if (!fft)
            return mrNone;
        signal = fft->signal_samples;
        dialog.show();
        dialog.resize(dialog.width() + 40, dialog.height() + 30);
        QCoreApplication::processEvents();
        for (const TMouseButton b : {mbLeft, mbRight, mbMiddle})
            fft->XYSpectrumMouseUp(fft->XYSpectrum, b, {}, 100, 10);
        fft->chkLog->SetChecked(true);
        fft->chkLogClick(fft->chkLog);
        fft->updownF->Press(btNext);
        spectrum = CountPixels(fft->XYSpectrum, clBlue);
        traces = CountPixels(fft->XYSignals, clBlue) + CountPixels(fft->XYSignals, clGreen);
        QTest::keyClick(fft->edtLPF, Qt::Key_Escape);
        return dialog.result();
    };
    frame->CheckBox1MouseUp(frame->ScrollBox1, mbRight, {ssAlt}, 1, 1);
    LogSetDefaultFileName("DEFAULT");
    EXPECT_EQ(ui.modalCount, 1);
    EXPECT_TRUE(signal.empty());
    EXPECT_EQ(spectrum, 0) << "an empty spectrum";
    EXPECT_EQ(traces, 0);
    EXPECT_EQ(LogText(log), "");
    std::remove(log.c_str());
}

TEST_F(FFTFilterTest, ATransformThatFailsIsStillLogged)
{
    const std::string log = std::string(ORV_TEST_BINARY_DIR) + "/fft_filter_norate.log";
    std::remove(log.c_str());
    LogSetDefaultFileName(log);
    // A signal without a sampling rate cannot be transformed.
    Open(Tones(64), 0);
    LogSetDefaultFileName("DEFAULT");
    const std::string text = LogText(log);
    EXPECT_NE(text.find("[E::TframeFFTFilter.set_signal]"), std::string::npos) << text;
    EXPECT_NE(text.find("[E::TframeFFTFilter.draw_graphs]"), std::string::npos) << text;
    std::remove(log.c_str());
}
