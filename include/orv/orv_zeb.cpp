#include "orv/orv_zeb.h"

#include "orv/orv_marshal_demarshal.h"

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
