#include "orv/orv_vehicle_photo.h"

#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "utils/throw.h"

ORV_Vehicle_Photo::ORV_Vehicle_Photo() : time(Timestamp::now()) {}

ORV_Vehicle_Photo::ORV_Vehicle_Photo(const Timestamp& t, const std::string& id, const std::string& type,
                                     const std::string& bytes)
    : time(t), image_id(id), image_type(type), image(bytes)
{
}

ORV_Vehicle_Photo::~ORV_Vehicle_Photo() = default;

void ORV_Vehicle_Photo::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, time);
    ::marshal(cdr, image_id);
    ::marshal(cdr, image_type);
    ::marshal(cdr, image);
}

void ORV_Vehicle_Photo::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, time);
    ::demarshal(cdr, image_id, version);
    ::demarshal(cdr, image_type, version);
    ::demarshal(cdr, image, version);
}

Timestamp ORV_Vehicle_Photo::timestamp() const
{
    return time;
}

std::string ORV_Vehicle_Photo::filename() const
{
    return time.date_time_string("-", true) + "." + class_name();
}

ORV_Vehicle_Photos::ORV_Vehicle_Photos() : time(Timestamp::now()) {}

ORV_Vehicle_Photos::ORV_Vehicle_Photos(const Timestamp& t, const float& speed) : time(t), v(speed) {}

ORV_Vehicle_Photos::~ORV_Vehicle_Photos() = default;

void ORV_Vehicle_Photos::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, time);
    ::marshal(cdr, v);
    ::marshal(cdr, current_);
    ::marshal(cdr, static_cast<uint32_t>(photos.size()));
    for (const ORV_Vehicle_Photo& photo : photos)
        photo.marshal(cdr);
}

void ORV_Vehicle_Photos::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, time);
    ::demarshal(cdr, v, version);
    ::demarshal(cdr, current_, version);
    ACE_CDR::ULong n = 0;
    orv_cdr::need(cdr, 4);
    if (!cdr.read_ulong(n))
        return;
    // A photograph takes at least 20 bytes: time stamp and three string counts.
    if (!orv_cdr::fits(cdr, n, 20)) {
        orv_cdr::fail(cdr);
        return;
    }
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        ORV_Vehicle_Photo photo;
        photo.demarshal(cdr, version);
        if (!cdr.good_bit())
            return;
        photos.push_back(std::move(photo));
    }
}

std::string ORV_Vehicle_Photos::filename() const
{
    return time.date_time_string("-", true) + "." + class_name();
}

void ORV_Vehicle_Photos::set_current(const unsigned& index)
{
    if (index >= photos.size())
        ORV_THROW(std::invalid_argument, "Out of bounds");
    current_ = index;
}
