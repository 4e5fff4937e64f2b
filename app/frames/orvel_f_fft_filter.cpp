#include "app/frames/orvel_f_fft_filter.h"

#include "components/ulog.h"
#include "app/frames/orvel_f_framexygraph.h"
#include "utils/vectorutils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

using namespace vcl;

namespace {

// Runs one step of the window; what it throws goes to the error log under `where`, as
// the graph controls report theirs (severity 2, no message box), and no further.
template <class Body>
void Logged(const char* where, Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        LogError(where, e.what(), 2, false, kLogDefaultFile);
    } catch (const char* text) {
        LogError(where, text, 2, false, kLogDefaultFile);
    } catch (...) {
        LogError(where, "unknown exception", 2, false, kLogDefaultFile);
    }
}

// The smallest amplitude the log scale shows: 10^-5.
constexpr double kLogFloor = 1e-5;

// The decimal logarithm of the amplitude, no lower than that of the floor.
double Log10(float v)
{
    return std::log(std::max(kLogFloor, static_cast<double>(v))) / std::log(10.0);
}

// Sets the y range so that YMin never passes YMax on the way.
void SetYRange(TXYMultiGraph* graph, double lo, double hi)
{
    if (lo < graph->GetYMax()) {
        graph->SetYMin(lo);
        graph->SetYMax(hi);
    } else {
        graph->SetYMax(hi);
        graph->SetYMin(lo);
    }
}

TXYMultiGraph* MakeGraph(QWidget* owner, const char* name, const char* hint)
{
    auto* graph = new TXYMultiGraph(owner);
    graph->SetName(QString::fromLatin1(name));
    graph->SetCursor(crCross);
    graph->SetHint(QString::fromLatin1(hint));
    graph->SetDrawXAxis(true);
    graph->SetDrawYAxis(false);
    graph->SetReductionType(rtSimple);
    return graph;
}

TStaticText* MakeText(QWidget* owner, const char* name, const char* caption, int left)
{
    auto* text = new TStaticText(owner);
    text->SetName(QString::fromLatin1(name));
    text->SetCaption(QString::fromLatin1(caption));
    text->SetBounds(left, 4, text->GetWidth(), text->GetHeight());
    return text;
}

// Draws one polyline through (i * step, v[i]), the points after the first going to the
// graph in runs.
void DrawTrace(TXYMultiGraph* graph, int id, const std::vector<float>& v, double step)
{
    if (v.empty())
        return;
    graph->MoveTo(0.0, v[0], id);
    graph->LinesTo(1, step, std::span<const float>(v).subspan(1), id);
}

// Goes on with the polyline through (i * step, values(i)) for i from 1 below n, the
// values gathered into runs a chunk at a time.
template <class Values>
void DrawComputedLines(TXYMultiGraph* graph, int id, size_t n, double step, Values values)
{
    constexpr size_t kChunk = 4096;
    using Value = decltype(values(size_t{0}));
    Value chunk[kChunk];
    for (size_t i = 1; i < n; i += kChunk) {
        const size_t m = std::min(kChunk, n - i);
        for (size_t k = 0; k < m; ++k)
            chunk[k] = values(i + k);
        graph->LinesTo(i, step, std::span<const Value>(chunk, m), id);
    }
}

} // namespace

TframeFFTFilter::TframeFFTFilter(QWidget* AOwner) : TForm(AOwner)
{
    // A window of its own that the owner still destroys.
    if (AOwner)
        setParent(AOwner, Qt::Window);
    hide();
    SetName(QStringLiteral("frameFFTFilter"));
    SetCaption(QStringLiteral("FFT and Filter"));
    SetBorderStyle(bsSizeToolWin);
    SetClientWidth(469);
    SetClientHeight(220);
    setMinimumWidth(474);
    KeyPreview = true;

    // Bottom-aligned controls stack upwards in the order they are made.
    statusbarHints = new TStatusBar(this);
    statusbarHints->SetName(QStringLiteral("statusbarHints"));
    statusbarHints->SetSimplePanel(true);
    statusbarHints->SetAutoHint(true);
    SetAlign(statusbarHints, alBottom);

    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetHeight(23);
    SetAlign(Panel1, alBottom);

    lblResolution = MakeText(Panel1, "lblResolution", "Res.: 1/4 Hz", 2);
    chkLog = new TCheckBox(Panel1);
    chkLog->SetName(QStringLiteral("chkLog"));
    chkLog->SetCaption(QStringLiteral("Log scale"));
    chkLog->SetBounds(86, 3, 72, 17);
    radioLowPass = new TRadioButton(Panel1);
    radioLowPass->SetName(QStringLiteral("radioLowPass"));
    radioLowPass->SetCaption(QStringLiteral("LP"));
    radioLowPass->SetHint(QStringLiteral("|Low Pass Filter"));
    radioLowPass->SetBounds(160, 3, 38, 17);
    radioLowPass->SetChecked(true);
    radioHighPass = new TRadioButton(Panel1);
    radioHighPass->SetName(QStringLiteral("radioHighPass"));
    radioHighPass->SetCaption(QStringLiteral("HP"));
    radioHighPass->SetHint(QStringLiteral("|High Pass Filter"));
    radioHighPass->SetBounds(198, 3, 38, 17);
    StaticText1 = MakeText(Panel1, "StaticText1", "[Hz]:", 238);
    StaticText1->SetAlignment(taRightJustify);
    edtLPF = new TValueEdit(Panel1);
    edtLPF->SetName(QStringLiteral("edtLPF"));
    edtLPF->SetFormat(QStringLiteral("0.000"));
    edtLPF->SetText(QStringLiteral("0"));
    edtLPF->SetHint(QStringLiteral("|Cutoff frequency"));
    edtLPF->SetBounds(270, 1, 60, 21);
    updownF = new TUpDown(Panel1);
    updownF->SetName(QStringLiteral("updownF"));
    updownF->SetMin(-32768);
    updownF->SetMax(32767);
    updownF->SetBounds(330, 1, 16, 21);
    lblXYGraphPosition = MakeText(Panel1, "lblXYGraphPosition", "####.00, +0.000", 350);
    lblXYGraphPosition->SetAutoSize(false);
    lblXYGraphPosition->SetBounds(350, 3, 117, 17);
    lblXYGraphPosition->SetAlignment(taCenter);
    lblXYGraphPosition->SetBorderStyle(sbsSunken);
    lblXYGraphPosition->GetFont()->SetName(QStringLiteral("Lucida Console"));
    lblXYGraphPosition->SetVisible(false);

    XYSpectrum = MakeGraph(this, "XYSpectrum", "|Click: Left..zoom in, Right..zoom out, Middle..set filter");
    XYSpectrum->SetHeight(78);
    SetAlign(XYSpectrum, alBottom);
    XYSpectrum->SetNGraphs(1);
    XYSpectrum->SetLineColor(clBlue, 0);
    XYSpectrum->SetXMin(0);
    XYSpectrum->SetXMax(20);

    Splitter1 = new TSplitter(this);
    Splitter1->SetName(QStringLiteral("Splitter1"));
    Splitter1->SetHeight(3);
    SetAlign(Splitter1, alBottom);

    XYSignals = MakeGraph(this, "XYSignals", "|Original and filtered signal");
    SetAlign(XYSignals, alClient);
    XYSignals->SetNGraphs(3);
    XYSignals->SetLineColor(clBlue, 0);
    XYSignals->SetLineColor(clGreen, 1);
    XYSignals->SetLineColor(clRed, 2);

    XYSignals->OnCoordsChange = [this](TObject* s, double x, double y) { XYSignalsCoordsChange(s, x, y); };
    XYSignals->OnCoordsValid = [this](TObject* s) { XYSignalsCoordsValid(s); };
    XYSignals->OnCoordsInvalid = [this](TObject* s) { XYSignalsCoordsInvalid(s); };
    XYSpectrum->OnCoordsChange = [this](TObject* s, double x, double y) { XYSpectrumCoordsChange(s, x, y); };
    XYSpectrum->OnCoordsValid = [this](TObject* s) { XYSpectrumCoordsValid(s); };
    XYSpectrum->OnCoordsInvalid = [this](TObject* s) { XYSpectrumCoordsInvalid(s); };
    XYSpectrum->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        XYSpectrumMouseUp(s, b, sh, x, y);
    };
    Splitter1->OnMoved = [this](TObject* s) { FormResize(s); };
    chkLog->OnClick = [this](TObject* s) { chkLogClick(s); };
    radioLowPass->OnClick = [this](TObject* s) { edtLPFChange(s); };
    radioHighPass->OnClick = [this](TObject* s) { edtLPFChange(s); };
    edtLPF->OnChange = [this](TObject* s) { edtLPFChange(s); };
    updownF->OnClick = [this](TObject* s, TUDBtnType b) { updownFClick(s, b); };
    OnKeyUp = [this](TObject* s, int& key, TShiftState sh) { FormKeyUp(s, key, sh); };
    OnResize = [this](TObject* s) { FormResize(s); };
    DoCreate();
}

TframeFFTFilter::~TframeFFTFilter()
{
    // The graphs go with the form; no handler may reach them on the way.
    OnResize = nullptr;
    Splitter1->OnMoved = nullptr;
}

int TframeFFTFilter::steps_per_hertz() const
{
    return std::max(cutoff_steps, 1);
}

double TframeFFTFilter::round_to_step(double f) const
{
    const double steps = steps_per_hertz();
    return std::floor(f * steps + 0.5) / steps;
}

void TframeFFTFilter::set_signal(const std::vector<float>& signal, const unsigned& rate)
{
    signal_samples = signal;
    sampling_rate = rate;
    // Without a rate there is no time axis: the x range stays and nothing is drawn.
    if (sampling_rate != 0) {
        XYSignals->SetXMin(0);
        XYSignals->SetXMax(static_cast<double>(signal_samples.size()) / sampling_rate);
    }
    SetYRange(XYSignals, vu::min(signal_samples), vu::max(signal_samples));
    // An empty signal (no channel to sum) is no failure: there is nothing to transform,
    // the resolution and the step stay as they are and the graphs stay empty.
    if (signal_samples.empty()) {
        filter_transform = ORV_FFT_Filter();
        display_transform = ORV_FFT_Filter();
        filtered_samples.clear();
        return;
    }
    Logged("TframeFFTFilter.set_signal", [&] {
        filter_transform.fft(signal_samples, sampling_rate, 0.0f, ORV_FFT_Filter::kNoWindow,
                             ORV_FFT_Filter::kNoWindow);
        display_transform.fft(signal_samples, sampling_rate, 0.0f, ORV_FFT_Filter::kNoWindow,
                              ORV_FFT_Filter::kBartlett);
        inverse_resolution = 1.0f / filter_transform.df();
        if (inverse_resolution == 1.0f) {
            lblResolution->SetCaption(QStringLiteral("Res.: 1 Hz"));
            cutoff_steps = 1;
        } else {
            lblResolution->SetCaption(QStringLiteral("Res.: 1/") + FloatToStr(inverse_resolution) +
                                      QStringLiteral(" Hz"));
            // Less than one bin per hertz keeps a step of 1 Hz.
            cutoff_steps = static_cast<int>(std::clamp(inverse_resolution, 1.0f, 1e9f));
        }
        apply_cutoff();
    });
}

void TframeFFTFilter::apply_cutoff()
{
    const auto cutoff = static_cast<float>(StrToFloat(edtLPF->GetText()));
    if (radioLowPass->GetChecked())
        filter_transform.low_pass(cutoff, 0.0f, 0.0f);
    else
        filter_transform.high_pass(cutoff);
    filtered_samples = filter_transform.ifft();
}

void TframeFFTFilter::draw_graphs()
{
    Logged("TframeFFTFilter.draw_graphs", [&] {
        const std::vector<float> d = vu::lagged_difference(signal_samples, filtered_samples, 0);
        const float lo = std::min({vu::min(signal_samples), vu::min(filtered_samples), vu::min(d)});
        const float hi = std::max({vu::max(signal_samples), vu::max(filtered_samples), vu::max(d)});
        SetYRange(XYSignals, lo, hi);

        XYSignals->Clear();
        if (sampling_rate != 0) {
            const double step = 1.0 / sampling_rate;
            XYSignals->BeginUpdate();
            DrawTrace(XYSignals, 0, signal_samples, step);
            DrawTrace(XYSignals, 1, filtered_samples, step);
            // The difference exists where both do.
            DrawTrace(XYSignals, 2, d, step);
            XYSignals->EndUpdate();
        }
        // Without a signal there is no spectrum to show.
        if (signal_samples.empty())
            return;

        const std::vector<float> p = display_transform.psd();
        const bool log = chkLog->GetChecked();
        if (log) {
            // An all-zero spectrum sits on the floor instead of at minus infinity.
            XYSpectrum->SetYMax(Log10(vu::max(p)));
            XYSpectrum->SetYMin(Log10(vu::min(p)));
        } else {
            XYSpectrum->SetYMax(vu::max(p));
            XYSpectrum->SetYMin(0);
        }
        const double df = 1.0 / inverse_resolution;
        XYSpectrum->BeginUpdate();
        XYSpectrum->MoveTo(0, 0, 0);
        // A float would not hold the logarithms exactly.
        if (log)
            DrawComputedLines(XYSpectrum, 0, p.size(), df, [&](size_t k) { return Log10(p[k]); });
        else if (p.size() > 1)
            XYSpectrum->LinesTo(1, df, std::span<const float>(p).subspan(1), 0);
        XYSpectrum->EndUpdate();
    });
}

void TframeFFTFilter::edtLPFChange(TObject*)
{
    if (signal_samples.empty() || edtLPF->GetText().isEmpty())
        return;
    try {
        StrToFloat(edtLPF->GetText());
    } catch (const EConvertError&) {
        edtLPF->SetColor(clRed);
        return;
    }
    edtLPF->SetColor(clWindow);
    Logged("TframeFFTFilter.edtLPFChange", [&] {
        filter_transform.fft(signal_samples, sampling_rate, 0.0f, ORV_FFT_Filter::kNoWindow,
                             ORV_FFT_Filter::kNoWindow);
        apply_cutoff();
        draw_graphs();
    });
}

void TframeFFTFilter::XYSpectrumMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int)
{
    switch (Button) {
    case mbLeft: XYSpectrum->SetXMax(XYSpectrum->GetXMax() * 0.5); break;
    case mbRight: XYSpectrum->SetXMax(XYSpectrum->GetXMax() * 2); break;
    case mbMiddle:
        if (signal_samples.empty())
            return;
        edtLPF->SetFloat(round_to_step(XYSpectrum->PixelToX(X)));
        break;
    }
    XYSpectrum->Clear();
    draw_graphs();
}

void TframeFFTFilter::updownFClick(TObject*, TUDBtnType Button)
{
    Logged("TframeFFTFilter.updownFClick", [&] {
        const double step = 1.0 / steps_per_hertz();
        edtLPF->SetFloat(edtLPF->GetFloat() + (Button == btNext ? step : -step));
    });
}

void TframeFFTFilter::show_position(double X, double Y)
{
    lblXYGraphPosition->SetCaption(FormatFloat(QStringLiteral("###0.00"), X) + QStringLiteral(", ") +
                                   FormatFloat(QStringLiteral("+0.000;-0.000"), Y));
}

void TframeFFTFilter::XYSignalsCoordsChange(TObject*, double X, double Y)
{
    show_position(X, Y);
}

void TframeFFTFilter::XYSpectrumCoordsChange(TObject*, double X, double Y)
{
    show_position(round_to_step(X), Y);
}

void TframeFFTFilter::XYSignalsCoordsValid(TObject*)
{
    lblXYGraphPosition->SetVisible(true);
}

void TframeFFTFilter::XYSignalsCoordsInvalid(TObject*)
{
    lblXYGraphPosition->SetVisible(false);
}

void TframeFFTFilter::XYSpectrumCoordsValid(TObject*)
{
    lblXYGraphPosition->SetVisible(true);
}

void TframeFFTFilter::XYSpectrumCoordsInvalid(TObject*)
{
    lblXYGraphPosition->SetVisible(false);
}

void TframeFFTFilter::chkLogClick(TObject*)
{
    XYSpectrum->Clear();
    draw_graphs();
}

void TframeFFTFilter::FormKeyUp(TObject*, int& Key, TShiftState)
{
    if (Key == VK_ESCAPE)
        Close();
}

void TframeFFTFilter::FormResize(TObject*)
{
    draw_graphs();
}

void show_fft_filter(TframeXYGraph& frame, const std::vector<float>& signal, unsigned rate)
{
    const std::unique_ptr<TframeFFTFilter> window(new TframeFFTFilter(&frame));
    window->set_signal(signal, rate);
    window->draw_graphs();
    window->ShowModal();
}
