// Satellite-positioning values carried through the object model: one coordinate, a
// position of two coordinates, and one record of receiver data. Nothing computes with
// them; they are built, copied, written and read.
#pragma once

#include <ace/CDR_Stream.h>

#include <string>

#include "orv/orv_object_class.h"
#include "utils/timestamp.h"

// One coordinate: whole degrees and the minutes with their fraction.
class ORV_GPS_Lat_Lon : public ORV_Object_Class<ORV_GPS_Lat_Lon> {
public:
    ORV_GPS_Lat_Lon();
    ORV_GPS_Lat_Lon(const ORV_GPS_Lat_Lon&) = default;
    ORV_GPS_Lat_Lon& operator=(const ORV_GPS_Lat_Lon&) = default;
    ~ORV_GPS_Lat_Lon() override;

    static std::string static_class_name() { return "gpslatlon"; }
    // A short, then (8-aligned, padded as the stream position requires) a double.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    short degrees = 0;
    double minutes = 0.0;
};

// A position: two coordinates in a fixed order.
class ORV_GPS_Location : public ORV_Object_Class<ORV_GPS_Location> {
public:
    ORV_GPS_Location();
    ORV_GPS_Location(const ORV_GPS_Location&) = default;
    ORV_GPS_Location& operator=(const ORV_GPS_Location&) = default;
    ~ORV_GPS_Location() override;

    static std::string static_class_name() { return "gpslocation"; }
    // The first coordinate's form, then the second's.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    ORV_GPS_Lat_Lon latitude;
    ORV_GPS_Lat_Lon longitude;
};

// One record of receiver data.
class ORV_GPS_Data : public ORV_Object_Class<ORV_GPS_Data> {
public:
    // Both time stamps the current time, everything else empty, false or 0.
    ORV_GPS_Data();
    ORV_GPS_Data(const ORV_GPS_Data&) = default;
    ORV_GPS_Data& operator=(const ORV_GPS_Data&) = default;
    ~ORV_GPS_Data() override;

    static std::string static_class_name() { return "gpsdata"; }
    // The fields in declaration order: string, time stamp, two flags, position,
    // float, flag, float, flag, time stamp, two floats, flag.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // `time` as YYYY-MM-DD-hh-mm-ss-mmm, without extension.
    std::string filename() const override;

    std::string text;
    Timestamp time;
    bool flag1 = false;
    bool flag2 = false;
    ORV_GPS_Location location;
    float value1 = 0.0f;
    bool flag3 = false;
    float value2 = 0.0f;
    bool flag4 = false;
    Timestamp time2;
    float value3 = 0.0f;
    float value4 = 0.0f;
    bool flag5 = false;
};
