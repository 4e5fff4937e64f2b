#include "workers/orv_camera_core.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_photo.h"
#include "workers/orv_camera_mx.h"

#include <ace/Log_Msg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const char* const entry_signature = "ORV_Camera_Core::process_oru()";
const char* const load_signature = "Orvel_Camera_Worker::load_conf()";
const char* const event_signature = "Orvel_Camera_Worker::process_event()";
const char* const vehicles_signature = "Orvel_Camera_Worker::process_event_vehicles()";

const char* const global_section = "global";
constexpr uint32_t camera_count = 4;
constexpr uint32_t lane_count = 4;

// Event mode: least image size; vehicle mode: least size of an image with its header.
constexpr size_t least_event_image = 2;
constexpr size_t least_vehicle_image = 134;

// A photo time must be this many whole seconds old before the camera is asked.
constexpr int64_t photo_age_s = 3;

// Longest offset of a photo time from the vehicle's time, in seconds: beyond it the
// speed gives no usable time.
constexpr double longest_focus_term_s = 1e9;

int64_t micros(const Timestamp& t)
{
    return static_cast<int64_t>(t.time_value().sec()) * 1000000 + t.time_value().usec();
}

Timestamp from_micros(const int64_t& us)
{
    return Timestamp(us / 1000000, us % 1000000);
}

// Seconds as whole microseconds, rounded to the nearest.
int64_t seconds_as_micros(const double& seconds)
{
    return std::llround(seconds * 1e6);
}

std::string time_text(const Timestamp& t)
{
    return t.time_string("-", true);
}

template <class Key, class Value>
Value value_or(const std::map<Key, Value>& table, const Key& key, const Value& def)
{
    const auto it = table.find(key);
    return it == table.end() ? def : it->second;
}

// The image path of a camera event: the number's six digits in two folders of three.
std::string event_image_path(const int64_t& id)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(id));
    const std::string d(digits);
    return "/record/events/" + d.substr(0, 3) + "/" + d.substr(3, 3) + "/E00000.jpg";
}

std::string lane_key(const uint32_t& lane, const char* suffix)
{
    return "lane" + std::to_string(lane) + suffix;
}

} // namespace

ORV_Camera_Core::ORV_Camera_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name), clock(&Timestamp::now),
      sleeper([](const ACE_Time_Value& t) {
          std::this_thread::sleep_for(std::chrono::seconds(t.sec()) + std::chrono::microseconds(t.usec()));
      })
{
}

ORV_Camera_Core::~ORV_Camera_Core() = default;

void ORV_Camera_Core::set_clock(Clock c)
{
    clock = std::move(c);
}

void ORV_Camera_Core::set_sleeper(Sleeper s)
{
    sleeper = std::move(s);
}

template <class... Args>
void ORV_Camera_Core::ace_log(ACE_Log_Priority priority, const char* signature, const char* format, Args... args)
{
    ACE_Log_Msg::instance()->log(priority, format, log_prefix(signature), args...);
}

std::string ORV_Camera_Core::without_credentials(std::string text) const
{
    for (const auto& [camera, address] : tables.ip_addresses) {
        const size_t at = address.rfind('@');
        if (at == std::string::npos || at == 0)
            continue;
        const std::string user_info = address.substr(0, at);
        const size_t colon = user_info.find(':');
        std::vector<std::string> secrets{user_info};
        if (colon != std::string::npos && colon + 1 < user_info.size())
            secrets.push_back(user_info.substr(colon + 1));
        for (const std::string& secret : secrets)
            text = Camera_MX::withoutSecret(text, secret);
    }
    return text;
}

bool ORV_Camera_Core::fetch_image(const Camera_MX_Event& event, const char* signature, const size_t& least_size,
                                  std::string& image)
{
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    try {
        event.saveImage(&stream);
    } catch (const std::runtime_error& e) {
        ace_log(LM_WARNING, signature, "%s; Camera_MX_Event.saveImage threw an exception %s",
                without_credentials(e.what()).c_str());
        return false;
    }
    image = stream.str();
    // At least least_size bytes, beginning with the JPEG start marker.
    if (image.size() < least_size || image.size() < 2 || static_cast<unsigned char>(image[0]) != 0xFF ||
        static_cast<unsigned char>(image[1]) != 0xD8) {
        ace_log(LM_WARNING, signature, "%s; Invalid JPEG header. Size = %d bytes", static_cast<int>(image.size()));
        return false;
    }
    return true;
}

ORV_Core_Base::Entry ORV_Camera_Core::entry()
{
    return {.class_name = "ORV_Camera_Core",
            .passes = {{own_conf_kind([this](const ORV_Conf& c) {
                load_conf(&c);
                conf_loaded = true;
            })}},
            .requirements = {{.held = [this] { return conf_loaded; },
                              .refusal =
                                  [this] {
                                      return "Conf not loaded, v.size()=" +
                                             std::to_string((*oru())[oru_tag::conf].size());
                                  }},
                             {[this] { return !tables.ip_addresses.empty(); }, "No cameras defined", false}},
            .scan_failure = "Problems loading conf"};
}

int ORV_Camera_Core::work(ORV_Object*)
{
    const ORV_Event* const event = event_data();
    if (!event)
        return 0;
    try {
        if (!event->vehicles.empty())
            process_event_vehicles();
        else
            process_event();
    } catch (const std::runtime_error& e) {
        log(orv_log::warning, entry_signature, without_credentials(e.what()), true);
    } catch (...) {
        log(orv_log::warning, entry_signature, "Problems processing event", true);
    }
    return 0;
}

void ORV_Camera_Core::load_conf(const ORV_Conf* conf)
{
    Tables t;
    t.max_wait_time__s = conf->getUnsigned(global_section, "max_wait_time__s", 10u);
    for (uint32_t c = 1; c <= camera_count; ++c) {
        const std::string s = "camera" + std::to_string(c);
        if (!conf->getBool(s, "enabled", false))
            continue;
        t.ip_addresses[c] = conf->getString(s, "ip_address");
        t.story_size[c] = conf->getUnsigned(s, "story_size", 0u);
        t.requested_eventlist_size[c] = conf->getUnsigned(s, "requested_eventlist_size", 10u);
        t.max_time_difference__ms[c] = conf->getUnsigned(s, "max_time_difference__ms", 3000u);
        if (conf->exists(s, "shooting_lanes")) {
            for (const unsigned lane : conf->getUnsignedVector(s, "shooting_lanes", ", ")) {
                if (lane < 1 || lane > lane_count) {
                    ace_log(LM_ERROR, load_signature, "%s; Camera %d: Invalid lane number (%d). Skipped.",
                            static_cast<int>(c), static_cast<int>(lane));
                    continue;
                }
                t.lane_cameras[lane].insert(c);
                const Lane_Camera key{lane, c};
                t.cam_focus_to_ad__m[key] = conf->getInt(s, lane_key(lane, "_cam_focus_to_ad__m"), 0);
                t.fixed_offset__ms[key] = conf->getInt(s, lane_key(lane, "_fixed_offset__ms"), 0);
                t.vehicle_class_above[key] = conf->getInt(s, lane_key(lane, "_vehicle_class_above"), 0);
            }
        }
        t.time_between_event_photos__s[c] = conf->getFloat(s, "time_between_event_photos__s", 0.5f);
        t.event_prepend__s[c] = conf->getFloat(s, "event_prepend__s", 0.0f);
        t.event_append__s[c] = conf->getFloat(s, "event_append__s", 0.0f);
    }
    tables = std::move(t);
}

void ORV_Camera_Core::process_event()
{
    const ORV_Event* const event = event_data();
    if (!event)
        return;
    const ORV_ACQ_Data& block = event->acq_data;
    const std::string event_time = time_text(event->timestamp());
    if (block.timestamps().empty()) {
        ace_log(LM_WARNING, event_signature, "%s; Event %s has empty acqdata", event_time.c_str());
        return;
    }
    auto photos = std::make_unique<ORV_Vehicle_Photos>(event->timestamp(), 0.0f);
    const uint32_t last_sample = block.number_of_samples() == 0 ? 0 : block.number_of_samples() - 1;
    for (const auto& [camera, address] : tables.ip_addresses) {
        Camera_MX client(address, 0);
        try {
            client.getType();
        } catch (const std::runtime_error& e) {
            ace_log(LM_ERROR, event_signature, "%s; Camera_MX::getType() threw an exception: %s",
                    without_credentials(e.what()).c_str());
            continue;
        }
        const auto event_list = [&](const Timestamp& time, std::vector<Camera_MX_Event>& list) {
            try {
                list = client.getEventList(time, 2);
            } catch (const std::runtime_error& e) {
                ace_log(LM_ERROR, event_signature, "%s; Camera_MX::getEventList() threw an exception: %s",
                        without_credentials(e.what()).c_str());
            }
            if (list.empty())
                ace_log(LM_ERROR, event_signature, "%s; Empty eventlist, camera%d, timestamp %s",
                        static_cast<int>(camera), event_time.c_str());
            return !list.empty();
        };

        int64_t start = micros(block.timestamp(0, false));
        const float prepend = value_or(tables.event_prepend__s, camera, 0.0f);
        if (static_cast<double>(prepend) > 0.1)
            start -= seconds_as_micros(prepend);
        std::vector<Camera_MX_Event> list;
        if (!event_list(from_micros(start), list))
            continue;
        const Camera_MX_Event first = list.front();

        int64_t end = micros(block.timestamp(last_sample, false));
        const float append = value_or(tables.event_append__s, camera, 0.0f);
        if (static_cast<double>(append) > 0.1)
            end += seconds_as_micros(append);
        // A failed request keeps the first list: the span then ends at the first event.
        if (!event_list(from_micros(end), list))
            continue;
        const Camera_MX_Event last = list.front();

        if (first.getEventId() > last.getEventId()) {
            ace_log(LM_ERROR, event_signature, "%s; SCE_ID > ECE_ID");
            continue;
        }
        const int64_t first_id = first.getEventId();
        const int64_t ids = last.getEventId() - first_id;
        const int64_t first_time = micros(first.getTimestamp());
        const int64_t interval =
            ids == 0 ? 0
                     : std::llround(static_cast<double>(micros(last.getTimestamp()) - first_time) /
                                    static_cast<double>(ids));
        const int64_t spacing = seconds_as_micros(value_or(tables.time_between_event_photos__s, camera, 0.5f));
        int64_t previous = 0;
        for (int64_t id = first_id; id <= first_id + ids; ++id) {
            const int64_t t = first_time + interval * (id - first_id);
            if (t < previous + spacing)
                continue;
            previous = t;
            const Camera_MX_Event target(first.getIpAddress(), first.getCamType(), static_cast<int>(id),
                                         event_image_path(id), from_micros(t));
            std::string image;
            if (!fetch_image(target, event_signature, least_event_image, image))
                continue;
            photos->photos.emplace_back(from_micros(t), std::to_string(camera), "jpg", image);
        }
    }
    if (photos->size() > 0)
        oru()->put(oru_tag::save, std::move(photos));
    oru()->clear(oru_tag::data);
}

void ORV_Camera_Core::process_event_vehicles()
{
    const ORV_Event* const event = event_data();
    if (!event)
        return;
    // Vehicles at the same millisecond in the same lane are one vehicle.
    const std::set<ORV_Vehicle> vehicles(event->vehicles.begin(), event->vehicles.end());
    for (const ORV_Vehicle& vehicle : vehicles) {
        auto photos = std::make_unique<ORV_Vehicle_Photos>(vehicle.vehicle_timestamp, vehicle.v());
        const uint32_t lane = vehicle.lane + 1;
        const auto cameras = tables.lane_cameras.find(lane);
        if (cameras != tables.lane_cameras.end())
            for (const uint32_t camera : cameras->second)
                photograph_vehicle(vehicle, lane, camera, *photos);
        if (photos->size() > 0)
            oru()->put(oru_tag::save, std::move(photos));
    }
    oru()->clear(oru_tag::data);
}

bool ORV_Camera_Core::wait_for(const Timestamp& t)
{
    const int64_t whole_seconds = (micros(clock()) - micros(t)) / 1000000;
    const int64_t x = whole_seconds - photo_age_s;
    if (x >= 0)
        return true;
    if (x <= -static_cast<int64_t>(tables.max_wait_time__s)) {
        ace_log(LM_WARNING, vehicles_signature, "%s; Requested photo time is too far in the future (%d). Skipped.",
                static_cast<int>(x));
        return false;
    }
    ace_log(LM_INFO, vehicles_signature, "%s; Requested photo time is in the future. Waiting ...");
    for (int64_t i = 0; i < -x; ++i)
        sleeper(ACE_Time_Value(1));
    return true;
}

void ORV_Camera_Core::photograph_vehicle(const ORV_Vehicle& vehicle, const uint32_t& lane, const uint32_t& camera,
                                         ORV_Vehicle_Photos& photos)
{
    const Lane_Camera key{lane, camera};
    if (vehicle.subclass < static_cast<uint32_t>(value_or(tables.vehicle_class_above, key, 0))) {
        ace_log(LM_DEBUG, vehicles_signature, "%s; Skipping vehicle, subclass=%d", static_cast<int>(vehicle.subclass));
        return;
    }

    // The time the vehicle is in the camera's focus. Without a distance to the focus
    // the speed plays no part; with one, a speed of 0 gives no time at all.
    const int32_t focus = value_or(tables.cam_focus_to_ad__m, key, 0);
    double focus_term = 0;
    if (focus != 0) {
        focus_term = static_cast<double>(static_cast<float>(focus) / vehicle.v());
        if (!std::isfinite(focus_term) || std::fabs(focus_term) > longest_focus_term_s) {
            ace_log(LM_WARNING, vehicles_signature, "%s; Camera %d: no photo time for vehicle speed %.3f m/s. Skipped.",
                    static_cast<int>(camera), static_cast<double>(vehicle.v()));
            return;
        }
    }
    const int64_t photo_time = micros(vehicle.vehicle_timestamp) +
                               seconds_as_micros(value_or(tables.fixed_offset__ms, key, 0) * 0.001) +
                               seconds_as_micros(focus_term);
    const Timestamp t = from_micros(photo_time);
    if (!wait_for(t))
        return;

    Camera_MX client(tables.ip_addresses.at(camera), 0);
    try {
        client.getType();
    } catch (const std::runtime_error& e) {
        ace_log(LM_ERROR, vehicles_signature, "%s; Camera_MX::getType() threw an exception: %s",
                without_credentials(e.what()).c_str());
        return;
    }
    const uint32_t requested = value_or(tables.requested_eventlist_size, camera, 10u);
    std::vector<Camera_MX_Event> list;
    try {
        list = client.getEventList(t, requested);
    } catch (const std::runtime_error& e) {
        ace_log(LM_ERROR, vehicles_signature, "%s; Camera_MX::getEventList() threw an exception: %s",
                without_credentials(e.what()).c_str());
    }
    if (list.empty()) {
        ace_log(LM_ERROR, vehicles_signature, "%s; Empty eventlist, camera%d, timestamp %s", static_cast<int>(camera),
                time_text(t).c_str());
        return;
    }
    if (list.size() != requested)
        ace_log(LM_WARNING, vehicles_signature, "%s; Camera %d, got only %d/%d events", static_cast<int>(camera),
                static_cast<int>(list.size()), static_cast<int>(requested));

    // The exact times of the listed events; an event whose time cannot be had keeps
    // its listed one.
    std::vector<Timestamp> times;
    times.reserve(list.size());
    for (const Camera_MX_Event& listed : list) {
        Camera_MX refiner(listed.getIpAddress(), listed.getCamType());
        try {
            times.push_back(refiner.getAccurateTime(listed));
        } catch (const std::runtime_error& e) {
            ace_log(LM_ERROR, vehicles_signature,
                    "%s; Could not get accurate time for event ID %d, timestamp %s. Exception was: %s",
                    listed.getEventId(), time_text(listed.getTimestamp()).c_str(),
                    without_credentials(e.what()).c_str());
            times.push_back(listed.getTimestamp());
        }
    }

    size_t closest = 0;
    int64_t closest_distance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < times.size(); ++i) {
        const int64_t distance = std::abs(micros(times[i]) - photo_time);
        if (distance < closest_distance) {
            closest_distance = distance;
            closest = i;
        }
    }
    const uint32_t max_difference = value_or(tables.max_time_difference__ms, camera, 3000u);
    if (closest_distance / 1000 > static_cast<int64_t>(max_difference)) {
        ace_log(LM_WARNING, vehicles_signature, "%s; Closest event time difference > %d ms. Skipped.",
                static_cast<int>(max_difference));
        return;
    }

    // The story: story_size events on each side of the closest, as far as the list goes.
    const int64_t story = value_or(tables.story_size, camera, 0u);
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(closest) - story);
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(list.size()) - 1, static_cast<int64_t>(closest) + story);
    for (int64_t j = first; j <= last; ++j) {
        std::string image;
        if (!fetch_image(list[static_cast<size_t>(j)], vehicles_signature, least_vehicle_image, image))
            continue;
        photos.photos.emplace_back(times[static_cast<size_t>(j)], std::to_string(camera), "jpg", image);
        if (static_cast<size_t>(j) == closest)
            photos.set_current(static_cast<unsigned>(photos.size() - 1));
    }
}
