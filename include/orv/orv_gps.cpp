#include "orv/orv_gps.h"

#include "orv/orv_marshal_demarshal.h"

ORV_GPS_Lat_Lon::ORV_GPS_Lat_Lon() = default;
ORV_GPS_Lat_Lon::~ORV_GPS_Lat_Lon() = default;

void ORV_GPS_Lat_Lon::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, degrees);
    ::marshal(cdr, minutes);
}

void ORV_GPS_Lat_Lon::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, degrees, version);
    ::demarshal(cdr, minutes, version);
}

ORV_GPS_Location::ORV_GPS_Location() = default;
ORV_GPS_Location::~ORV_GPS_Location() = default;

void ORV_GPS_Location::marshal(ACE_OutputCDR& cdr) const
{
    latitude.marshal(cdr);
    longitude.marshal(cdr);
}

void ORV_GPS_Location::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    latitude.demarshal(cdr, version);
    longitude.demarshal(cdr, version);
}

ORV_GPS_Data::ORV_GPS_Data() : time(Timestamp::now()), time2(time) {}
ORV_GPS_Data::~ORV_GPS_Data() = default;

void ORV_GPS_Data::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, text);
    ::marshal(cdr, time);
    ::marshal(cdr, flag1);
    ::marshal(cdr, flag2);
    location.marshal(cdr);
    ::marshal(cdr, value1);
    ::marshal(cdr, flag3);
    ::marshal(cdr, value2);
    ::marshal(cdr, flag4);
    ::marshal(cdr, time2);
    ::marshal(cdr, value3);
    ::marshal(cdr, value4);
    ::marshal(cdr, flag5);
}

void ORV_GPS_Data::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, text, version);
    ::demarshal(cdr, time);
    ::demarshal(cdr, flag1, version);
    ::demarshal(cdr, flag2, version);
    location.demarshal(cdr, version);
    ::demarshal(cdr, value1, version);
    ::demarshal(cdr, flag3, version);
    ::demarshal(cdr, value2, version);
    ::demarshal(cdr, flag4, version);
    ::demarshal(cdr, time2);
    ::demarshal(cdr, value3, version);
    ::demarshal(cdr, value4, version);
    ::demarshal(cdr, flag5, version);
}

std::string ORV_GPS_Data::filename() const
{
    return time.date_time_string("-", true);
}
