// Photographs of a vehicle (or of an event) fetched from network cameras.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orv/orv_object_class.h"
#include "utils/timestamp.h"

// One photograph: when it was taken, its number at the camera, its file type and
// its bytes (which may hold zero bytes).
class ORV_Vehicle_Photo : public ORV_Object_Class<ORV_Vehicle_Photo> {
public:
    // Taken now, no texts.
    ORV_Vehicle_Photo();
    ORV_Vehicle_Photo(const Timestamp& time, const std::string& image_id, const std::string& image_type,
                      const std::string& image);
    ORV_Vehicle_Photo(const ORV_Vehicle_Photo&) = default;
    ORV_Vehicle_Photo& operator=(const ORV_Vehicle_Photo&) = default;
    ~ORV_Vehicle_Photo() override;

    static std::string static_class_name() { return "vehiclephoto"; }
    // time, image_id, image_type, image.
    void marshal(ACE_OutputCDR& cdr) const override;
    // An image longer than the bytes left fails the stream and leaves it unread.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The time the photograph was taken, not the object's time stamp.
    Timestamp timestamp() const override;
    // `time` as YYYY-MM-DD-hh-mm-ss-mmm, ".vehiclephoto"; the path plays no part.
    std::string filename() const override;

    Timestamp time;
    std::string image_id;
    std::string image_type;
    std::string image;
};

// The photographs of one vehicle, with its time and speed and the one selected.
class ORV_Vehicle_Photos : public ORV_Object_Class<ORV_Vehicle_Photos> {
public:
    // Time now, no photographs, speed 0, photograph 0 selected.
    ORV_Vehicle_Photos();
    ORV_Vehicle_Photos(const Timestamp& time, const float& v);
    ORV_Vehicle_Photos(const ORV_Vehicle_Photos&) = default;
    ORV_Vehicle_Photos& operator=(const ORV_Vehicle_Photos&) = default;
    ~ORV_Vehicle_Photos() override;

    static std::string static_class_name() { return "vehiclephotos"; }
    // time, v, current, photograph count, each photograph's form.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Appends the photographs read to those held. A count the stream cannot hold
    // fails the stream and reads no photograph.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // `time` as YYYY-MM-DD-hh-mm-ss-mmm, ".vehiclephotos".
    std::string filename() const override;

    size_t size() const { return photos.size(); }
    // Selects a photograph; an index not below size() throws
    // std::invalid_argument("Out of bounds") and changes nothing.
    void set_current(const unsigned& index);
    uint32_t current() const { return current_; }

    Timestamp time;
    std::vector<ORV_Vehicle_Photo> photos;
    float v = 0.0f; // m/s

private:
    uint32_t current_ = 0;
};
