#include "orv/orv_il.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "utils/convert.h"
#include "utils/throw.h"
#include "utils/vectorutils.h"

namespace {

constexpr float kNaturalEnd = std::numeric_limits<float>::infinity();
// Most samples a default shape may have: a step too small for the ends is refused
// instead of filling memory.
constexpr double kMaxDefaultSamples = 1 << 24;

// The grid index of an end: |x| / dx + 0.5, cut to an integer, with the sign of x.
int64_t grid_index(const float& x, const float& dx)
{
    const double magnitude = std::fabs(static_cast<double>(x)) / dx + 0.5;
    if (!(magnitude < kMaxDefaultSamples))
        ORV_THROW(std::invalid_argument, "ORV_IL::generate_default_il()");
    const int64_t i = static_cast<int64_t>(magnitude);
    return x < 0 ? -i : i;
}

// A count followed by floats, inserted one by one so that a repeated value keeps the first.
// A value that is not a number has no place in an ordered set and is left out.
void read_float_set(ACE_InputCDR& cdr, std::set<float>& s)
{
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, sizeof(float));
    s.clear();
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        float x = 0.0f;
        orv_cdr::need(cdr, sizeof(float));
        if (cdr.read_float(x) && !std::isnan(x))
            s.insert(x);
    }
}

// A count followed by (x, y) pairs; a repeated x keeps the first, an x that is not a
// number is left out.
void read_point_map(ACE_InputCDR& cdr, std::map<float, float>& m)
{
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 2 * sizeof(float));
    m.clear();
    for (ACE_CDR::ULong i = 0; i < n; ++i) {
        float x = 0.0f, y = 0.0f;
        orv_cdr::need(cdr, 2 * sizeof(float));
        cdr.read_float(x);
        cdr.read_float(y);
        if (!cdr.good_bit())
            return;
        if (!std::isnan(x))
            m.emplace(x, y);
    }
}

} // namespace

// ---- ORV_IL_Knot ------------------------------------------------------------------

ORV_IL_Knot::ORV_IL_Knot() = default;

ORV_IL_Knot::ORV_IL_Knot(const float& x_, const float& y_) : x(x_), y(y_) {}

ORV_IL_Knot::ORV_IL_Knot(const float& y_, const Intrvl<float>& y_range_) : y(y_), y_range(y_range_) {}

ORV_IL_Knot::ORV_IL_Knot(const ORV_IL_Knot& other)
    : ORV_Object_Class(), x(other.x), y(other.y), x_range(other.x_range), y_range(other.y_range)
{
}

ORV_IL_Knot::~ORV_IL_Knot() = default;

void ORV_IL_Knot::marshal(ACE_OutputCDR& cdr) const
{
    const float values[6] = {x, y, x_range.l(), x_range.r(), y_range.l(), y_range.r()};
    cdr.write_float_array(values, 6);
}

void ORV_IL_Knot::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    float values[6] = {x, y, x_range.l(), x_range.r(), y_range.l(), y_range.r()};
    for (float& v : values)
        ::demarshal(cdr, v, version);
    x = values[0];
    y = values[1];
    x_range = Intrvl<float>(values[2], values[3]);
    y_range = Intrvl<float>(values[4], values[5]);
}

// ---- ORV_IL: identity, shape, stream form -------------------------------------------

ORV_IL::ORV_IL()
    : il_timestamp(Timestamp::now()), left_derivative(kNaturalEnd), right_derivative(kNaturalEnd)
{
    generate_default_il();
}

ORV_IL::ORV_IL(const float& xL, const std::set<float>& left_supports, const float& peak,
               const std::set<float>& right_supports, const float& xR, const float& dx, const float& peak_width_,
               const unsigned& options_, const unsigned& interp_method_, const float& left_derivative_,
               const float& right_derivative_)
    : peak_width(peak_width_),
      il_timestamp(Timestamp::now()),
      options(options_),
      interp_method(interp_method_),
      left_derivative(left_derivative_),
      right_derivative(right_derivative_),
      xL_(xL),
      left_supports_(left_supports),
      peak_(peak),
      right_supports_(right_supports),
      xR_(xR),
      dx_(dx)
{
    generate_default_il();
}

ORV_IL::ORV_IL(const ORV_IL& other)
    : ORV_Object_Class(other),
      line(other.line),
      peak_width(other.peak_width),
      opt_points(other.opt_points),
      file_name(other.file_name),
      il_timestamp(other.il_timestamp),
      number(other.number),
      vehicles(other.vehicles),
      lane(other.lane),
      options(other.options),
      interp_method(other.interp_method),
      n_parameters(other.n_parameters),
      position_knots(other.position_knots),
      value_knots(other.value_knots),
      half_span(other.half_span),
      model_point_map(other.model_point_map),
      left_derivative(other.left_derivative),
      right_derivative(other.right_derivative),
      xL_(other.xL_),
      left_supports_(other.left_supports_),
      peak_(other.peak_),
      right_supports_(other.right_supports_),
      xR_(other.xR_),
      dx_(other.dx_)
{
}

ORV_IL& ORV_IL::operator=(const ORV_IL& other)
{
    if (this != &other) {
        ORV_Object::operator=(other);
        line = other.line;
        peak_width = other.peak_width;
        opt_points = other.opt_points;
        file_name = other.file_name;
        il_timestamp = other.il_timestamp;
        number = other.number;
        vehicles = other.vehicles;
        lane = other.lane;
        options = other.options;
        interp_method = other.interp_method;
        n_parameters = other.n_parameters;
        position_knots = other.position_knots;
        value_knots = other.value_knots;
        half_span = other.half_span;
        model_point_map = other.model_point_map;
        left_derivative = other.left_derivative;
        right_derivative = other.right_derivative;
        xL_ = other.xL_;
        left_supports_ = other.left_supports_;
        peak_ = other.peak_;
        right_supports_ = other.right_supports_;
        xR_ = other.xR_;
        dx_ = other.dx_;
    }
    return *this;
}

ORV_IL::~ORV_IL() = default;

ORV_IL_M1::~ORV_IL_M1() = default;

void ORV_IL::generate_default_il()
{
    if (xL_ >= xR_)
        ORV_THROW(std::invalid_argument, "ORV_IL::generate_default_il()");
    if (!(dx_ > 0.0f) || !std::isfinite(xL_) || !std::isfinite(xR_))
        ORV_THROW(std::invalid_argument, "ORV_IL::generate_default_il()");
    const float product = xL_ * xR_;
    const float middle = (product >= 0.0f || std::isnan(product)) ? (xL_ + xR_) * 0.5f : peak_;
    const std::vector<float> corners_x = {xL_, middle, xR_};
    const std::vector<float> corners_y = {0.0f, 2.0f / (xR_ - xL_), 0.0f};

    const int64_t i0 = grid_index(xL_, dx_);
    const int64_t i1 = grid_index(xR_, dx_);
    if (!(static_cast<double>(i1 - i0) < kMaxDefaultSamples))
        ORV_THROW(std::invalid_argument, "ORV_IL::generate_default_il()");
    std::vector<float> ordinates;
    ordinates.reserve(i1 >= i0 ? static_cast<size_t>(i1 - i0 + 1) : 0);
    for (int64_t i = i0; i <= i1; ++i) {
        if (i == i0 || i == i1)
            ordinates.push_back(0.0f);
        else
            ordinates.push_back(vu::irregular_interpolation(static_cast<float>(static_cast<float>(i) * dx_),
                                                            corners_x, corners_y));
    }
    line = ORV_Interpolating_Vector(ordinates, dx_, xL_);
}

float ORV_IL::y(const float& x) const { return line.y(x, false, false); }

void ORV_IL::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, il_timestamp);
    ::marshal(cdr, number);
    ::marshal(cdr, vehicles);
    ::marshal(cdr, lane);
    ::marshal(cdr, line);
    ::marshal(cdr, xL_);
    ::marshal(cdr, left_supports_);
    ::marshal(cdr, peak_);
    ::marshal(cdr, right_supports_);
    ::marshal(cdr, xR_);
    ::marshal(cdr, dx_);
    ::marshal(cdr, peak_width);
    ::marshal(cdr, options);
    ::marshal(cdr, interp_method);
    ::marshal(cdr, n_parameters);
    ::marshal(cdr, position_knots);
    ::marshal(cdr, value_knots);
    ::marshal(cdr, model_point_map);
    ::marshal(cdr, half_span);
    ::marshal(cdr, opt_points);
    ::marshal(cdr, left_derivative);
    ::marshal(cdr, right_derivative);
}

void ORV_IL::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, il_timestamp);
    ::demarshal(cdr, number, version);
    if (version > 5) {
        std::vector<ORV_Vehicle> read;
        ::demarshal(cdr, read, version);
        vehicles = std::move(read);
    }
    if (version > 6)
        ::demarshal(cdr, lane, version);
    line.demarshal(cdr, version);
    line.init_interp();
    if (version > 16) {
        ::demarshal(cdr, xL_, version);
        read_float_set(cdr, left_supports_);
        ::demarshal(cdr, peak_, version);
        read_float_set(cdr, right_supports_);
        ::demarshal(cdr, xR_, version);
        ::demarshal(cdr, dx_, version);
        ::demarshal(cdr, peak_width, version);
        ::demarshal(cdr, options, version);
        ::demarshal(cdr, interp_method, version);
        ::demarshal(cdr, n_parameters, version);
    } else {
        xL_ = line.first_x();
        xR_ = line.last_x();
    }
    if (version > 18) {
        position_knots.resize(orv_cdr::read_count<ORV_IL_Knot>(cdr));
        for (ORV_IL_Knot& knot : position_knots)
            knot.demarshal(cdr, version);
        value_knots.resize(orv_cdr::read_count<ORV_IL_Knot>(cdr));
        for (ORV_IL_Knot& knot : value_knots)
            knot.demarshal(cdr, version);
    }
    if (version > 19)
        read_point_map(cdr, model_point_map);
    if (version > 18)
        ::demarshal(cdr, half_span, version);
    if (version > 20) {
        opt_points.clear();
        ::demarshal(cdr, opt_points, version);
    }
    if (version >= 24) {
        ::demarshal(cdr, left_derivative, version);
        ::demarshal(cdr, right_derivative, version);
    } else {
        left_derivative = right_derivative = kNaturalEnd;
    }
}

std::string ORV_IL::filename() const
{
    if (!file_name.empty())
        return file_name;
    if (il_timestamp.time_value() == ACE_Time_Value::zero)
        return ORV_Object::filename();
    return il_timestamp.date_time_string("-", true) + "_" + Convert::unsigned2str(number + 1, 0) + "_" +
           Convert::int2str(lane + 1) + "." + class_name();
}

void ORV_IL::set_filename(const std::string& name) { file_name = Convert::strip_extension(name) + "." + class_name(); }

void ORV_IL::clear()
{
    line.clear();
    left_supports_.clear();
    right_supports_.clear();
    position_knots.clear();
    value_knots.clear();
    model_point_map.clear();
    il_timestamp = Timestamp(0, 0);
    number = 0;
    lane = -1;
}

std::vector<std::pair<float, float>> ORV_IL::sampled_points(const float& step) const { return line.points(step); }

std::vector<std::pair<float, float>> ORV_IL::model_points() const
{
    return {model_point_map.begin(), model_point_map.end()};
}

std::vector<ORV_IL::Parameter> ORV_IL::default_knots(const unsigned& options_, const unsigned& n)
{
    options = options_;
    generate_default_il();
    const float step = static_cast<float>((xR_ - xL_) / (static_cast<double>(n) + 1.0));
    std::vector<Parameter> knots;
    knots.reserve(n);
    for (unsigned i = 1; i <= n; ++i) {
        const float x = static_cast<float>(static_cast<float>(i) * step + xL_);
        knots.emplace_back(line.y(x, false, false), 1);
    }
    n_parameters = n;
    return knots;
}
