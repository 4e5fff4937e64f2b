// The graph frame's scale labels, cursor read-out, mouse gestures and range label
// commands.
#include "app/frames/orvel_f_framexygraph.h"

#include "orv/orv_vehicle.h"
#include "utils/convert.h"
#include "vcl/clipbrd.h"
#include "vcl/dialogs.h"
#include "vcl/sysutils.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

using namespace vcl;

namespace {

String Str(const std::string& s)
{
    return String::fromStdString(s);
}

std::string TimeText(const Timestamp& t)
{
    return t.time_string(":", true, ".");
}

// The sample index of a graph position: truncated toward zero, positions left of the
// block give sample 0.
unsigned Index(double position)
{
    if (!(position > 0))
        return 0;
    if (position >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(position);
}

std::string G(double v, unsigned precision)
{
    return Convert::float2str_g(static_cast<float>(v), precision);
}

// 100 x v / m truncated, clamped to the int range; 0 for m = 0.
int Percent(float v, float m)
{
    if (m == 0)
        return 0;
    const double p = std::trunc(100.0 * static_cast<double>(v) / static_cast<double>(m));
    if (std::isnan(p))
        return 0;
    return static_cast<int>(std::clamp(p, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

// --- scale labels ------------------------------------------------------------------------

void TframeXYGraph::XYXScaleChange(TObject*)
{
    if (!model_.view() || model_.view()->timestamps().empty()) {
        lblGraphWidth->SetCaption(QStringLiteral("Width: <NO DATA>"));
        lblXMax->SetCaption(QStringLiteral("View: <NO DATA>"));
        lblTimestamp->SetCaption(QStringLiteral("Timestamp: <NO DATA>"));
        return;
    }
    const Timestamp t0 = model_.view()->timestamp(Index(XY->GetXMin()), false);
    const Timestamp t1 = model_.view()->timestamp(Index(XY->GetXMax()), false);
    Timestamp w = t1;
    w -= t0;
    lblGraphWidth->SetCaption(
        Str("Width: " + w.minute_string() + ":" + w.second_string() + "." + w.millisecond_string()));
    lblXMax->SetCaption(Str("View: " + TimeText(t0) + " .. " + TimeText(t1)));
    lblTimestamp->SetCaption(
        Str("Event:   " + model_.view()->timestamp(0, false).date_time_string("-", "     ", ":", true, ".")));
}

void TframeXYGraph::XYYScaleChange(TObject*)
{
    if (!model_.view())
        return;
    lblYMax->SetFloat(XY->GetYMax());
    lblYMin->SetFloat(XY->GetYMin());
    // The cross-section spans the graph's values along its x axis, largest at the left.
    XS->SetXMax(XY->GetYMin());
    XS->SetXMin(XY->GetYMax());
    place_readouts();
}

void TframeXYGraph::place_readouts()
{
    // The rows of the y maximum's panel below the view box, and the read-out's column.
    static constexpr int kMargin = 2, kGap = 6, kColumn = 60, kFirstRow = 26, kRow = 17, kTwoRows = 62;
    const int right = panelY->GetWidth() - kMargin;
    const auto within = [right](const TStaticText* label, int left) {
        return std::max(kMargin, std::min(left, right - label->GetWidth()));
    };
    // The time beside the maximum and the value below the time when the time fits there;
    // otherwise each on a row of its own below the maximum, the panel growing by a row.
    const int beside = std::max(kColumn, lblYMax->GetLeft() + lblYMax->GetWidth() + kGap);
    const bool fits = beside + lblX->GetWidth() <= right;
    const int column = fits ? beside : kColumn;
    const int row = fits ? kFirstRow : kFirstRow + kRow;
    lblX->SetLeft(within(lblX, column));
    lblX->SetTop(row);
    lblY->SetLeft(within(lblY, column));
    lblY->SetTop(row + kRow);
    panelYMax->SetHeight(fits ? kTwoRows : kTwoRows + kRow);
}

// --- markers ---------------------------------------------------------------------------

void TframeXYGraph::draw_markers(const std::vector<TPLInfo>* list)
{
    TCanvas* canvas = XY->GetGraphic()->GetCanvas();
    TPen* pen = canvas->GetPen();
    const TPenMode mode = pen->GetMode();
    const TColor colour = pen->GetColor();
    pen->SetMode(pmXor);
    pen->SetColor(clWhite);
    if (list)
        markers_ = *list;
    const int left = XY->XToPixel(XY->GetXMin());
    const int right = XY->XToPixel(XY->GetXMax());
    const int top = XY->YToPixel(XY->GetYMax());
    const int bottom = XY->YToPixel(XY->GetYMin());
    for (const TPLInfo& m : markers_) {
        if (m.kind == 0) {
            canvas->Ellipse(m.x - 2, m.y - 2, m.x + 2, m.y + 2);
            continue;
        }
        if (m.x != kNoLine) {
            canvas->MoveTo(m.x, top);
            canvas->LineTo(m.x, bottom);
        }
        if (m.y != kNoLine) {
            canvas->MoveTo(left, m.y);
            canvas->LineTo(right, m.y);
        }
    }
    pen->SetMode(mode);
    pen->SetColor(colour);
}

std::vector<TPLInfo> TframeXYGraph::take_markers()
{
    draw_markers();
    std::vector<TPLInfo> taken;
    taken.swap(markers_);
    return taken;
}

void TframeXYGraph::add_marker(int32_t kind, int32_t x, int32_t y)
{
    markers_.push_back(TPLInfo{kind, x, y});
}

// --- cursor read-out -------------------------------------------------------------------

void TframeXYGraph::XYCoordsValid(TObject*)
{
    const bool data = model_.view() && !model_.view()->timestamps().empty();
    lblX->SetVisible(data);
    lblY->SetVisible(data);
}

void TframeXYGraph::select_none()
{
    near_vehicle_ = nullptr;
    near_axle_ = nullptr;
    drag_source_ = nullptr;
}

void TframeXYGraph::XYCoordsInvalid(TObject*)
{
    if (drag_cursor_) {
        drag_cursor_.reset();
        XY->Perform(WM_SETCURSOR, 0, 0);
    }
    if (!model_.view())
        return;
    select_none();
    last_cursor_x_ = FLT_MAX;
    last_cursor_y_ = FLT_MAX;
    take_markers();
    lblX->SetVisible(false);
    lblY->SetVisible(false);
    if (options_.cross && cross_section_sample_ != kNoLine)
        draw_cross_section_line(static_cast<float>(cross_section_sample_));
    cross_section_sample_ = kNoLine;
    measuring_ = false;
    lblVeh->SetCaption(QString());
    lblInfo->SetCaption(QString());
}

void TframeXYGraph::XYCoordsChange(TObject*, double X, double Y)
{
    if (!model_.view() || !model_.work() || model_.view()->timestamps().empty() || X == static_cast<double>(FLT_MAX) ||
        Y == static_cast<double>(FLT_MAX))
        return;
    // Control pixels, as the mouse events and the markers have them.
    const int c = XY->XToPixel(X) + static_cast<int>(XY->GetLeftMargin());
    const int r = XY->YToPixel(Y) + static_cast<int>(XY->GetTopMargin());
    last_cursor_x_ = static_cast<float>(X);
    last_cursor_y_ = static_cast<float>(Y);
    lblX->SetCaption(Str(TimeText(model_.view()->timestamp(Index(X), false))));
    lblY->SetCaption(FormatFloat(QStringLiteral("+0.000;-0.000"), Y));
    place_readouts();
    if (measuring_ && gesture_button_ == mbLeft) {
        measurement_readout(c, r);
        return;
    }
    const bool hint = timestamp_hint(c, r);
    if (measuring_ || hint || X < 0 || X >= static_cast<double>(model_.view()->number_of_samples()))
        return;
    if (options_.info)
        channel_readout(X, Y);
    if (options_.veh)
        vehicle_readout(X);
}

void TframeXYGraph::measurement_readout(int c, int r)
{
    if (markers_.empty())
        return;
    const TPLInfo s = markers_[0];
    const unsigned a = Index(XY->PixelToX(std::min(c, s.x)));
    const unsigned b = Index(XY->PixelToX(std::max(c, s.x)));
    const Timestamp ta = model_.view()->timestamp(a, false);
    const Timestamp tb = model_.view()->timestamp(b, false);
    if (!(ta < tb))
        return;
    Timestamp dt = tb;
    dt -= ta;
    const unsigned n = b - a;
    const double sign = c > s.x ? -1.0 : 1.0;
    const double dy = XY->PixelToY(std::min(r, s.y)) - XY->PixelToY(std::max(r, s.y));
    // The whole interval counts, also beyond a minute: distances and the Dt text
    // follow the real time between the two columns.
    const double secs = static_cast<double>(dt.time_value().sec()) + static_cast<double>(dt.usec()) * 0.000001;
    std::string text;
    for (unsigned lane = 0; lane < 16; ++lane)
        if (model_.work()->speed.has_speeds(lane))
            text += "Dx" + Convert::unsigned2str(lane + 1, 0) + ": " +
                    G(sign * secs * static_cast<double>(model_.work()->speed.speed(lane)), 3) + "m,   ";
    const auto whole = static_cast<int64_t>(dt.time_value().sec());
    std::string minutes;
    if (whole >= 60)
        minutes = Convert::unsigned2str(static_cast<unsigned>(whole / 60), 2) + ":";
    text += "Dy: " + G(dy, 3) + ",   " + "Dt: " + minutes + dt.second_string() + "." + dt.millisecond_string() +
            "s / " + G(static_cast<double>(model_.view()->sampling_rate()) / n, 3) + "Hz" + " / " +
            Convert::unsigned2str(n, 0) + " samples";
    set_info_text(text);
}

bool TframeXYGraph::timestamp_hint(int c, int r)
{
    const int below = XY->QWidget::height() - r;
    if (below < 0 || below > 8)
        return false;
    for (const auto& [sample, stamp] : model_.view()->timestamps())
        if (std::abs(XY->XToPixel(sample) + static_cast<int>(XY->GetLeftMargin()) - c) <= 8) {
            set_info_text(TimeText(stamp));
            return true;
        }
    return false;
}

void TframeXYGraph::channel_readout(double X, double Y)
{
    const unsigned k = Index(X);
    const unsigned first = Index(XY->GetXMin());
    const size_t nA = std::min<size_t>(model_.view()->number_of_analogue_channels(), labels_.size());
    int best = -1;
    float best_d = 0, best_v = 0, best_off = 0;
    for (size_t i = 0; i < nA; ++i) {
        if (!labels_[i]->GetChecked() || labels_[i]->GetEmpty())
            continue;
        const ORV_ACQ_Analogue_Data& ch = model_.view()->a(i);
        const unsigned count = ch.number_of_samples();
        // A channel shorter than the block has nothing under the cursor beyond its end.
        if (k >= count)
            continue;
        const float off = options_.zero && ch.has_offsets() ? ch.offset(std::min(first, count - 1)) : 0.0f;
        const float v = ch[k] - off;
        const float d = std::fabs(static_cast<float>(Y) - v);
        if (best < 0 || d < best_d) {
            best = static_cast<int>(i);
            best_d = d;
            best_v = v;
            best_off = off;
        }
    }
    if (best < 0) {
        set_info_text("");
        return;
    }
    ORV_ACQ_Analogue_Data& ch = model_.view()->a(static_cast<size_t>(best));
    const float max = ch.max(false) - best_off;
    const float min = ch.min(false) - best_off;
    set_info_text(labels_[static_cast<size_t>(best)]->GetCaption().toStdString() + ": " + G(best_v, 2) + " = " +
                  Convert::int2str(Percent(best_v, max)) + "%" + "/" + Convert::int2str(Percent(best_v, min)) + "%" +
                  ", max: " + G(max, 2) + ", min:" + G(min, 2) + ", delta:" + G(max - min, 2) +
                  ", sample: " + Convert::unsigned2str(Index(X + 0.5), 0));
}

std::vector<ORV_Vehicle>* TframeXYGraph::selection_list()
{
    if (!model_.work())
        return nullptr;
    return model_.work()->weighed_vehicles.empty() ? &model_.work()->vehicles : &model_.work()->weighed_vehicles;
}

void TframeXYGraph::vehicle_readout(double X)
{
    std::vector<ORV_Vehicle>& list = *selection_list();
    ORV_Vehicle* vehicle = nullptr;
    size_t k = 0, position = 0;
    double best = 0;
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < list[i].axles.size(); ++j) {
            const double d = std::fabs(X - static_cast<double>(list[i].axles[j].t()));
            if (!vehicle || d < best) {
                vehicle = &list[i];
                position = i;
                k = j;
                best = d;
            }
        }
    if (!vehicle) {
        select_none();
        lblVeh->SetCaption(QString());
        return;
    }
    near_vehicle_ = vehicle;
    near_axle_ = &vehicle->axles[k];
    const size_t N = vehicle->axles.size();
    const auto t = [&](size_t j) { return static_cast<double>(vehicle->axles[j].t()); };
    if (t(k) >= X && k > 0)
        near_gap_ = static_cast<int>(k) - 1;
    else if (t(k) < X && k + 1 < N && t(k + 1) >= X)
        near_gap_ = static_cast<int>(k);
    else
        near_gap_ = static_cast<int>(N) - 1;

    const bool il = Convert::regex_match(cboxView->GetText().toStdString(), "^il");
    const auto weight = [il](float w, float b) {
        return w != 0 && !il ? Convert::float2str_f(w * (1 / 9.81f), 2) + "t" : G(b, 2) + "IL";
    };
    std::string line = TimeText(vehicle->vehicle_timestamp);
    if (list.size() > 1)
        line += std::string("  ") + ((vehicle->flags & vehicle_flag::multiple_presence) != 0 ? "m" : "s") +
                Convert::unsigned2str(static_cast<unsigned>(position + 1), 0) + "/" +
                Convert::unsigned2str(static_cast<unsigned>(list.size()), 0);
    line += "  ln:" + Convert::unsigned2str(vehicle->lane + 1, 0) + "  cls:" +
            Convert::unsigned2str(vehicle->subclass, 0) + "  grp:" + vehicle->groups +
            "  v:" + Convert::float2str_f(vehicle->v() * 3.6f, 1) + "km/h";
    line += "  GVW:" + weight(vehicle->gvw(), vehicle->bare_gvw());
    line += "  [W" + Convert::unsigned2str(static_cast<unsigned>(k + 1), 0) + ": " +
            weight(near_axle_->cw, near_axle_->bw) + "]";
    // A vehicle may hold fewer spacings than axles: only a spacing it has is shown.
    if (static_cast<size_t>(near_gap_) + 1 < N && static_cast<size_t>(near_gap_) < vehicle->axle_distance.size())
        line += "  <A" + Convert::unsigned2str(static_cast<unsigned>(near_gap_ + 1), 0) + ": " +
                Convert::float2str_f(vehicle->axle_distance[static_cast<size_t>(near_gap_)], 2) + "m>";
    lblVeh->SetCaption(Str(line));
    Fire(OnVehicleSelected, XY, near_vehicle_);
}

void TframeXYGraph::btmMPfClick(TObject*) {}

// --- mouse gestures ----------------------------------------------------------------------

void TframeXYGraph::refuse(const std::string& origin, const std::string& text)
{
    Fire(OnRefused, this, origin, text);
    MessageBeep(0);
}

std::unique_ptr<CursorGuard> TframeXYGraph::set_cursor_guard(std::unique_ptr<CursorGuard> old, TCursor cursor)
{
    old.reset();
    return std::make_unique<CursorGuard>(cursor);
}

void TframeXYGraph::XYMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!model_.view() || measuring_ || (Button != mbLeft && Button != mbRight))
        return;
    if (options_.cross && cross_section_sample_ != kNoLine) {
        draw_cross_section_line(static_cast<float>(cross_section_sample_));
        cross_section_sample_ = kNoLine;
    }
    armed_ = true;
    gesture_button_ = Button;
    if (btnAxleMode->GetVisible() && !edit_locked_) {
        drag_cursor_ = set_cursor_guard(std::move(drag_cursor_), Button == mbLeft ? crSizeNS : crSizeWE);
        XY->Perform(WM_SETCURSOR, 0, 0);
    }
    drag_x_ = static_cast<float>(X);
    drag_y_ = static_cast<float>(Y);
    press_x_ = X;
    press_y_ = Y;
    press_shift_ = Shift;
    dragged_ = false;
    if (near_vehicle_)
        drag_vehicle_ = std::make_unique<ORV_Vehicle>(*near_vehicle_);
    else
        drag_vehicle_.reset();
    drag_source_ = near_vehicle_;
    drag_axle_ = near_vehicle_ && near_axle_ ? selected_axle() : SIZE_MAX;
    draw_markers();
    markers_.clear();
    add_marker(0, X, Y);
    draw_markers();
}

void TframeXYGraph::XYMouseMove(TObject*, TShiftState, int X, int Y)
{
    if (!model_.view())
        return;
    if (options_.cross && !measuring_) {
        if (cross_section_sample_ != kNoLine)
            draw_cross_section_line(static_cast<float>(cross_section_sample_));
        const double p = XY->PixelToX(X);
        // Only a sample of the block gets a line, and only such a line needs removing.
        if (p >= 0 && p < static_cast<double>(model_.view()->number_of_samples())) {
            draw_cross_section_line(static_cast<float>(p));
            cross_section_sample_ = static_cast<int>(p);
        } else {
            cross_section_sample_ = kNoLine;
        }
    }
    if (armed_ && (X != press_x_ || Y != press_y_))
        dragged_ = true;
    if (dragged_) {
        if (!Convert::regex_match(cboxView->GetText().toStdString(), "weigh(\\d?)$") || edit_locked_) {
            dragged_ = false;
            return;
        }
        if (static_cast<float>(X) == drag_x_ && static_cast<float>(Y) == drag_y_)
            return;
        drag_x_ = static_cast<float>(X);
        drag_y_ = static_cast<float>(Y);
        if (gesture_button_ == mbRight) {
            drag_time_step(static_cast<float>(XY->PixelToX(X)), press_shift_);
        } else if (!drag_vehicle_ || near_vehicle_ != drag_source_) {
            // The weights of the press scale only the vehicle they were taken from: once
            // the cursor selects another vehicle, or none, the drag leaves it alone.
            if (!near_vehicle_)
                refuse("TframeXYGraph::XYMouseMove()", "No data");
        } else {
            drag_weight_step(static_cast<float>(XY->PixelToY(Y) / XY->PixelToY(press_y_)), *drag_vehicle_,
                             press_shift_);
        }
        return;
    }
    if (armed_)
        return;
    draw_markers();
    if (!measuring_ || markers_.empty()) {
        if (markers_.empty())
            add_marker(1, X, Y);
        else
            markers_[0].x = X, markers_[0].y = Y;
    } else if (gesture_button_ == mbLeft) {
        const TPLInfo s = markers_[0];
        if (markers_.size() == 1) {
            add_marker(1, s.x, s.y);
            add_marker(1, s.x, s.y);
        }
        markers_[2].x = X;
        markers_[2].y = Y;
    } else {
        const TPLInfo s = markers_[0];
        if (markers_.size() == 1) {
            add_marker(1, kNoLine, kNoLine);
            add_marker(1, kNoLine, kNoLine);
        }
        const int dx = std::abs(X - s.x);
        const int dy = std::abs(Y - s.y);
        if (dx > dy) {
            if (markers_[2].x == kNoLine) {
                markers_[1] = TPLInfo{1, s.x, kNoLine};
                markers_[2].y = kNoLine;
            }
            markers_[2].x = X;
        } else {
            if (markers_[2].y == kNoLine) {
                markers_[1] = TPLInfo{1, kNoLine, s.y};
                markers_[2].x = kNoLine;
            }
            markers_[2].y = Y;
        }
    }
    draw_markers();
}

void TframeXYGraph::XYMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (btnAxleMode->GetVisible()) {
        drag_cursor_.reset();
        XY->Perform(WM_SETCURSOR, 0, 0);
    }
    if (!model_.view())
        return;
    if (dragged_) {
        dragged_ = false;
        armed_ = false;
        return;
    }
    if (armed_) {
        armed_ = false;
        measuring_ = true;
        return;
    }
    if (!measuring_)
        return;
    if (Button != gesture_button_) {
        refuse("TframeXYGraph::XYMouseUp()", "Changed dragging button during drag");
        return;
    }
    // The gesture puts nothing on the clipboard, so it leaves the clipboard alone.
    measuring_ = false;
    if (Button == mbLeft) {
        take_markers();
        return;
    }
    if (markers_.empty())
        return;
    const TPLInfo s = markers_[0];
    const auto xl = static_cast<float>(XY->PixelToX(std::min(X, s.x)));
    const auto xr = static_cast<float>(XY->PixelToX(std::max(X, s.x)));
    const auto ylo = static_cast<float>(XY->PixelToY(std::max(Y, s.y)));
    const auto yhi = static_cast<float>(XY->PixelToY(std::min(Y, s.y)));
    if (xl == xr && ylo == yhi)
        return;
    if (markers_.size() == 3 && markers_[2].x != kNoLine) {
        if (xr - xl < 16) {
            refuse("TframeXYGraph::XYMouseUp()", "Cannot zoom to less than 16 samples");
            return;
        }
        span_ = static_cast<unsigned>(xr - xl);
        markers_.clear();
        // A range that starts left of the block starts at its first sample.
        update_x_navigation(false, xl > 0 ? static_cast<unsigned>(xl) : 0u);
    } else if (markers_.size() == 3 && markers_[2].y != kNoLine) {
        if (yhi - ylo < 0.001f) {
            refuse("TframeXYGraph::XYMouseUp()", "Cannot zoom to less than 0.001V");
            return;
        }
        XY->SetYMax(yhi);
        XY->SetYMin(ylo);
    }
    markers_.clear();
    draw();
}

// --- range label commands ------------------------------------------------------------------

void TframeXYGraph::lblYMaxMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int, int)
{
    const char* origin = "TframeXYGraph::lblYMaxMouseUp()";
    if (!model_.view() || model_.view()->timestamps().empty()) {
        refuse(origin, "No data");
        return;
    }
    if (Button == mbLeft)
        autozoom_view(false, true, false);
    else if (Button == mbRight && !Shift.Contains(ssCtrl))
        autozoom_view(false, false, false);
    else if (Button == mbRight)
        autozoom_view(true, false, false);
    else {
        refuse(origin, "Invalid key(s) pressed");
        return;
    }
    draw();
}

void TframeXYGraph::lblYMinMouseUp(TObject*, TMouseButton Button, TShiftState, int, int)
{
    const char* origin = "TframeXYGraph::lblYMinMouseUp()";
    if (!model_.view() || model_.view()->timestamps().empty()) {
        refuse(origin, "No data");
        return;
    }
    if (Button == mbLeft) {
        const float s = static_cast<float>(XY->GetYMax()) - static_cast<float>(XY->GetYMin());
        XY->SetYMax(XY->GetYMax() + static_cast<double>(s / 2));
        XY->SetYMin(XY->GetYMin() - static_cast<double>(s / 2));
    } else if (Button == mbRight) {
        XY->SetYMax(default_y_range_);
        XY->SetYMin(-default_y_range_);
    } else {
        refuse(origin, "Invalid key(s) pressed");
        return;
    }
    draw();
}

void TframeXYGraph::lblGraphWidthMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int, int)
{
    if (!model_.view()) {
        refuse("TframeXYGraph::lblGraphWidthMouseUp()", "No data");
        return;
    }
    if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) ||
        (Button != mbLeft && Button != mbRight))
        return;
    const unsigned n = model_.view()->number_of_samples();
    span_ = n;
    if (Button == mbLeft && model_.work()) {
        auto& blocks = model_.work()->diagnostics;
        auto block = blocks.find("il");
        if (cboxView->GetText() == QStringLiteral("weigh") || block == blocks.end())
            if (auto weigh = blocks.find("weigh"); weigh != blocks.end())
                block = weigh;
        if (block != blocks.end() && block->second.number_of_digital_channels() > 0 &&
            block->second.d(0).name() == "on") {
            const Intervals<float>& on = block->second.d(0).intervals();
            const float l = on.l();
            const float r = on.r();
            const float lo = std::max(l - 51.0f, 0.0f);
            const float hi = std::min(r + 51.0f, static_cast<float>(block->second.number_of_samples()));
            span_ = static_cast<unsigned>(hi - lo);
            update_x_navigation(false, static_cast<unsigned>(lo));
            draw();
            return;
        }
    }
    update_x_navigation(false, Index(XY->GetXMin()));
    draw();
}
