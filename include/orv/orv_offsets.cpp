#include "orv/orv_offsets.h"

#include "orv/orv_marshal_demarshal.h"

ORV_Offsets::ORV_Offsets() = default;
ORV_Offsets::~ORV_Offsets() = default;

void ORV_Offsets::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, offsets);
}

void ORV_Offsets::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, offsets, version);
}

ORV_VPN_On::ORV_VPN_On() = default;
ORV_VPN_On::~ORV_VPN_On() = default;

void ORV_VPN_On::marshal(ACE_OutputCDR&) const {}

void ORV_VPN_On::demarshal(ACE_InputCDR&, const unsigned&) {}
