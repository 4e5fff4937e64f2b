#include "orv/orv_kvd.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include "orv/orv_event.h"
#include "orv/orv_fs.h"
#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"

namespace {

// Time stamps may hold any 64-bit seconds: millisecond counts are formed in 128 bits.
__extension__ typedef __int128 wide;

// Whole milliseconds since the epoch of a time stamp cut to whole milliseconds.
wide whole_ms(const Timestamp& t)
{
    const ACE_Time_Value& v = t.time_value();
    return static_cast<wide>(v.sec()) * 1000 + static_cast<wide>(v.usec()) / 1000;
}

wide floor_div(const wide& a, const wide& b)
{
    const wide q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The offset of a vehicle in its event as the records write it: the seconds within
// the minute and the milliseconds of timestamp - event_timestamp, both cut to whole
// milliseconds. A vehicle before its event counts back from the minute, as a time of
// day before midnight does (-0.5 s gives 59.500).
struct Offset {
    unsigned seconds;
    unsigned milliseconds;
};

Offset offset_of(const ORV_Vehicle& vehicle)
{
    const wide d = whole_ms(vehicle.vehicle_timestamp) - whole_ms(vehicle.event_timestamp);
    const wide seconds = floor_div(d, 1000);
    return {static_cast<unsigned>(seconds - floor_div(seconds, 60) * 60), static_cast<unsigned>(d - seconds * 1000)};
}

std::string g6(const float& value)
{
    return Convert::float2str_g(value, 6);
}

std::string u(const unsigned& value)
{
    return Convert::unsigned2str(value, 0);
}

std::string record_line(const ORV_Vehicle& v)
{
    const Offset offset = offset_of(v);
    std::string ids;
    for (const uint32_t id : v.ids) {
        if (!ids.empty())
            ids += ',';
        ids += u(id);
    }
    float spacing_sum = 0.0f;
    for (const float d : v.axle_distance)
        spacing_sum += d;

    std::string line = v.vehicle_timestamp.date_time_string("-", true);
    const auto column = [&line](const std::string& text) {
        line += '\t';
        line += text;
    };
    column(Convert::unsigned2str(offset.seconds, 2) + "." + Convert::unsigned2str(offset.milliseconds, 3));
    column(v.source);
    column(ids);
    column(Convert::hex2str(v.flags, 8));
    column(u(v.lane + 1));
    column(g6(std::fabs(v.v())));
    column(u(static_cast<unsigned>(v.axles.size())));
    column(u(v.subclass));
    column(v.groups);
    column(g6(v.gvw()));
    for (const ORV_Axle& a : v.axles)
        column(g6(a.cw));
    column(g6(spacing_sum));
    for (const float d : v.axle_distance)
        column(g6(d));
    column(g6(v.temp));
    column("1");
    column(g6(v.rcs()));
    return line;
}

std::string veh_line(const ORV_Vehicle& v)
{
    const Offset offset = offset_of(v);
    std::string line = "VEH";
    const auto column = [&line](const std::string& text) {
        line += '\t';
        line += text;
    };
    column(v.vehicle_timestamp.date_time_string("", true));
    column(u(offset.seconds) + "." + Convert::unsigned2str(offset.milliseconds, 3));
    column(u(v.lane + 1));
    column(Convert::float2str_f(v.gvw(), 1));
    column(u(v.subclass));
    column(Convert::float2str_f(std::fabs(v.v()), 1));
    column(Convert::hex2str(v.flags, 0));
    column(u(static_cast<unsigned>(v.axles.size())));
    for (const ORV_Axle& a : v.axles)
        column(Convert::float2str_f(a.cw, 1));
    for (const float d : v.axle_distance)
        column(Convert::float2str_f(d, 2));
    return line;
}

// The columns of one record line; a column past the end throws.
class Record_Columns {
public:
    explicit Record_Columns(const std::string& line) : fields_(line, "\t", 0, false) {}

    const std::string& text(const uint64_t& k) const
    {
        if (k >= fields_.size())
            ORV_THROW(std::out_of_range, "ORV_KVD::object_lines()");
        return fields_[static_cast<unsigned>(k)];
    }
    unsigned number(const uint64_t& k) const { return Convert::str2unsigned(text(k)); }
    float real(const uint64_t& k) const { return Convert::str2float(text(k)); }

private:
    ParseLine fields_;
};

ORV_Vehicle parse_record(const std::string& line)
{
    const Record_Columns c(line);
    ORV_Vehicle v;
    v.vehicle_timestamp = Timestamp(c.text(0), "-");

    const ParseLine offset(c.text(1), ".", 0, true);
    v.event_timestamp = v.vehicle_timestamp;
    if (offset.size() == 2) {
        const unsigned seconds = offset.getUnsigned(0);
        const unsigned milliseconds = offset.getUnsigned(1);
        v.event_timestamp -= Timestamp(seconds, static_cast<int64_t>(milliseconds) * 1000);
    }

    v.source = c.text(2);
    const std::string& ids = c.text(3);
    if (ids.empty() || ids == "sess")
        v.ids = {0};
    else
        v.ids = ParseLine(ids, ",", 0, true).getUnsignedSet(false);
    v.flags = Convert::hexstr2unsignedlong(c.text(4));
    v.lane = c.number(5) - 1;
    v.set_v(c.real(6), 0);
    const uint64_t n = c.number(7);
    v.subclass = c.number(8);
    v.groups = c.text(9);

    const float rcs = c.real(13 + 2 * n);
    for (uint64_t i = 0; i < n; ++i)
        v.axles.emplace_back(c.real(11 + i), rcs / static_cast<float>(n));
    for (uint64_t i = 0; i + 1 < n; ++i)
        v.axle_distance.push_back(c.real(12 + n + i));
    v.temp = c.real(11 + 2 * n);
    return v;
}

} // namespace

ORV_KVD::ORV_KVD() = default;
ORV_KVD::~ORV_KVD() = default;

void ORV_KVD::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, vehicles);
    ::marshal(cdr, file_name_);
}

void ORV_KVD::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    if (version < 22) {
        std::vector<std::string> lines;
        ::demarshal(cdr, lines, version);
        vehicles.clear();
        object_lines(lines);
    } else {
        ::demarshal(cdr, vehicles, version);
    }
    ::demarshal(cdr, file_name_);
}

std::string ORV_KVD::filename() const
{
    return file_name_.empty() ? ORV_Object::filename() : file_name_;
}

void ORV_KVD::set_filename(const std::string& name)
{
    file_name_ = Convert::strip_extension(name) + "." + class_name();
}

std::vector<std::string> ORV_KVD::object_lines() const
{
    std::vector<std::string> lines;
    lines.reserve(vehicles.size());
    for (const ORV_Vehicle& v : vehicles)
        lines.push_back(record_line(v));
    return lines;
}

void ORV_KVD::object_lines(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find_first_of("0123456789") == std::string::npos)
            continue;
        try {
            vehicles.push_back(parse_record(line));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            ORV_THROW(file_error, "line " + std::to_string(i + 1));
        }
    }
}

std::vector<std::string> ORV_KVD::veh_lines() const
{
    std::vector<std::string> lines;
    lines.reserve(vehicles.size());
    for (const ORV_Vehicle& v : vehicles)
        lines.push_back(veh_line(v));
    return lines;
}

ORV_Vehicle& ORV_KVD::add(const ORV_Vehicle& vehicle, const ORV_Event* event)
{
    vehicles.push_back(vehicle);
    ORV_Vehicle& stored = vehicles.back();
    if (event) {
        const ACE_Time_Value t = event->timestamp().time_value();
        stored.event_timestamp = Timestamp(t.sec(), (t.usec() / 1000) * 1000);
    }
    return stored;
}

void ORV_KVD::clear()
{
    vehicles.clear();
}
