#include "orv/orv_zeb.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_il.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_vehicle.h"
#include "utils/throw.h"

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

ORV_Channel_Map::ORV_Channel_Map() = default;
ORV_Channel_Map::~ORV_Channel_Map() = default;

void ORV_Channel_Map::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, entries);
}

void ORV_Channel_Map::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, entries, version);
}

namespace zeb {

namespace {

const char* const vehicles_signature = "zeb::mxarray2orv_vehicles(const mxArray* const &)";

// A list of field names from the runtime's memory, freed when it goes.
class Field_Names {
public:
    explicit Field_Names(const std::vector<std::string>& names) : names_(names)
    {
        if (names.empty())
            return;
        list_ = static_cast<const char**>(mxCalloc(names.size(), sizeof(const char*)));
        if (list_ != nullptr)
            for (size_t i = 0; i < names.size(); ++i)
                list_[i] = names_[i].c_str();
    }
    ~Field_Names() { mxFree(static_cast<void*>(list_)); }
    Field_Names(const Field_Names&) = delete;
    Field_Names& operator=(const Field_Names&) = delete;

    // False when the runtime had no memory for the list.
    bool ok() const { return names_.empty() || list_ != nullptr; }
    // A 1 x n struct array with these fields (null when it cannot be made).
    Array make(const size_t& n) const
    {
        if (!ok())
            return nullptr;
        return Array(mxCreateStructMatrix(1, n, static_cast<int>(names_.size()), list_));
    }

private:
    const std::vector<std::string>& names_;
    const char** list_ = nullptr;
};

// A 1 x n row holding values from element `from` on; null when it cannot be made.
template <class T>
Array double_row(const std::vector<T>& values, const size_t& from, const size_t& n)
{
    Array row(mxCreateDoubleMatrix(1, n, mxREAL));
    if (row && !values.empty()) {
        double* pr = mxGetPr(row.get());
        for (size_t i = 0; i < values.size(); ++i)
            pr[from + i] = static_cast<double>(values[i]);
    }
    return row;
}

// Marks rows of an axle column: 1.0 where the row index, as a float, lies in a member.
void mark_axle_rows(double* column, const size_t& rows, const Intervals<float>& marks)
{
    for (size_t m = 0; m < marks.size(); ++m) {
        const Intrvl<float> member = marks[m];
        if (!(member.l() < member.r()) || member.r() <= 0.0f)
            continue;
        const float from = std::max(0.0f, std::ceil(member.l()));
        if (!(from < static_cast<float>(rows)))
            continue;
        // Start a little early and test every row exactly: the float of a large row
        // index is rounded.
        size_t i = static_cast<size_t>(from);
        i = i > 2 ? i - 2 : 0;
        for (; i < rows; ++i) {
            const auto x = static_cast<float>(i);
            if (!(x < member.r()))
                break;
            if (member.l() <= x)
                column[i] = 1.0;
        }
    }
}

// Seconds held in a double as a time stamp; false for a value that is not one.
bool timestamp_of(const double& d, Timestamp& t)
{
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return false;
    const auto seconds = static_cast<int64_t>(d);
    const auto usec = static_cast<int64_t>((d - static_cast<double>(seconds)) * 1000000.0 + 0.5);
    t = Timestamp(seconds, usec);
    return true;
}

void read_timestamp(const mxArray* array, const size_t& i, const char* field, Timestamp& t)
{
    double d = 0;
    if (!get_double_field(array, i, field, d) || !timestamp_of(d, t))
        ORV_THROW(std::invalid_argument, vehicles_signature);
}

template <class T, class Get>
T required(const mxArray* array, const size_t& i, const char* field, Get get)
{
    T value{};
    if (!get(array, i, field, value))
        ORV_THROW(std::invalid_argument, vehicles_signature);
    return value;
}

const mxArray* required_field(const mxArray* array, const size_t& i, const char* field)
{
    const mxArray* value = mxGetField(array, i, field);
    if (value == nullptr)
        ORV_THROW(std::invalid_argument, vehicles_signature);
    return value;
}

} // namespace

bool set_double_field(mxArray* array, const size_t& index, const char* field, const double& value)
{
    mxArray* number = mxCreateDoubleMatrix(1, 1, mxREAL);
    if (number == nullptr)
        return false;
    *mxGetPr(number) = value;
    mxSetField(array, index, field, number);
    return true;
}

bool get_double_field(const mxArray* array, const size_t& index, const char* field, double& value)
{
    const double* pr = mxGetPr(mxGetField(array, index, field));
    if (pr == nullptr)
        return false;
    value = *pr;
    return true;
}

bool get_float_field(const mxArray* array, const size_t& index, const char* field, float& value)
{
    double d = 0;
    if (!get_double_field(array, index, field, d))
        return false;
    value = static_cast<float>(d);
    return true;
}

bool get_unsigned_field(const mxArray* array, const size_t& index, const char* field, uint32_t& value)
{
    double d = 0;
    if (!get_double_field(array, index, field, d) || !(std::fabs(d) < 9.2e18))
        return false;
    value = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
    return true;
}

bool get_string_field(const mxArray* array, const size_t& index, const char* field, std::string& value)
{
    const mxArray* text = mxGetField(array, index, field);
    if (!mxIsChar(text))
        return false;
    const size_t size = 2 * mxGetN(text) + 1;
    auto* buffer = static_cast<char*>(mxMalloc(size));
    if (buffer == nullptr)
        return false;
    mxGetString(text, buffer, size);
    value = buffer;
    mxFree(buffer);
    return true;
}

mxArray* orv_acq_data2mxarray(const ORV_ACQ_Data& block, const unsigned& number_of_axles, const bool& with_time)
{
    const size_t rows = block.number_of_samples();
    const size_t n_analogue = block.number_of_analogue_channels();
    if (with_time && rows > 0 && block.sampling_rate() == 0)
        ORV_THROW(std::invalid_argument,
                  "mxArray* zeb::orv_acq_data2mxarray(const ORV_ACQ_Data&, const unsigned&, const bool&)");
    Array matrix(mxCreateDoubleMatrix(rows, (with_time ? 1 : 0) + n_analogue + number_of_axles, mxREAL));
    if (!matrix)
        return nullptr;
    if (rows == 0)
        return matrix.release();
    double* column = mxGetPr(matrix.get());

    if (with_time) {
        const float dt = 1.0f / static_cast<float>(block.sampling_rate());
        for (size_t i = 0; i < rows; ++i)
            column[i] = static_cast<double>(i) * static_cast<double>(dt);
        column += rows;
    }
    for (size_t c = 0; c < n_analogue; ++c, column += rows) {
        const ORV_ACQ_Analogue_Data& channel = block.a(c);
        if (channel.empty())
            continue;
        if (channel.number_of_samples() < rows)
            (void)channel[rows - 1]; // the channel's own range error
        const float offset = channel.has_offsets() ? channel.offset(0) : 0.0f;
        const std::vector<float> samples = channel.v(false);
        for (size_t i = 0; i < rows; ++i)
            column[i] = static_cast<double>(samples[i] - offset);
    }
    for (unsigned k = 1; k <= number_of_axles; ++k, column += rows) {
        const std::string label = "axle" + std::to_string(k);
        if (block.has_d(label, true))
            mark_axle_rows(column, rows, block.d(label, true).intervals().widen(1.0f));
    }
    return matrix.release();
}

mxArray* orv_vehicles2mxarray(const std::vector<ORV_Vehicle>& vehicles)
{
    static const char* const vehicle_fields[] = {"timestamp", "event_timestamp", "v",    "subclass",
                                                 "axle",      "groups",          "lane", "axle_distance",
                                                 "flags",     "rcs",             "temp"};
    static const char* const axle_fields[] = {"t0", "x", "v", "bw", "cw"};

    Array array(mxCreateStructMatrix(1, vehicles.size(), 11, const_cast<const char**>(vehicle_fields)));
    if (!array)
        return nullptr;
    mxArray* a = array.get();
    for (size_t i = 0; i < vehicles.size(); ++i) {
        const ORV_Vehicle& v = vehicles[i];
        if (!set_double_field(a, i, "timestamp", static_cast<double>(v.vehicle_timestamp.as_double())) ||
            !set_double_field(a, i, "event_timestamp", static_cast<double>(v.event_timestamp.as_double())) ||
            !set_double_field(a, i, "v", v.v()) || !set_double_field(a, i, "subclass", v.subclass))
            return nullptr;

        Array axles(mxCreateStructMatrix(1, v.axles.size(), 5, const_cast<const char**>(axle_fields)));
        if (!axles)
            return nullptr;
        for (size_t j = 0; j < v.axles.size(); ++j) {
            const ORV_Axle& axle = v.axles[j];
            if (!set_double_field(axles.get(), j, "t0", axle.t0) || !set_double_field(axles.get(), j, "x", axle.x) ||
                !set_double_field(axles.get(), j, "v", axle.v) || !set_double_field(axles.get(), j, "bw", axle.bw) ||
                !set_double_field(axles.get(), j, "cw", axle.cw))
                return nullptr;
        }
        mxSetField(a, i, "axle", axles.release());

        Array groups(mxCreateString(v.groups.c_str()));
        if (!groups)
            return nullptr;
        mxSetField(a, i, "groups", groups.release());
        if (!set_double_field(a, i, "lane", v.lane))
            return nullptr;
        Array distances = double_row(v.axle_distance, 1, v.axle_distance.size() + 1);
        if (!distances)
            return nullptr;
        mxSetField(a, i, "axle_distance", distances.release());
        if (!set_double_field(a, i, "flags", v.flags) || !set_double_field(a, i, "rcs", v.rcs()) ||
            !set_double_field(a, i, "temp", v.temp))
            return nullptr;
    }
    return array.release();
}

mxArray* orv_ils2mxarray(const std::vector<ORV_IL>& ils)
{
    static const char* const fields[] = {"xL", "dx", "v"};
    Array array(mxCreateStructMatrix(1, ils.size(), 3, const_cast<const char**>(fields)));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < ils.size(); ++i) {
        if (!set_double_field(array.get(), i, "xL", ils[i].xL()) ||
            !set_double_field(array.get(), i, "dx", ils[i].dx()))
            return nullptr;
        const std::vector<float> values = ils[i].values();
        Array row = double_row(values, 0, values.size());
        if (!row)
            return nullptr;
        mxSetField(array.get(), i, "v", row.release());
    }
    return array.release();
}

mxArray* orv_conf2mxarray(const ORV_Conf& conf)
{
    const std::vector<std::string> sections = conf.sections();
    Array top;
    {
        const Field_Names names(sections);
        top = names.make(1);
    }
    if (!top)
        return nullptr;
    static const std::vector<std::string> key_fields = {"unit", "value"};
    for (const std::string& section : sections) {
        const std::vector<std::string> keys = conf.keys(section);
        std::set<std::string> distinct;
        for (const std::string& key : keys)
            distinct.insert(ORV_Conf::key_name(key));
        const std::vector<std::string> key_names(distinct.begin(), distinct.end());
        Array section_struct;
        {
            const Field_Names names(key_names);
            section_struct = names.make(1);
        }
        if (!section_struct)
            return nullptr;
        for (const std::string& key : keys) {
            Array entry;
            {
                const Field_Names names(key_fields);
                entry = names.make(1);
            }
            if (!entry)
                return nullptr;
            Array unit(mxCreateString(ORV_Conf::key_unit(key).c_str()));
            if (!unit)
                return nullptr;
            mxSetField(entry.get(), 0, "unit", unit.release());
            if (!set_double_field(entry.get(), 0, "value", conf.getFloat(section, key)))
                return nullptr;
            // A later key of the same name replaces the earlier one, which the runtime frees.
            mxSetField(section_struct.get(), 0, ORV_Conf::key_name(key).c_str(), entry.release());
        }
        mxSetField(top.get(), 0, section.c_str(), section_struct.release());
    }
    return top.release();
}

std::vector<ORV_Vehicle> mxarray2orv_vehicles(const mxArray* const& array)
{
    // An array that is not a struct array has none of the fields: refused before its
    // column count is taken for a number of vehicles.
    if (array == nullptr || (!mxIsStruct(array) && mxGetN(array) > 0))
        ORV_THROW(std::invalid_argument, vehicles_signature);
    std::vector<ORV_Vehicle> vehicles(mxGetN(array));
    for (size_t i = 0; i < vehicles.size(); ++i) {
        ORV_Vehicle& v = vehicles[i];
        read_timestamp(array, i, "timestamp", v.vehicle_timestamp);
        read_timestamp(array, i, "event_timestamp", v.event_timestamp);
        v.set_v(required<float>(array, i, "v", get_float_field), 0);
        v.subclass = required<uint32_t>(array, i, "subclass", get_unsigned_field);

        const mxArray* axles = required_field(array, i, "axle");
        v.axles.assign(mxGetN(axles), ORV_Axle());
        for (size_t j = 0; j < v.axles.size(); ++j) {
            ORV_Axle& axle = v.axles[j];
            get_float_field(axles, j, "t0", axle.t0);
            get_float_field(axles, j, "x", axle.x);
            get_float_field(axles, j, "v", axle.v);
            get_float_field(axles, j, "bw", axle.bw);
            get_float_field(axles, j, "cw", axle.cw);
        }

        v.groups = required<std::string>(array, i, "groups", get_string_field);
        v.lane = required<uint32_t>(array, i, "lane", get_unsigned_field);

        const mxArray* distances = required_field(array, i, "axle_distance");
        const size_t n = mxGetN(distances);
        if (n == 0)
            ORV_THROW(std::length_error, vehicles_signature);
        const double* pr = mxGetPr(distances);
        if (pr == nullptr || mxGetNumberOfElements(distances) < n)
            ORV_THROW(std::invalid_argument, vehicles_signature);
        v.axle_distance.assign(n - 1, 0.0f);
        for (size_t k = 1; k < n; ++k)
            v.axle_distance[k - 1] = static_cast<float>(pr[k]);

        v.flags = required<uint32_t>(array, i, "flags", get_unsigned_field);
        v.set_rcs(required<float>(array, i, "rcs", get_float_field));
        v.temp = required<float>(array, i, "temp", get_float_field);
    }
    return vehicles;
}

} // namespace zeb
