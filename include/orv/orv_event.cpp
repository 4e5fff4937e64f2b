#include "orv/orv_event.h"

#include "orv/orv_kvd.h"
#include "orv/orv_packed_object.h"
#include "utils/convert.h"
#include "utils/intervals.h"

namespace {

// Count, then the vehicles, appended to an emptied list while the stream holds them.
void read_vehicles(ACE_InputCDR& cdr, std::vector<ORV_Vehicle>& list, const unsigned& version)
{
    list.clear();
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, orv_cdr::min_size<ORV_Vehicle>::value);
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        ORV_Vehicle vehicle;
        vehicle.demarshal(cdr, version);
        if (cdr.good_bit())
            list.push_back(std::move(vehicle));
    }
}

// Count, then (name, object) entries into an emptied map; a repeated name keeps the
// later entry. Entries are assigned, not copied in: a copied configuration forgets
// whether its file could be read, an assigned one keeps it.
template <class T>
void read_named(ACE_InputCDR& cdr, std::map<std::string, T>& map, const unsigned& version)
{
    // A name's byte count and at least one word of the object.
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 8);
    map.clear();
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        std::string name;
        ::demarshal(cdr, name);
        T object;
        object.demarshal(cdr, version);
        if (cdr.good_bit())
            map[name] = object;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// ORV_Module_Trace_Item

ORV_Module_Trace_Item::ORV_Module_Trace_Item() : time(Timestamp::now()) {}
ORV_Module_Trace_Item::~ORV_Module_Trace_Item() = default;

void ORV_Module_Trace_Item::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, text_1);
    ::marshal(cdr, text_2);
    ::marshal(cdr, time);
}

void ORV_Module_Trace_Item::demarshal(ACE_InputCDR& cdr, const unsigned& /*version*/)
{
    ::demarshal(cdr, text_1);
    ::demarshal(cdr, text_2);
    ::demarshal(cdr, time);
}

// ---------------------------------------------------------------------------------------
// ORV_Event

ORV_Event::ORV_Event() = default;

ORV_Event::ORV_Event(const ORV_ACQ_Data& acq) : acq_data(acq) {}

ORV_Event::ORV_Event(const ORV_Packed_Object& packed)
{
    unpack_new(packed);
}

ORV_Event::~ORV_Event() = default;

Timestamp ORV_Event::timestamp() const
{
    if (acq_data.timestamps().empty())
        return ORV_Object::timestamp();
    return acq_data.timestamp(0, false);
}

std::string ORV_Event::filename() const
{
    return Convert::strip_extension(acq_data.filename()) + "." + class_name();
}

void ORV_Event::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, module_trace);
    acq_data.marshal(cdr);
    ::marshal(cdr, vehicles);
    ::marshal(cdr, weighed_vehicles);
    ::marshal(cdr, confs);
    speed.marshal(cdr);
    ::marshal(cdr, diagnostics);
    distributions.marshal(cdr);
    ::marshal(cdr, texts);
    ::marshal(cdr, ids);
}

void ORV_Event::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, module_trace, version);
    acq_data.demarshal(cdr, version);
    read_vehicles(cdr, vehicles, version);
    read_vehicles(cdr, weighed_vehicles, version);
    read_named(cdr, confs, version);
    speed.demarshal(cdr, version);
    read_named(cdr, diagnostics, version);
    distributions.demarshal(cdr, version);
    if (version >= 5) {
        // Two byte counts per entry.
        const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 8);
        texts.clear();
        for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
            std::string name;
            std::string text;
            ::demarshal(cdr, name);
            ::demarshal(cdr, text);
            if (cdr.good_bit())
                texts.insert_or_assign(std::move(name), std::move(text));
        }
    }
    if (version >= 22)
        ::demarshal(cdr, ids, version);
}

void ORV_Event::set_axle_channels(const bool& weighed)
{
    const std::vector<ORV_Vehicle>& list = weighed ? weighed_vehicles : vehicles;
    for (uint32_t i = 0; i < acq_data.number_of_digital_channels(); ++i) {
        ORV_ACQ_Digital_Data& channel = acq_data.d(i);
        const std::string& label = channel.name();
        // A match of "axle\d\d" leaves at least six characters in the label.
        if (!Convert::regex_match(label, "axle\\d\\d") || label[5] != '1')
            continue;
        const uint32_t lane = static_cast<uint32_t>(label[4] - '1');
        channel.clear();
        for (const ORV_Vehicle& vehicle : list) {
            if (vehicle.lane != lane)
                continue;
            for (const ORV_Axle& axle : vehicle.axles)
                channel.intervals().add(
                    Intrvl<float>(axle.t0, static_cast<float>(static_cast<double>(axle.t0) + 0.01)));
        }
    }
}

void ORV_Event::to_text(std::vector<std::string>& lines, ORV_KVD& records, const unsigned& n_axle,
                        const bool& include_empty, const bool& axles, const bool& raw) const
{
    lines = acq_data.text_table(n_axle, include_empty, axles, raw, false, false, 1);
    records.clear();
    const std::vector<ORV_Vehicle>& list = weighed_vehicles.empty() ? vehicles : weighed_vehicles;
    for (const ORV_Vehicle& vehicle : list) {
        ORV_Vehicle& stored = records.add(vehicle, this);
        stored.source = "vento";
        stored.ids = ids;
    }
}
