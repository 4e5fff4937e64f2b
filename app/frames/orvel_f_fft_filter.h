// A modal tool window that shows one signal, the signal after an ideal low-pass or
// high-pass filter in the frequency domain, the difference of the two and the signal's
// amplitude spectrum. The cut-off is typed, stepped with the arrows or set by a middle
// click on the spectrum. The window only displays: nothing it computes goes back to
// its caller.
#pragma once

#include "components/uvalueedit.h"
#include "components/uxymultigraph.h"
#include "orv/orv_fft.h"
#include "vcl/checkctrls.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>
#include <vector>

class TframeFFTFilter : public vcl::TForm {
public:
    // The window is a top-level window of its own; the owner destroys it with itself.
    explicit TframeFFTFilter(QWidget* AOwner);
    ~TframeFFTFilter() override;

    // --- components --------------------------------------------------------------
    TXYMultiGraph* XYSignals;
    vcl::TSplitter* Splitter1;
    TXYMultiGraph* XYSpectrum;
    vcl::TPanel* Panel1;
    vcl::TStaticText* lblResolution;
    vcl::TCheckBox* chkLog;
    vcl::TRadioButton* radioLowPass;
    vcl::TRadioButton* radioHighPass;
    vcl::TStaticText* StaticText1;
    TValueEdit* edtLPF;
    vcl::TUpDown* updownF;
    vcl::TStaticText* lblXYGraphPosition;
    vcl::TStatusBar* statusbarHints;

    // --- data ------------------------------------------------------------------------
    // The spectrum that is filtered and transformed back.
    ORV_FFT_Filter filter_transform;
    // The spectrum shown; computed once per signal, with a Bartlett window over the
    // padded length when the signal had to be padded.
    ORV_FFT_Filter display_transform;
    std::vector<float> signal_samples;
    // As long as signal_samples once a transform succeeded.
    std::vector<float> filtered_samples;
    uint32_t sampling_rate = 0;
    // Bins per hertz: the transform length over the sampling rate.
    float inverse_resolution = 0.0f;
    // The whole number of cut-off steps per hertz that updownF moves by (0 counts as 1).
    int cutoff_steps = 1;

    // Takes the signal, transforms it and applies the current cut-off; draws nothing.
    void set_signal(const std::vector<float>& signal, const unsigned& rate);
    // Redraws the three signal traces and the spectrum (the spectrum is not cleared).
    void draw_graphs();

    // --- event handlers ------------------------------------------------------------
    void XYSignalsCoordsChange(vcl::TObject* Sender, double X, double Y);
    void XYSpectrumCoordsChange(vcl::TObject* Sender, double X, double Y);
    void XYSignalsCoordsValid(vcl::TObject* Sender);
    void XYSignalsCoordsInvalid(vcl::TObject* Sender);
    void XYSpectrumCoordsValid(vcl::TObject* Sender);
    void XYSpectrumCoordsInvalid(vcl::TObject* Sender);
    void edtLPFChange(vcl::TObject* Sender);
    void XYSpectrumMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void updownFClick(vcl::TObject* Sender, vcl::TUDBtnType Button);
    void chkLogClick(vcl::TObject* Sender);
    void FormKeyUp(vcl::TObject* Sender, int& Key, vcl::TShiftState Shift);
    void FormResize(vcl::TObject* Sender);

private:
    // Applies the cut-off of edtLPF (low or high pass) to filter_transform and takes
    // the filtered samples from it.
    void apply_cutoff();
    // The number of cut-off steps per hertz; at least 1.
    int steps_per_hertz() const;
    // The frequency rounded to the nearest whole step.
    double round_to_step(double f) const;
    void show_position(double X, double Y);
};

class TframeXYGraph;

// Opens the window on the signal as the graph frame does: owned by the frame, drawn,
// shown modally and destroyed when it closes.
void show_fft_filter(TframeXYGraph& frame, const std::vector<float>& signal, unsigned rate);
