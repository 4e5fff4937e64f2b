// A scatter graph of (x, y) pairs on a white field: a dotted grid with numbered axes,
// the unit names of both axes, the points as filled circles, and optionally the
// least-squares line through them with its equation. Everything is rendered into
// the bitmap of TGraphBase; each setter re-renders only when the value changes.
//
// The grid steps come from the unit divisions: the step recorded for an axis' unit
// name, or 20 when none is. Nothing but the black frame is drawn unless both ranges
// are positive (XMin < XMax and YMin < YMax).
#pragma once

#include "components/graphbase.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TDistributionGraph : public TGraphBase {
public:
    using DataPoint = std::pair<float, float>;

    explicit TDistributionGraph(QWidget* AOwner);
    ~TDistributionGraph() override;

    // Copies the points; with autoRange the ranges become the data's bounds
    // (calcMargins). Re-renders in any case.
    void setData(const std::vector<DataPoint>& data, const bool& autoRange);
    // XMin, XMax, YMin, YMax = the smallest and largest x and y of the data, without
    // margin. Without data the minima stay above the maxima.
    void calcMargins();
    // The grid step of axes whose unit is `unit`; a division of 0 is ignored. Does
    // not re-render.
    void setUnitDivision(const std::string& unit, const unsigned& division);

    void setXMin(float value);
    void setXMax(float value);
    void setYMin(float value);
    void setYMax(float value);
    void setXUnit(const std::string& value);
    void setYUnit(const std::string& value);
    void showXNums(bool value);
    void showYNums(bool value);
    void showXLabel(bool value);
    void showYLabel(bool value);
    void showGrid(bool value);
    void showData(bool value);
    void showDataLine(bool value);
    void showDataLineEq(bool value);

    const std::string& GetXUnit() const { return XUnit; }
    const std::string& GetYUnit() const { return YUnit; }
    bool GetShowXNums() const { return ShowXNums; }
    bool GetShowYNums() const { return ShowYNums; }
    bool GetShowXLabel() const { return ShowXLabel; }
    bool GetShowYLabel() const { return ShowYLabel; }
    bool GetShowGrid() const { return ShowGrid; }
    bool GetShowData() const { return ShowData; }
    bool GetShowDataLine() const { return ShowDataLine; }
    bool GetShowDataLineEq() const { return ShowDataLineEq; }
    const std::vector<DataPoint>& GetData() const { return data; }

    void refresh(const bool& repaint) override;

private:
    uint32_t divisionOf(const std::string& unit) const;
    void drawGridAndNumbers(vcl::TCanvas& canvas, int w, int h);
    void drawLabels(vcl::TCanvas& canvas, int w, int h);
    void drawData(vcl::TCanvas& canvas, int w, int h);
    void drawDataLine(vcl::TCanvas& canvas, int h);
    static void drawFrame(vcl::TCanvas& canvas, int w, int h);
    template <class T>
    void change(T& field, const T& value);

    std::map<std::string, uint32_t> unitDivisions;
    std::vector<DataPoint> data;
    std::string XUnit;
    std::string YUnit;
    bool ShowXNums = true;
    bool ShowYNums = true;
    bool ShowXLabel = true;
    bool ShowYLabel = true;
    bool ShowGrid = true;
    bool ShowData = true;
    bool ShowDataLine = true;
    bool ShowDataLineEq = true;
};
