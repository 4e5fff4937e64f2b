// Per-vehicle records: a list of vehicles kept as text, one tab-separated record line
// per vehicle (the .kvd files).
//
// Record line of a vehicle with N axles and N - 1 spacings (2N + 14 columns):
//
//   0        time stamp, YYYY-MM-DD-hh-mm-ss-mmm
//   1        offset in its event: ss.mmm, the seconds within the minute
//   2        source
//   3        ids, ascending, joined by ","
//   4        flags, lower-case hexadecimal of at least 8 digits
//   5        lane + 1
//   6        |speed| (m/s)
//   7        N
//   8        subclass
//   9        axle groups
//   10       gross weight
//   11..     N axle weights, the sum of the spacings, the N - 1 spacings,
//            temperature, "1", rcs of the vehicle
//
// Numbers are written as printf's %.6g. Reading fills a vehicle from the columns
// and takes no gross weight, no sum of spacings and no constant back.
#pragma once

#include <ace/CDR_Stream.h>

#include <string>
#include <vector>

#include "orv/orv_object_class.h"
#include "orv/orv_vehicle.h"

class ORV_Event;

class ORV_KVD : public ORV_Object_Class<ORV_KVD> {
public:
    ORV_KVD();
    ORV_KVD(const ORV_KVD&) = default;
    ORV_KVD& operator=(const ORV_KVD&) = default;
    ~ORV_KVD() override;

    static std::string static_class_name() { return "kvd"; }
    // The vehicle list, then the file name.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Streams older than version 22 hold the vehicles as record lines (the list is
    // emptied and the lines parsed). An unreadable list count, or one the stream
    // cannot hold, throws std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The set file name, else the object's rule.
    std::string filename() const override;
    // The name without its extension, ".kvd"; a directory part stays.
    void set_filename(const std::string& name) override;
    // One record line per vehicle.
    std::vector<std::string> object_lines() const override;
    // Appends the vehicles of the record lines; the vehicles already held stay. Lines
    // without any digit are skipped. A line that cannot be read throws file_error
    // "line <n>" (n counted from 1 over all lines given); the lines before it stay
    // appended.
    void object_lines(const std::vector<std::string>& lines) override;
    // One "VEH" line per vehicle: VEH, time stamp without separators, offset,
    // lane + 1, gross weight, subclass, |speed|, flags, N, axle weights, spacings.
    virtual std::vector<std::string> veh_lines() const;

    // Appends a copy of the vehicle and returns it. With an event, the copy's
    // event_timestamp becomes the event's time stamp cut to whole milliseconds.
    ORV_Vehicle& add(const ORV_Vehicle& vehicle, const ORV_Event* event = nullptr);
    // Removes every vehicle; the file name stays.
    void clear();

    std::vector<ORV_Vehicle> vehicles;

private:
    std::string file_name_;
};
