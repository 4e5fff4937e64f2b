// One recorded event: a stretch of acquired signal in which vehicles crossed the
// bridge, with everything the processing modules attach to it. Packed events are the
// .event files.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_distribution.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_class.h"
#include "orv/orv_speed.h"
#include "orv/orv_vehicle.h"
#include "utils/timestamp.h"

class ORV_KVD;
class ORV_Packed_Object;

// One entry of an event's module trace: two texts and a time.
class ORV_Module_Trace_Item : public ORV_Object_Class<ORV_Module_Trace_Item> {
public:
    // Empty texts, the current time.
    ORV_Module_Trace_Item();
    ORV_Module_Trace_Item(const ORV_Module_Trace_Item&) = default;
    ORV_Module_Trace_Item& operator=(const ORV_Module_Trace_Item&) = default;
    ~ORV_Module_Trace_Item() override;

    static std::string static_class_name() { return "module_trace_item"; }
    // text_1, text_2, time.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::string text_1;
    std::string text_2;
    Timestamp time;
};

// Stream form of a trace entry: two string counts and the time.
template <>
struct orv_cdr::min_size<ORV_Module_Trace_Item> {
    static constexpr size_t value = 16;
};

class ORV_Event : public ORV_Object_Class<ORV_Event> {
public:
    // Every member empty or default; the block anchors sample 0 at the current time.
    ORV_Event();
    // A copy of the block; every other member empty.
    explicit ORV_Event(const ORV_ACQ_Data& acq_data);
    // The event stored in a packed object; a packed object of another class throws
    // as ORV_Object::unpack does.
    explicit ORV_Event(const ORV_Packed_Object& packed);
    ORV_Event(const ORV_Event&) = default;
    ORV_Event& operator=(const ORV_Event&) = default;
    // Moving takes the members over (the base part is copied).
    ORV_Event(ORV_Event&&) noexcept = default;
    ORV_Event& operator=(ORV_Event&&) noexcept = default;
    ~ORV_Event() override;

    static std::string static_class_name() { return "event"; }
    // The time of sample 0 of the block; the object's own time when the block has no
    // anchors.
    Timestamp timestamp() const override;
    // Stream form, in this order: module trace, block, detected vehicles, weighed
    // vehicles, configurations, speeds, diagnostic blocks, distributions, texts, ids.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Texts are read from version 5 on, ids from version 22 on; what a version lacks
    // keeps its value. A list or map count the stream cannot hold throws
    // std::underflow_error("Invalid ACE_Message_Block contents"); the members' own
    // readers fail as theirs do.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The block's file name with the extension "event".
    std::string filename() const override;

    // Rebuilds the first detector channel of each lane ("axle<lane><1>", lane from 1)
    // from the axles of the weighed vehicles, or of the detected ones: an interval
    // [t0, t0 + 0.01] per axle of that lane's vehicles.
    void set_axle_channels(const bool& weighed);
    // The export of the event: the block's channel text table (no digital columns,
    // no header, every sample) and the records of the weighed vehicles, or of the
    // detected ones when none is weighed, each marked as coming from "vento" with
    // the event's ids.
    void to_text(std::vector<std::string>& lines, ORV_KVD& records, const unsigned& n_axle,
                 const bool& include_empty, const bool& axles, const bool& raw) const;

    ORV_ACQ_Data acq_data;
    std::vector<ORV_Vehicle> vehicles;
    std::vector<ORV_Vehicle> weighed_vehicles;
    std::vector<ORV_Module_Trace_Item> module_trace;
    std::set<uint32_t> ids;
    std::map<std::string, ORV_Conf> confs;
    ORV_Speed speed;
    std::map<std::string, ORV_ACQ_Data> diagnostics;
    ORV_Distributions distributions;
    std::map<std::string, std::string> texts;
};
