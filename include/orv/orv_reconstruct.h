// Rules that rebuild a detected vehicle into candidate vehicles.
//
// An item applies to the vehicles whose axle distances all lie within its windows (as
// many windows as distances; an item without windows matches the single-axle
// vehicles). Each of its rules makes one candidate by steps (axle, distance):
//
//   axle > 0   a copy of that axle (1-based) is inserted after it (distance > 0) or
//              before it (distance <= 0) and moved by the distance;
//   axle <= 0  axle |axle| itself is moved by the distance;
//
// a move of d metres shifts the axle's time by rate * d / |v| samples. Steps work on
// the axle list as the earlier steps of the rule left it. A step on an axle the
// vehicle does not have (or on a vehicle standing still) makes the whole outcome
// invalid.
//
// Configuration: one section per item,
//
//   [item_1]
//   min_axle_distance__m=2.5,1.0
//   max_axle_distance__m=6.0,1.6
//   force=false
//   rule_1=2,1.3;-3,0.1
//
// items in the byte order of their section names, rules in the byte order of their keys.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_class.h"
#include "orv/orv_vehicle.h"

class ORV_Conf;
class ORV_Vehicle_Classes;

// Steps (1-based axle with the action in its sign, distance in metres), in order.
using Reconstruct_Rule = std::vector<std::pair<int32_t, float>>;

class ORV_Reconstruct_Item : public ORV_Object_Class<ORV_Reconstruct_Item> {
public:
    static std::string static_class_name() { return "reconstruct_item"; }

    // No windows, no rules, not forced.
    ORV_Reconstruct_Item();
    // Reads section "item_<number>" (see conf).
    ORV_Reconstruct_Item(const ORV_Conf& conf, const unsigned& number);
    ORV_Reconstruct_Item(const ORV_Reconstruct_Item&) = default;
    ORV_Reconstruct_Item& operator=(const ORV_Reconstruct_Item&) = default;
    ~ORV_Reconstruct_Item() override;

    // Minimum and maximum distances, the rules (count, then per rule its step count and
    // the (long, float) steps), the force octet.
    void marshal(ACE_OutputCDR& cdr) const override;
    // The force octet is read from format version 14 on. An unreadable count, or one the
    // stream cannot back, throws std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Replaces the item by section "item_<number>". Window lists of unequal length and a
    // forced item without exactly one rule throw std::invalid_argument
    // ("ORV_Reconstruct_Item::conf(const ORV_Conf&, const unsigned&)"); a missing "force"
    // key or a text that is no number throws the reader's exception. The item is
    // unchanged when anything throws.
    void conf(const ORV_Conf& conf, const unsigned& number);

    // The candidates of a matching vehicle, one per rule in rule order; empty for a
    // vehicle that does not match. forced becomes the force flag when the vehicle
    // matches; stop is set (and nothing returned) when a step names an axle the vehicle
    // does not have or the vehicle's speed is 0.
    std::vector<ORV_Vehicle> apply(const ORV_Vehicle& vehicle, const ORV_Vehicle_Classes& classes,
                                   const unsigned& sampling_rate, bool& forced, bool& stop) const;

    std::vector<float> min_axle_distance;
    std::vector<float> max_axle_distance;
    bool force = false;
    std::vector<Reconstruct_Rule> rules;
};

template <>
struct orv_cdr::min_size<ORV_Reconstruct_Item> {
    static constexpr size_t value = 12; // three counts
};

class ORV_Reconstruct : public ORV_Object_Class<ORV_Reconstruct> {
public:
    // The candidates, and the flags (forced, invalid).
    using Result = std::pair<std::vector<ORV_Vehicle>, std::pair<bool, bool>>;

    static std::string static_class_name() { return "reconstruct"; }

    ORV_Reconstruct();
    // The items the configuration defines (see conf).
    explicit ORV_Reconstruct(const ORV_Conf& conf);
    ORV_Reconstruct(const ORV_Reconstruct&) = default;
    ORV_Reconstruct& operator=(const ORV_Reconstruct&) = default;
    ~ORV_Reconstruct() override;

    // Item count, then each item.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Replaces the items by one per section "item_<digits>", in the byte order of the
    // section names. Throws as ORV_Reconstruct_Item::conf; the items are then unchanged.
    void conf(const ORV_Conf& conf);

    // Applies every item to the vehicle and gathers their candidates; with keep_unchanged
    // and no forced outcome the vehicle itself is added. forced reflects the last
    // matching item. Invalid (no candidates, flags (false, true)) when an item's step is
    // impossible, or when a forced outcome has more than two candidates.
    Result apply(const ORV_Vehicle& vehicle, const ORV_Vehicle_Classes& classes, const unsigned& sampling_rate,
                 const bool& keep_unchanged) const;

    std::vector<ORV_Reconstruct_Item> items;
};
