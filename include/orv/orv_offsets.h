// Two small objects: a table of offsets by number, and the field-less marker whose
// class name is its whole message.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <string>

#include "orv/orv_object_class.h"

class ORV_Offsets : public ORV_Object_Class<ORV_Offsets> {
public:
    ORV_Offsets();
    ORV_Offsets(const ORV_Offsets&) = default;
    ORV_Offsets& operator=(const ORV_Offsets&) = default;
    ~ORV_Offsets() override;

    static std::string static_class_name() { return "offsets"; }
    // Entry count, then (key, value) in ascending key order.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Replaces the entries; a count the stream cannot hold fails it and leaves the
    // table empty.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::map<uint32_t, float> offsets;
};

class ORV_VPN_On : public ORV_Object_Class<ORV_VPN_On> {
public:
    ORV_VPN_On();
    ORV_VPN_On(const ORV_VPN_On&) = default;
    ORV_VPN_On& operator=(const ORV_VPN_On&) = default;
    ~ORV_VPN_On() override;

    static std::string static_class_name() { return "vpn_on"; }
    // Nothing: the object is its class name and base part.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
};
