#include "components/distributiongraph.h"

#include <algorithm>
#include <cmath>

using namespace vcl;

namespace {

constexpr uint32_t kDefaultDivision = 20;

// Calls visit(v) for the grid values v = k * step of an axis from lo to hi, in two
// runs from 0: 0, step, 2 step, ... while v < hi, then 0, -step, -2 step, ... while
// v > lo. Each run counts whole steps in an integer loop, so it ends whatever the
// step and range are; it starts at the first step that can lie inside (lo, hi)
// (those before it map outside the picture), and where the steps would lie closer
// than half a pixel it takes every n-th one, so that its length follows the size of
// the picture, not the range.
template <class Visit>
void ForEachGridValue(float lo, float hi, uint32_t step, int pixels, Visit visit)
{
    const double s = step;
    const double count = (static_cast<double>(hi) - lo) / s;
    if (!std::isfinite(count) || !std::isfinite(lo) || !std::isfinite(hi))
        return; // an unbounded range maps every value onto the edge
    const double limit = 2.0 * std::max(pixels, 1) + 2;
    const double stride = count > limit ? std::ceil(count / limit) : 1.0;
    const int iterations = static_cast<int>(std::min(count / stride, limit)) + 2;

    const double upFirst = std::max(0.0, std::floor(lo / s));
    for (int i = 0; i <= iterations; ++i) {
        const float v = static_cast<float>((upFirst + i * stride) * s);
        if (!(v < hi))
            break;
        visit(v);
    }
    const double downFirst = std::max(0.0, std::floor(-hi / s));
    for (int i = 0; i <= iterations; ++i) {
        const float v = static_cast<float>(0.0 - (downFirst + i * stride) * s);
        if (!(v > lo))
            break;
        visit(v);
    }
}

QString Number(float v)
{
    return QString::asprintf("%.0f", static_cast<double>(v));
}

} // namespace

TDistributionGraph::TDistributionGraph(QWidget* AOwner) : TGraphBase(AOwner) {}

TDistributionGraph::~TDistributionGraph() = default;

void TDistributionGraph::setData(const std::vector<DataPoint>& points, const bool& autoRange)
{
    data = points;
    if (autoRange)
        calcMargins();
    refresh(true);
}

void TDistributionGraph::calcMargins()
{
    XMin = YMin = 2147483648.0f;
    XMax = YMax = -2147483648.0f;
    for (const auto& [x, y] : data) {
        XMin = std::min(XMin, x);
        XMax = std::max(XMax, x);
        YMin = std::min(YMin, y);
        YMax = std::max(YMax, y);
    }
}

void TDistributionGraph::setUnitDivision(const std::string& unit, const unsigned& division)
{
    if (division != 0)
        unitDivisions[unit] = division;
}

uint32_t TDistributionGraph::divisionOf(const std::string& unit) const
{
    const auto it = unitDivisions.find(unit);
    return it == unitDivisions.end() ? kDefaultDivision : it->second;
}

template <class T>
void TDistributionGraph::change(T& field, const T& value)
{
    if (field != value) {
        field = value;
        refresh(true);
    }
}

void TDistributionGraph::setXMin(float value)
{
    if (updateXMin(value))
        refresh(true);
}

void TDistributionGraph::setXMax(float value)
{
    if (updateXMax(value))
        refresh(true);
}

void TDistributionGraph::setYMin(float value)
{
    if (updateYMin(value))
        refresh(true);
}

void TDistributionGraph::setYMax(float value)
{
    if (updateYMax(value))
        refresh(true);
}

void TDistributionGraph::setXUnit(const std::string& value) { change(XUnit, value); }
void TDistributionGraph::setYUnit(const std::string& value) { change(YUnit, value); }
void TDistributionGraph::showXNums(bool value) { change(ShowXNums, value); }
void TDistributionGraph::showYNums(bool value) { change(ShowYNums, value); }
void TDistributionGraph::showXLabel(bool value) { change(ShowXLabel, value); }
void TDistributionGraph::showYLabel(bool value) { change(ShowYLabel, value); }
void TDistributionGraph::showGrid(bool value) { change(ShowGrid, value); }
void TDistributionGraph::showData(bool value) { change(ShowData, value); }
void TDistributionGraph::showDataLine(bool value) { change(ShowDataLine, value); }
void TDistributionGraph::showDataLineEq(bool value) { change(ShowDataLineEq, value); }

void TDistributionGraph::refresh(const bool& repaint)
{
    bitmap->SetSize(GetClientWidth(), GetClientHeight());
    const int w = bitmap->GetWidth();
    const int h = bitmap->GetHeight();
    TCanvas& canvas = *bitmap->GetCanvas();
    canvas.GetBrush()->SetColor(clWhite);
    canvas.GetBrush()->SetStyle(bsSolid); // a brush left clear by the last pass would fill nothing
    canvas.GetFont()->SetColor(clBlack);
    canvas.FillRect(GetClientRect());

    if (XMin < XMax && YMin < YMax) {
        canvas.GetBrush()->SetStyle(bsClear);
        canvas.GetFont()->SetSize(std::max(8, h / 50));
        TPen& pen = *canvas.GetPen();
        pen.SetColor(clAqua);
        pen.SetWidth(std::max(1, h / 300));
        pen.SetStyle(psDot);
        drawGridAndNumbers(canvas, w, h);
        drawLabels(canvas, w, h);
        if (ShowData && !data.empty())
            drawData(canvas, w, h);
        if ((ShowDataLine || ShowDataLineEq) && data.size() >= 2)
            drawDataLine(canvas, h);
    }
    drawFrame(canvas, w, h);
    if (repaint)
        Invalidate();
}

void TDistributionGraph::drawGridAndNumbers(TCanvas& canvas, int w, int h)
{
    if (ShowGrid || ShowXNums) {
        ForEachGridValue(XMin, XMax, divisionOf(XUnit), w, [&](float x) {
            const int px = xToPixel(x);
            if (px <= 0 || px >= w)
                return;
            if (ShowGrid) {
                canvas.MoveTo(px, 0);
                canvas.LineTo(px, h);
            }
            if (ShowXNums) {
                const QString text = Number(x);
                const int th = canvas.TextHeight(text);
                canvas.TextOut(px - canvas.TextWidth(text) / 2, static_cast<int>(h - 1.1 * th), text);
            }
        });
    }
    if (ShowGrid || ShowYNums) {
        ForEachGridValue(YMin, YMax, divisionOf(YUnit), h, [&](float y) {
            const int py = yToPixel(y);
            if (py <= 0 || py >= h)
                return;
            if (ShowGrid) {
                canvas.MoveTo(0, py);
                canvas.LineTo(w, py);
            }
            if (ShowYNums) {
                const QString text = Number(y);
                const int th = canvas.TextHeight(text);
                canvas.TextOut(static_cast<int>(0.2 * th), py - th / 2, text);
            }
        });
    }
}

void TDistributionGraph::drawLabels(TCanvas& canvas, int w, int h)
{
    canvas.GetFont()->SetSize(std::max(10, h / 40));
    if (ShowXLabel && !XUnit.empty()) {
        const QString text = QStringLiteral("[") + QString::fromStdString(XUnit) + QStringLiteral("]");
        const int th = canvas.TextHeight(text);
        canvas.TextOut(w / 2 - canvas.TextWidth(text) / 2, static_cast<int>(0.3 * th), text);
    }
    if (ShowYLabel && !YUnit.empty()) {
        const QString text = QStringLiteral("[") + QString::fromStdString(YUnit) + QStringLiteral("]");
        const int tw = canvas.TextWidth(text);
        canvas.TextOut(static_cast<int>(w - 1.3 * tw), h / 2 - canvas.TextHeight(text) / 2, text);
    }
}

void TDistributionGraph::drawData(TCanvas& canvas, int w, int h)
{
    TPen& pen = *canvas.GetPen();
    pen.SetColor(clBlue);
    pen.SetWidth(1);
    pen.SetStyle(psSolid);
    canvas.GetBrush()->SetColor(clBlue);
    canvas.GetBrush()->SetStyle(bsSolid);
    const int r = std::max(4, h / 50) / 2;
    for (const auto& [x, y] : data) {
        const int px = xToPixel(x);
        const int py = yToPixel(y);
        if (px >= 0 && px <= w && py >= 0 && py <= h)
            canvas.Ellipse(px - r, py - r, px + r, py + r);
    }
}

void TDistributionGraph::drawDataLine(TCanvas& canvas, int h)
{
    TPen& pen = *canvas.GetPen();
    pen.SetColor(clRed);
    pen.SetWidth(std::max(2, h / 140));
    pen.SetStyle(psSolid);

    const double n = static_cast<double>(data.size());
    double sumX = 0;
    double sumY = 0;
    float xlo = data.front().first;
    float xhi = data.front().first;
    for (const auto& [x, y] : data) {
        sumX += x;
        sumY += y;
        xlo = std::min(xlo, x);
        xhi = std::max(xhi, x);
    }
    const double meanX = sumX / n;
    double sxx = 0;
    double sxy = 0;
    for (const auto& [x, y] : data) {
        sxx += (x - meanX) * (x - meanX);
        sxy += (x - meanX) * y;
    }
    // Points that all share one x have no slope: neither line nor equation is drawn.
    if (!(sxx > 0))
        return;
    const double a = sxy / sxx;
    const double b = (sumY - a * sumX) / n;

    if (ShowDataLine) {
        canvas.MoveTo(xToPixel(xlo), yToPixel(static_cast<float>(a * xlo + b)));
        canvas.LineTo(xToPixel(xhi), yToPixel(static_cast<float>(a * xhi + b)));
    }
    if (ShowDataLineEq) {
        canvas.GetFont()->SetSize(std::max(10, h / 40));
        canvas.GetFont()->SetColor(clRed);
        canvas.GetBrush()->SetStyle(bsClear);
        canvas.TextOut(h / 10, h / 10, QString::asprintf("y = %.3f*x + %.3f", a, b));
    }
}

void TDistributionGraph::drawFrame(TCanvas& canvas, int w, int h)
{
    int lw = std::max(2, h / 150);
    if (lw % 2 != 0)
        ++lw;
    TPen& pen = *canvas.GetPen();
    pen.SetWidth(lw);
    pen.SetColor(clBlack);
    pen.SetStyle(psSolid);
    const int half = lw / 2;
    const TPoint frame[] = {Point(0, half), Point(w - half, half), Point(w - half, h - half), Point(half, h - half),
                            Point(half, 0)};
    canvas.Polyline(frame);
}
