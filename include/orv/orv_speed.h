// Speeds measured in one event, lane by lane: one (signed) speed per lane and the
// individual measurements it was derived from.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "orv/orv_object_class.h"

class ORV_Speed : public ORV_Object_Class<ORV_Speed> {
public:
    // Lane (from 0) to (speed in m/s, measured speeds in ascending order).
    using Lane_Map = std::map<uint32_t, std::pair<float, std::multiset<float>>>;

    ORV_Speed();
    ORV_Speed(const ORV_Speed&) = default;
    ORV_Speed& operator=(const ORV_Speed&) = default;

    static std::string static_class_name() { return "speed"; }
    ~ORV_Speed() override;
    // Lane count, then per lane in ascending order: lane, speed, measurement count and
    // the measurements.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Replaces the lanes by those of the stream; a lane that appears twice keeps the
    // later entry. Throws nothing: a stream that runs short, or holds a count it
    // cannot back, is left failed and the lanes read so far stay.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // The lane's stored speed; a missing lane is first added with speed 0 and no
    // measurements.
    float& speed(const unsigned& lane);
    // The lane's measurements; a missing lane is first added likewise.
    std::multiset<float>& speeds(const unsigned& lane);
    // |stored speed| of a lane that has measurements, otherwise 0. Adds nothing.
    float speed(const unsigned& lane) const;
    // The lane is present and has measurements.
    bool has_speeds(const unsigned& lane) const;

    const Lane_Map& lanes() const { return lanes_; }

private:
    Lane_Map lanes_;
};
