#include "orv/orv_vehicle.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle_classes.h"
#include "utils/throw.h"

// ---------------------------------------------------------------------------
// ORV_Axle

ORV_Axle::ORV_Axle() = default;

ORV_Axle::ORV_Axle(const float& cw_, const float& rcs_) : cw(cw_), rcs(rcs_) {}

ORV_Axle::ORV_Axle(const float& t0_, const float& x_, const float& v_, const float& bw_, const float& cw_,
                   const float& rcs_)
    : t0(t0_), x(x_), v(v_), bw(bw_), cw(cw_), rcs(rcs_)
{
}

ORV_Axle::~ORV_Axle() = default;

void ORV_Axle::marshal(ACE_OutputCDR& cdr) const
{
    const float values[] = {t0, bw, cw, x, v, rcs};
    cdr.write_float_array(values, 6);
}

void ORV_Axle::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, t0, version);
    ::demarshal(cdr, bw, version);
    ::demarshal(cdr, cw, version);
    if (version >= 23) {
        ::demarshal(cdr, x, version);
        ::demarshal(cdr, v, version);
        ::demarshal(cdr, rcs, version);
    }
}

float ORV_Axle::t() const
{
    return v == 0.0f ? t0 : t0 - x / v;
}

void ORV_Axle::set_t(const float& t)
{
    t0 = v == 0.0f ? t : t + x / v;
}

bool ORV_Axle::operator==(const ORV_Axle& o) const
{
    return t0 == o.t0 && x == o.x && v == o.v && bw == o.bw && cw == o.cw && rcs == o.rcs;
}

// ---------------------------------------------------------------------------
// ORV_Vehicle

ORV_Vehicle::ORV_Vehicle() = default;

ORV_Vehicle::ORV_Vehicle(const ORV_Vehicle&) = default;

ORV_Vehicle::ORV_Vehicle(ORV_Vehicle&& o) noexcept
    : ORV_Object_Class(o),
      vehicle_timestamp(o.vehicle_timestamp),
      event_timestamp(o.event_timestamp),
      subclass(o.subclass),
      axles(std::move(o.axles)),
      groups(std::move(o.groups)),
      lane(o.lane),
      axle_distance(std::move(o.axle_distance)),
      flags(o.flags),
      temp(o.temp),
      ids(std::move(o.ids)),
      source(std::move(o.source)),
      aux_value(o.aux_value),
      aux_pairs(std::move(o.aux_pairs)),
      v_(o.v_)
{
}

ORV_Vehicle& ORV_Vehicle::operator=(const ORV_Vehicle&) = default;

ORV_Vehicle& ORV_Vehicle::operator=(ORV_Vehicle&& o) noexcept
{
    if (this != &o) {
        ORV_Object::operator=(o);
        vehicle_timestamp = o.vehicle_timestamp;
        event_timestamp = o.event_timestamp;
        subclass = o.subclass;
        axles = std::move(o.axles);
        groups = std::move(o.groups);
        lane = o.lane;
        axle_distance = std::move(o.axle_distance);
        flags = o.flags;
        temp = o.temp;
        ids = std::move(o.ids);
        source = std::move(o.source);
        aux_value = o.aux_value;
        aux_pairs = std::move(o.aux_pairs);
        v_ = o.v_;
    }
    return *this;
}

ORV_Vehicle::~ORV_Vehicle() = default;

void ORV_Vehicle::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, vehicle_timestamp);
    ::marshal(cdr, v_);
    ::marshal(cdr, subclass);
    ::marshal(cdr, axles);
    ::marshal(cdr, groups);
    ::marshal(cdr, lane);
    ::marshal(cdr, axle_distance);
    ::marshal(cdr, flags);
    ::marshal(cdr, event_timestamp);
    ::marshal(cdr, temp);
    ::marshal(cdr, ids);
    ::marshal(cdr, source);
}

void ORV_Vehicle::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, vehicle_timestamp);
    ::demarshal(cdr, v_, version);
    ::demarshal(cdr, subclass, version);
    ::demarshal(cdr, axles, version);
    ::demarshal(cdr, groups, version);
    ::demarshal(cdr, lane, version);
    ::demarshal(cdr, axle_distance, version);
    ::demarshal(cdr, flags, version);
    if (version < 23) {
        // The older axles carry no x, v or rcs: the vehicle's figure is spread over
        // them and they take the vehicle speed at the sampling rate of that time.
        float old_rcs = 0;
        ::demarshal(cdr, old_rcs, version);
        set_rcs(old_rcs);
        set_v(v_, 512);
    }
    ::demarshal(cdr, event_timestamp);
    if (version >= 15)
        ::demarshal(cdr, temp, version);
    if (version >= 22) {
        ::demarshal(cdr, ids, version);
        ::demarshal(cdr, source, version);
    }
}

std::string ORV_Vehicle::filename() const
{
    if (vehicle_timestamp.time_value().sec() != 0)
        return vehicle_timestamp.date_time_string("-", true) + "." + class_name();
    return ORV_Object::filename();
}

std::string ORV_Vehicle::event_filename() const
{
    if (event_timestamp.time_value().sec() != 0)
        return event_timestamp.date_time_string("-", true) + ".event";
    return ORV_Object::filename();
}

float ORV_Vehicle::gvw() const
{
    float sum = 0;
    for (const auto& a : axles)
        sum += a.cw;
    return sum;
}

float ORV_Vehicle::bare_gvw() const
{
    float sum = 0;
    for (const auto& a : axles)
        sum += a.bw;
    return sum;
}

float ORV_Vehicle::rcs() const
{
    float sum = 0;
    for (const auto& a : axles)
        sum += a.rcs;
    return sum;
}

std::vector<float> ORV_Vehicle::axle_weights() const
{
    std::vector<float> w;
    w.reserve(axles.size());
    for (const auto& a : axles)
        w.push_back(a.cw);
    return w;
}

void ORV_Vehicle::set_v(const float& v, const unsigned& n)
{
    v_ = v;
    const float axle_v = n == 0 ? 0.0f : v / static_cast<float>(n);
    for (auto& a : axles)
        a.v = axle_v;
}

void ORV_Vehicle::set_rcs(const float& value)
{
    if (axles.empty())
        return;
    const float share = value / static_cast<float>(axles.size());
    for (auto& a : axles)
        a.rcs = share;
}

void ORV_Vehicle::calc_axle_distances()
{
    axle_distance.clear();
    for (size_t i = 1; i < axles.size(); ++i) {
        const ORV_Axle& p = axles[i - 1];
        const ORV_Axle& a = axles[i];
        axle_distance.push_back(
            static_cast<float>((a.t0 - p.t0) * std::fabs(static_cast<double>(p.v + a.v) * 0.5)));
    }
}

unsigned ORV_Vehicle::group_of_axle(const unsigned& axle) const
{
    int64_t first = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        const int c = static_cast<unsigned char>(groups[i]);
        const int64_t count = c < ':' ? c - '0' : c - 'A' + 10;
        const int64_t last = first + count - 1;
        if (first <= axle && axle <= last)
            return static_cast<unsigned>(i);
        first = last + 1;
    }
    return 2147483647u;
}

std::pair<ORV_Vehicle, ORV_Vehicle> ORV_Vehicle::split(const unsigned& axle, const unsigned& sampling_rate,
                                                       const ORV_Vehicle_Classes& classes) const
{
    static const char* const signature = "std::pair<ORV_Vehicle, ORV_Vehicle> ORV_Vehicle::split(const unsigned&, "
                                         "const unsigned&, const ORV_Vehicle_Classes&) const";
    if (axles.size() <= static_cast<size_t>(axle) + 1)
        ORV_THROW(std::out_of_range, signature);
    if (sampling_rate == 0)
        ORV_THROW(std::invalid_argument, signature);

    std::pair<ORV_Vehicle, ORV_Vehicle> parts(*this, *this);
    ORV_Vehicle& first = parts.first;
    ORV_Vehicle& second = parts.second;
    first.axles.resize(static_cast<size_t>(axle) + 1);
    second.axles.erase(second.axles.begin(), second.axles.begin() + axle + 1);

    const double shift =
        (static_cast<double>(second.axles.front().t0) - static_cast<double>(first.axles.front().t0)) /
        static_cast<double>(sampling_rate);
    // A shift no time value can hold (damaged axle times) is refused like a rate of 0.
    if (!(std::fabs(shift) < 9.0e18))
        ORV_THROW(std::invalid_argument, signature);
    // Whole seconds toward zero, microseconds rounded half away from zero.
    const int64_t shift_sec = static_cast<int64_t>(shift);
    const int64_t shift_usec =
        static_cast<int64_t>((shift - static_cast<double>(shift_sec)) * 1e6 + (shift < 0 ? -0.5 : 0.5));
    const ACE_Time_Value& start = second.vehicle_timestamp.time_value();
    const auto sum = [](int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    };
    second.vehicle_timestamp.set(sum(static_cast<int64_t>(start.sec()), shift_sec),
                                 static_cast<int64_t>(start.usec()) + shift_usec);

    for (ORV_Vehicle* part : {&first, &second}) {
        part->calc_axle_distances();
        part->subclass = classes.classify(part->axle_distance);
        part->groups = classes.groups(part->axle_distance);
    }
    return parts;
}

bool ORV_Vehicle::operator==(const ORV_Vehicle& other) const
{
    return lane == other.lane && axles == other.axles;
}

bool ORV_Vehicle::operator<(const ORV_Vehicle& other) const
{
    if (vehicle_timestamp < other.vehicle_timestamp)
        return true;
    if (other.vehicle_timestamp < vehicle_timestamp)
        return false;
    return lane < other.lane;
}
