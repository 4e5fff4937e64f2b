// The camera core against cameras on the loopback test server. Each camera of a test
// answers under its own path prefix ("/c1", "/c2", ...) of the one server, so that the
// requests of the cameras can be told apart.
#include "ace_log_capture.h"
#include "camera_server.h"
#include "core_test_support.h"

#include "orv/orv_acq_data.h"
#include "orv/orv_event.h"
#include "orv/orv_messages.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_photo.h"
#include "workers/orv_camera_core.h"
#include "workers/orv_core_factory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

const std::string entry_fn = "ORV_Camera_Core::process_oru()";
const std::string load_fn = "Orvel_Camera_Worker::load_conf()";
const std::string event_fn = "Orvel_Camera_Worker::process_event()";
const std::string vehicle_fn = "Orvel_Camera_Worker::process_event_vehicles()";

std::string core_prefix(const std::string& fn)
{
    return prefix("camera", "main", fn);
}

// 2010-07-29 08:05:03.000 local time.
const Timestamp base_time = Convert::make_time(2010, 7, 29, 8, 5, 3);

// base_time moved by the seconds given.
Timestamp at(const double& seconds)
{
    return Timestamp(base_time.time_value().sec(), std::llround(seconds * 1e6));
}

std::string image_path(const int id)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", id);
    const std::string d(digits);
    return "/record/events/" + d.substr(0, 3) + "/" + d.substr(3, 3) + "/E00000.jpg";
}

// An image of size bytes that begins as a JPEG does.
std::string jpeg(const size_t size, const char fill = 'j')
{
    std::string image("\xff\xd8");
    image.resize(size, fill);
    return image;
}

// The alarm-list request (the M15 cameras) for a time and a list length.
std::string alarm_target(const Timestamp& time, const unsigned length)
{
    return "/control/event.jpg?output=alarmlist&length=" + std::to_string(length) + "&searchbytime_start=" +
           std::to_string(time.time_value().sec() + Timestamp::utc_offset() + length / 10);
}

// An alarm list of (event number, local time) pairs.
std::string alarm_page(const std::vector<std::pair<int, Timestamp>>& events)
{
    std::string page = "[";
    for (const auto& [id, time] : events) {
        char sequence[16];
        char fraction[16];
        std::snprintf(sequence, sizeof sequence, "%06d00", id);
        std::snprintf(fraction, sizeof fraction, ".%06d", static_cast<int>(time.usec()));
        page += alarm_pair(sequence, std::to_string(time.time_value().sec() + Timestamp::utc_offset()) + fraction);
    }
    return page + "]";
}

// A block of n samples at 100 Hz whose sample 0 is at start, in an event.
std::unique_ptr<ORV_Event> event_at(const Timestamp& start, const unsigned n)
{
    ORV_ACQ_Data block(100, 0, 0, n, 0);
    block.set_timestamps({{0u, start}});
    return std::make_unique<ORV_Event>(block);
}

ORV_Vehicle vehicle(const Timestamp& time, const uint32_t lane, const uint32_t subclass, const float speed)
{
    ORV_Vehicle v;
    v.vehicle_timestamp = time;
    v.lane = lane;
    v.subclass = subclass;
    v.set_v(speed, 1);
    return v;
}

std::unique_ptr<ORV_Event> event_with(const std::vector<ORV_Vehicle>& vehicles)
{
    auto event = event_at(base_time, 10);
    event->vehicles = vehicles;
    return event;
}

// An expected ACE record; a text ending in "*" matches every text that begins with
// the rest.
struct Ace {
    unsigned priority;
    std::string fn;
    std::string text;
};

testing::AssertionResult ace_records(const Ace_Log_Capture& log, const std::vector<Ace>& expected)
{
    bool same = log.records.size() == expected.size();
    for (size_t i = 0; same && i < expected.size(); ++i) {
        const auto& [priority, text] = log.records[i];
        std::string want = core_prefix(expected[i].fn) + "; " + expected[i].text;
        const bool open = !want.empty() && want.back() == '*';
        if (open)
            want.pop_back();
        same = priority == expected[i].priority && (open ? text.rfind(want, 0) == 0 : text == want);
    }
    if (same)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "ACE log:";
    for (const auto& [priority, text] : log.records)
        failure << "\n  " << priority << " " << text;
    failure << "\nexpected:";
    for (const Ace& e : expected)
        failure << "\n  " << e.priority << " " << core_prefix(e.fn) << "; " << e.text;
    return failure;
}

struct Photo {
    Timestamp time;
    std::string camera;
    std::string image;
};

testing::AssertionResult photos_are(const ORV_Vehicle_Photos& photos, const std::vector<Photo>& expected)
{
    bool same = photos.photos.size() == expected.size();
    for (size_t i = 0; same && i < expected.size(); ++i) {
        const ORV_Vehicle_Photo& p = photos.photos[i];
        same = p.time.time_value() == expected[i].time.time_value() && p.image_id == expected[i].camera &&
               p.image_type == "jpg" && p.image == expected[i].image;
    }
    if (same)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "photographs:";
    for (const ORV_Vehicle_Photo& p : photos.photos)
        failure << "\n  " << p.time.date_time_string("-", true) << "." << p.time.usec() << " camera " << p.image_id
                << " " << p.image_type << " " << p.image.size() << " bytes";
    failure << "\nexpected:";
    for (const Photo& p : expected)
        failure << "\n  " << p.time.date_time_string("-", true) << "." << p.time.usec() << " camera " << p.camera
                << " " << p.image.size() << " bytes";
    return failure;
}

using Routes = std::map<std::string, Camera_Server::Answer>;

class Camera_Core : public Camera_Server_Test {
protected:
    void SetUp() override
    {
        Camera_Server_Test::SetUp();
        core.set_clock([this] { return now; });
        core.set_sleeper([this](const ACE_Time_Value& t) { sleeps.push_back(t.msec()); });
    }

    // The address of camera n.
    static std::string address(const int n) { return server_->address() + "/c" + std::to_string(n); }
    static std::string path(const int n, const std::string& target) { return "/c" + std::to_string(n) + target; }

    // The configuration entries of camera n, enabled, with its address and more keys.
    static std::vector<Conf_Entry> camera(const int n, const std::vector<std::pair<std::string, std::string>>& keys = {})
    {
        const std::string section = "camera" + std::to_string(n);
        std::vector<Conf_Entry> entries{{section, "enabled", "true"}, {section, "ip_address", address(n)}};
        for (const auto& [key, value] : keys)
            entries.push_back({section, key, value});
        return entries;
    }
    static std::vector<Conf_Entry> join(std::vector<std::vector<Conf_Entry>> parts)
    {
        std::vector<Conf_Entry> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // Camera n is an M15 camera whose alarm lists answer as given.
    static void m15(Routes& routes, const int n,
                    const std::vector<std::pair<std::pair<Timestamp, unsigned>, std::string>>& lists)
    {
        routes[path(n, "/control/")] = {200, "<html>MOBOTIX M15</html>"};
        for (const auto& [query, page] : lists)
            routes[path(n, alarm_target(query.first, query.second))] = {200, page};
    }

    // The control-page requests, one per camera asked.
    static std::vector<std::string> cameras_asked()
    {
        std::vector<std::string> asked;
        for (const std::string& target : server_->targets())
            if (target.size() > 9 && target.compare(target.size() - 9, 9, "/control/") == 0)
                asked.push_back(target);
        return asked;
    }

    std::unique_ptr<ORV_Core_Base> base = orv_core::make("camera", "camera", "main");
    ORV_Camera_Core& core = dynamic_cast<ORV_Camera_Core&>(*base);
    Timestamp now = at(1000);
    std::vector<long> sleeps; // ms
    Ace_Log_Capture ace;
};

TEST_F(Camera_Core, event_photos_interpolate_ids_and_thin_them)
{
    // Camera 1: events 1234 ... 1246 every 0.2 s over the block's 2.4 s; camera 3: event
    // 5 at both ends.
    Routes routes;
    m15(routes, 1,
        {{{at(0), 2}, alarm_page({{1234, at(0)}, {1235, at(0.2)}})},
         {{at(2.4), 2}, alarm_page({{1246, at(2.4)}, {1247, at(2.6)}})}});
    routes[path(1, image_path(1234))] = {200, jpeg(10, 'a')};
    routes[path(1, image_path(1237))] = {200, "\xff"};
    routes[path(1, image_path(1240))] = {200, jpeg(10, 'b')};
    routes[path(1, image_path(1243))] = {200, "\xff\xd9" + std::string(48, 'x')};
    routes[path(1, image_path(1246))] = {200, "", 0, true};
    m15(routes, 3, {{{at(0), 2}, alarm_page({{5, at(0.05)}})}, {{at(2.4), 2}, alarm_page({{5, at(0.05)}})}});
    routes[path(3, image_path(5))] = {200, jpeg(20, 'c')};
    server_->set_routes(routes);

    Unit unit(event_at(at(0), 241));
    unit.conf("camera.conf", join({camera(1), camera(3)}));
    EXPECT_EQ(base->process(unit.get()), 0);

    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("data"), 0u);
    const auto saved = unit.all<ORV_Vehicle_Photos>("save");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->time.time_value(), at(0).time_value());
    EXPECT_EQ(saved[0]->v, 0.0f);
    EXPECT_EQ(saved[0]->current(), 0u);
    // A rejected image still counts for the spacing: 1238 is never asked for.
    EXPECT_TRUE(photos_are(*saved[0], {{at(0), "1", jpeg(10, 'a')}, {at(1.2), "1", jpeg(10, 'b')},
                                       {at(0.05), "3", jpeg(20, 'c')}}));
    EXPECT_THAT(server_->targets(),
                ElementsAre(path(1, "/control/"), path(1, alarm_target(at(0), 2)), path(1, alarm_target(at(2.4), 2)),
                            path(1, "/record/events/001/234/E00000.jpg"), path(1, "/record/events/001/237/E00000.jpg"),
                            path(1, "/record/events/001/240/E00000.jpg"), path(1, "/record/events/001/243/E00000.jpg"),
                            path(1, "/record/events/001/246/E00000.jpg"), path(3, "/control/"),
                            path(3, alarm_target(at(0), 2)), path(3, alarm_target(at(2.4), 2)),
                            path(3, "/record/events/000/005/E00000.jpg")));
    EXPECT_TRUE(ace_records(ace, {{LM_WARNING, event_fn, "Invalid JPEG header. Size = 1 bytes"},
                                  {LM_WARNING, event_fn, "Invalid JPEG header. Size = 50 bytes"},
                                  {LM_WARNING, event_fn,
                                   "Camera_MX_Event.saveImage threw an exception curl_easy_perform() failed : *"}}));
}

TEST_F(Camera_Core, event_span_widens_only_beyond_a_tenth_of_a_second)
{
    // Lists are asked by whole seconds: the start's and the end's seconds show how far
    // the span moved. The block lasts 1 s from base_time + fraction.
    const struct {
        double fraction;
        std::string prepend;
        std::string append;
        int start_second;
        int end_second;
    } cases[] = {
        {0.03, "0.05", "0", 0, 1},  {0.05, "0.1", "0", -1, 1}, {0.15, "0.2", "0", -1, 1}, {0.25, "0.2", "0", 0, 1},
        {0.97, "0", "0.05", 0, 1},  {0.95, "0", "0.1", 0, 2},  {0.85, "0", "0.2", 0, 2},  {0.75, "0", "0.2", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prepend + " " + c.append + " from " + std::to_string(c.fraction));
        Routes routes;
        m15(routes, 1,
            {{{at(c.start_second), 2}, alarm_page({{7, at(0.5)}})}, {{at(c.end_second), 2}, alarm_page({{7, at(0.5)}})}});
        routes[path(1, image_path(7))] = {200, jpeg(4)};
        server_->set_routes(routes);
        server_->clear_log();

        Unit unit(event_at(at(c.fraction), 101));
        unit.conf("camera.conf", camera(1, {{"event_prepend__s", c.prepend}, {"event_append__s", c.append}}));
        base->process(unit.get());
        EXPECT_THAT(server_->targets(),
                    ElementsAre(path(1, "/control/"), path(1, alarm_target(at(c.start_second), 2)),
                                path(1, alarm_target(at(c.end_second), 2)), path(1, image_path(7))));
        EXPECT_EQ(unit.count("save"), 1u);
    }
}

TEST_F(Camera_Core, event_camera_failures)
{
    const std::string first_list = path(1, alarm_target(at(0), 2));
    const std::string second_list = path(1, alarm_target(at(1), 2));
    const std::string drop_text = "Camera_MX::getEventList() threw an exception: curl_easy_perform() failed : *";
    const std::string empty_text = "Empty eventlist, camera1, timestamp 08-05-03.000";
    const struct {
        std::string name;
        Routes routes;
        std::vector<Photo> photos;
        std::vector<Ace> log;
    } cases[] = {
        {"second list fails: the first event alone",
         {{first_list, {200, alarm_page({{100, at(0.1)}, {101, at(0.3)}})}}, {second_list, {200, "", 0, true}}},
         {{at(0.1), "1", jpeg(3)}},
         {{LM_ERROR, event_fn, drop_text}}},
        {"both lists begin with one event",
         {{first_list, {200, alarm_page({{100, at(0.1)}})}}, {second_list, {200, alarm_page({{100, at(0.1)}})}}},
         {{at(0.1), "1", jpeg(3)}},
         {}},
        {"second list empty",
         {{first_list, {200, alarm_page({{100, at(0.1)}})}}},
         {},
         {{LM_ERROR, event_fn, empty_text}}},
        {"numbers run backwards",
         {{first_list, {200, alarm_page({{100, at(0.1)}})}}, {second_list, {200, alarm_page({{99, at(0.9)}})}}},
         {},
         {{LM_ERROR, event_fn, "SCE_ID > ECE_ID"}}},
        {"first list fails",
         {{first_list, {200, "", 0, true}}},
         {},
         {{LM_ERROR, event_fn, drop_text}, {LM_ERROR, event_fn, empty_text}}},
        {"type probe fails",
         {{path(1, "/control/"), {200, "", 0, true}}},
         {},
         {{LM_ERROR, event_fn, "Camera_MX::getType() threw an exception: curl_easy_perform() failed : *"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Routes routes = c.routes;
        routes.emplace(path(1, "/control/"), Camera_Server::Answer{200, "MOBOTIX M15"});
        routes[path(1, image_path(100))] = {200, jpeg(3)};
        server_->set_routes(routes);
        ace.records.clear();

        Unit unit(event_at(at(0), 101));
        unit.conf("camera.conf", camera(1));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(unit.count("data"), 0u);
        const auto saved = unit.all<ORV_Vehicle_Photos>("save");
        ASSERT_EQ(saved.size(), c.photos.empty() ? 0u : 1u);
        if (!saved.empty()) {
            EXPECT_TRUE(photos_are(*saved[0], c.photos));
        }
        EXPECT_TRUE(ace_records(ace, c.log));
    }
}

TEST_F(Camera_Core, event_without_sample_times_is_left_alone)
{
    auto event = event_at(at(0), 10);
    event->acq_data.set_timestamps({});
    const std::string when = event->timestamp().time_string("-", true);
    Unit unit(std::move(event));
    unit.conf("camera.conf", camera(1));
    base->process(unit.get());
    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("data"), 1u);
    EXPECT_EQ(unit.count("save"), 0u);
    EXPECT_TRUE(server_->targets().empty());
    EXPECT_TRUE(ace_records(ace, {{LM_WARNING, event_fn, "Event " + when + " has empty acqdata"}}));
}

TEST_F(Camera_Core, vehicle_photo_time_and_wait)
{
    // Photo time: 12:00:00.000 + 250 ms + 10 m / 20 m/s = 12:00:00.750. The camera has
    // no events, so every camera that is asked logs the time.
    const Timestamp noon = Convert::make_time(2010, 7, 29, 12, 0, 0);
    const Timestamp photo_time(noon.time_value().sec(), 750000);
    const std::string asked_text = "Empty eventlist, camera1, timestamp 12-00-00.750";
    const struct {
        double age; // seconds from the photo time to now
        std::string max_wait;
        std::vector<long> sleeps;
        std::vector<Ace> log;
    } cases[] = {
        {3.2, "10", {}, {{LM_ERROR, vehicle_fn, asked_text}}},
        {3.0, "0", {}, {{LM_ERROR, vehicle_fn, asked_text}}},
        {0.5, "10", {1000, 1000, 1000},
         {{LM_INFO, vehicle_fn, "Requested photo time is in the future. Waiting ..."}, {LM_ERROR, vehicle_fn, asked_text}}},
        {-1.5, "10", std::vector<long>(4, 1000),
         {{LM_INFO, vehicle_fn, "Requested photo time is in the future. Waiting ..."}, {LM_ERROR, vehicle_fn, asked_text}}},
        {-6.5, "10", std::vector<long>(9, 1000),
         {{LM_INFO, vehicle_fn, "Requested photo time is in the future. Waiting ..."}, {LM_ERROR, vehicle_fn, asked_text}}},
        {-7.5, "10", {}, {{LM_WARNING, vehicle_fn, "Requested photo time is too far in the future (-10). Skipped."}}},
        {2.9, "0", {}, {{LM_WARNING, vehicle_fn, "Requested photo time is too far in the future (-1). Skipped."}}},
    };
    Routes routes;
    m15(routes, 1, {});
    server_->set_routes(routes);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.age) + " s, wait " + c.max_wait);
        server_->clear_log();
        ace.records.clear();
        sleeps.clear();
        now = Timestamp(photo_time.time_value().sec(), photo_time.usec() + std::llround(c.age * 1e6));

        Unit unit(event_with({vehicle(noon, 0, 1, 20.0f)}));
        unit.conf("camera.conf", join({{{"global", "max_wait_time__s", c.max_wait}},
                                       camera(1, {{"shooting_lanes", "1"},
                                                  {"lane1_fixed_offset__ms", "250"},
                                                  {"lane1_cam_focus_to_ad__m", "10"}})}));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(unit.count("data"), 0u);
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_TRUE(ace_records(ace, c.log));
        if (c.log.back().priority == LM_ERROR) {
            EXPECT_THAT(server_->targets(), ElementsAre(path(1, "/control/"), path(1, alarm_target(photo_time, 10))));
        } else {
            EXPECT_TRUE(server_->targets().empty());
        }
    }
}

TEST_F(Camera_Core, vehicle_of_speed_zero_is_photographed_only_without_a_focus_distance)
{
    Routes routes;
    m15(routes, 1, {});
    server_->set_routes(routes);
    now = at(100);
    const struct {
        std::string focus;
        std::vector<Ace> log;
    } cases[] = {
        {"10", {{LM_WARNING, vehicle_fn, "Camera 1: no photo time for vehicle speed 0.000 m/s. Skipped."}}},
        {"0", {{LM_ERROR, vehicle_fn, "Empty eventlist, camera1, timestamp 08-05-03.250"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        ace.records.clear();
        Unit unit(event_with({vehicle(at(0), 0, 1, 0.0f)}));
        unit.conf("camera.conf", camera(1, {{"shooting_lanes", "1"},
                                            {"lane1_fixed_offset__ms", "250"},
                                            {"lane1_cam_focus_to_ad__m", c.focus}}));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_TRUE(ace_records(ace, c.log));
    }
}

TEST_F(Camera_Core, vehicle_photos_with_story_gate_and_duplicates)
{
    // Vehicle b (lane 1) at base_time: camera 1 lists 7 of 10 events around it, the
    // closest (23) with one neighbour on each side. a repeats b within the same
    // millisecond and comes later in the list. Vehicle c (lane 2, same time) is of a
    // subclass below camera 2's gate; d (lane 2, 5 s later) is at the gate.
    const ORV_Vehicle a = vehicle(at(0), 0, 5, 20.0f);
    const ORV_Vehicle b = vehicle(at(0.0004), 0, 9, 30.0f);
    const ORV_Vehicle c = vehicle(at(0), 1, 5, 20.0f);
    const ORV_Vehicle d = vehicle(at(5), 1, 6, 25.0f);
    now = at(8.5);
    Routes routes;
    m15(routes, 1,
        {{{at(0), 10},
          alarm_page({{20, at(-0.9)}, {21, at(-0.6)}, {22, at(-0.3)}, {23, at(0.05)}, {24, at(0.3)}, {25, at(0.6)},
                      {26, at(0.9)}})}});
    routes[path(1, image_path(22))] = {200, jpeg(140, 'a')};
    routes[path(1, image_path(23))] = {200, jpeg(134, 'b')};
    routes[path(1, image_path(24))] = {200, jpeg(133, 'c')};
    m15(routes, 2, {{{at(5), 1}, alarm_page({{40, at(5.1)}})}});
    routes[path(2, image_path(40))] = {200, jpeg(200, 'd')};
    server_->set_routes(routes);

    Unit unit(event_with({d, b, a, c}));
    unit.conf("camera.conf", join({camera(1, {{"shooting_lanes", "1"}, {"story_size", "1"}}),
                                   camera(2, {{"shooting_lanes", "2"},
                                              {"requested_eventlist_size", "1"},
                                              {"lane2_vehicle_class_above", "6"}})}));
    EXPECT_EQ(base->process(unit.get()), 0);

    EXPECT_TRUE(has_log(*unit, {}, false));
    EXPECT_EQ(unit.count("data"), 0u);
    const auto saved = unit.all<ORV_Vehicle_Photos>("save");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->time.time_value(), b.vehicle_timestamp.time_value());
    EXPECT_EQ(saved[0]->v, 30.0f);
    EXPECT_TRUE(photos_are(*saved[0], {{at(-0.3), "1", jpeg(140, 'a')}, {at(0.05), "1", jpeg(134, 'b')}}));
    EXPECT_EQ(saved[0]->current(), 1u);
    EXPECT_EQ(saved[1]->time.time_value(), d.vehicle_timestamp.time_value());
    EXPECT_EQ(saved[1]->v, 25.0f);
    EXPECT_TRUE(photos_are(*saved[1], {{at(5.1), "2", jpeg(200, 'd')}}));
    EXPECT_EQ(saved[1]->current(), 0u);
    EXPECT_THAT(server_->targets(),
                ElementsAre(path(1, "/control/"), path(1, alarm_target(at(0), 10)), path(1, image_path(22)),
                            path(1, image_path(23)), path(1, image_path(24)), path(2, "/control/"),
                            path(2, alarm_target(at(5), 1)), path(2, image_path(40))));
    EXPECT_TRUE(ace_records(ace, {{LM_WARNING, vehicle_fn, "Camera 1, got only 7/10 events"},
                                  {LM_WARNING, vehicle_fn, "Invalid JPEG header. Size = 133 bytes"},
                                  {LM_DEBUG, vehicle_fn, "Skipping vehicle, subclass=5"}}));
}

TEST_F(Camera_Core, vehicle_closest_event)
{
    // The photo time is base_time; the limit 100 ms.
    const struct {
        std::string name;
        std::vector<std::pair<int, Timestamp>> events;
        int photographed; // 0: none
    } cases[] = {
        {"a tie goes to the earlier in the list", {{1, at(-0.1)}, {2, at(0.1)}}, 1},
        {"also when it is the later time", {{1, at(0.1)}, {2, at(-0.1)}}, 1},
        {"a nearer one replaces", {{1, at(0.09)}, {2, at(-0.05)}}, 2},
        {"100.9 ms is 100 ms, accepted", {{1, at(0.1009)}, {2, at(0.5)}}, 1},
        {"101 ms is skipped", {{1, at(-0.101)}, {2, at(0.6)}}, 0},
    };
    now = at(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Routes routes;
        m15(routes, 1, {{{at(0), 2}, alarm_page(c.events)}});
        routes[path(1, image_path(1))] = {200, jpeg(200, '1')};
        routes[path(1, image_path(2))] = {200, jpeg(200, '2')};
        server_->set_routes(routes);
        ace.records.clear();

        Unit unit(event_with({vehicle(at(0), 2, 1, 10.0f)}));
        unit.conf("camera.conf", camera(1, {{"shooting_lanes", "3"},
                                            {"requested_eventlist_size", "2"},
                                            {"max_time_difference__ms", "100"}}));
        base->process(unit.get());
        const auto saved = unit.all<ORV_Vehicle_Photos>("save");
        if (c.photographed == 0) {
            EXPECT_TRUE(saved.empty());
            EXPECT_TRUE(ace_records(ace, {{LM_WARNING, vehicle_fn, "Closest event time difference > 100 ms. Skipped."}}));
            continue;
        }
        ASSERT_EQ(saved.size(), 1u);
        ASSERT_EQ(saved[0]->size(), 1u);
        EXPECT_EQ(saved[0]->photos[0].image, jpeg(200, static_cast<char>('0' + c.photographed)));
    }
}

TEST_F(Camera_Core, vehicle_event_times_are_refined_where_the_camera_can)
{
    // An M12 camera lists whole seconds; the image information page of event 7 gives
    // .900, that of event 8 is missing. The photo time is 08:05:03.940.
    const std::string list = "/control/player?eventlist&length=2&s_year=2010&s_month=07&s_day=29&s_hour=08&s_min=05"
                             "&s_sec=03&search=Go";
    const std::string info = "/control/eventplayer?get_image_info=";
    Routes routes{
        {path(1, "/control/"), {200, "MOBOTIX M12"}},
        {path(1, list),
         {200, player_row("7", 90, image_path(7)) + "\n" + player_row("8", 90, image_path(8), "2010-07-29", "08:05:04")}},
        {path(1, info + image_path(7)), {200, "<td>2010-07-29 08:05:03.900</td>"}},
        {path(1, image_path(7)), {200, jpeg(150, '7')}},
        {path(1, image_path(8)), {200, jpeg(150, '8')}},
    };
    server_->set_routes(routes);
    now = at(10);

    Unit unit(event_with({vehicle(at(0), 0, 1, 10.0f)}));
    unit.conf("camera.conf", camera(1, {{"shooting_lanes", "1"},
                                        {"requested_eventlist_size", "2"},
                                        {"story_size", "1"},
                                        {"lane1_fixed_offset__ms", "940"}}));
    base->process(unit.get());
    const auto saved = unit.all<ORV_Vehicle_Photos>("save");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(photos_are(*saved[0], {{at(0.9), "1", jpeg(150, '7')}, {at(1), "1", jpeg(150, '8')}}));
    EXPECT_EQ(saved[0]->current(), 0u);
    EXPECT_TRUE(ace_records(ace, {{LM_ERROR, vehicle_fn,
                                   "Could not get accurate time for event ID 8, timestamp 08-05-04.000. Exception was: "
                                   "Accurate timestamp not found"}}));
}

TEST_F(Camera_Core, entry_messages)
{
    auto acqdata = [] {
        auto block = std::make_unique<ORV_ACQ_Data>(100, 0, 0, 10, 0);
        return block;
    };
    const std::vector<Conf_Entry> disabled{{"camera1", "enabled", "false"}, {"camera1", "ip_address", "x"},
                                           {"camera5", "enabled", "true"},  {"camera5", "ip_address", "x"}};
    // A configuration that cannot be read leaves the core unconfigured, and its data
    // is not looked at.
    {
        Unit unit(event_at(at(0), 10));
        unit.conf("camera.conf", join({camera(1), {{"camera2", "enabled", "true"}}}));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {{128, core_prefix(entry_fn), "Problems loading conf"}}, true));
        EXPECT_EQ(unit.count("data"), 1u);
    }
    {
        Unit unit(event_at(at(0), 10));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {{128, core_prefix(entry_fn), "Conf not loaded, v.size()=0"}}, true));
    }
    // No configuration yet, two that are not the core's.
    {
        Unit unit(event_at(at(0), 10));
        unit.conf("speed.conf", camera(1)).conf("camera.conf.old", camera(1));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {{128, core_prefix(entry_fn), "Conf not loaded, v.size()=2"}}, true));
    }
    // Without data nothing is said.
    {
        Unit unit;
        EXPECT_EQ(base->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
    // A configuration without an enabled camera 1 to 4.
    for (bool event : {true, false}) {
        Unit unit = event ? Unit(event_at(at(0), 10)) : Unit(acqdata());
        unit.conf("camera.conf", disabled);
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {{128, core_prefix(entry_fn), "No cameras defined"}}, false));
    }
    // A configured core leaves a block alone.
    {
        Unit unit(acqdata());
        unit.conf("camera.conf", camera(1));
        EXPECT_EQ(base->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
        EXPECT_EQ(unit.count("data"), 1u);
        EXPECT_EQ(unit.count("save"), 0u);
    }
    // A flush message is passed over, configuration and all.
    {
        Unit unit(std::make_unique<ORV_MSG_Flush_After_Replay>());
        unit.conf("camera.conf", {{"camera1", "enabled", "true"}});
        EXPECT_EQ(base->process(unit.get()), 0);
        EXPECT_TRUE(has_log(*unit, {}, false));
    }
    // An event mode that cannot compute a sample time: the event stays.
    {
        auto event = event_at(at(0), 10);
        event->acq_data = ORV_ACQ_Data(0, 0, 0, 10, 0);
        event->acq_data.set_timestamps({{5u, at(0)}});
        Unit unit(std::move(event));
        base->process(unit.get());
        EXPECT_TRUE(has_log(*unit, {{32, core_prefix(entry_fn), "Problems processing event"}}, true));
        EXPECT_EQ(unit.count("data"), 1u);
        EXPECT_EQ(unit.count("save"), 0u);
    }
}

TEST_F(Camera_Core, event_mode_goes_by_the_detected_vehicles_only)
{
    auto event = event_at(at(0), 10);
    event->acq_data.set_timestamps({});
    event->weighed_vehicles.push_back(vehicle(at(0), 0, 1, 10.0f));
    const std::string when = event->timestamp().time_string("-", true);
    Unit unit(std::move(event));
    unit.conf("camera.conf", camera(1, {{"shooting_lanes", "1"}}));
    base->process(unit.get());
    EXPECT_TRUE(ace_records(ace, {{LM_WARNING, event_fn, "Event " + when + " has empty acqdata"}}));
}

TEST_F(Camera_Core, a_new_configuration_replaces_the_old_and_a_bad_one_changes_nothing)
{
    now = at(100);
    const auto lane_1 = [] { return event_with({vehicle(at(0), 0, 1, 10.0f)}); };
    const auto lane_2 = [] { return event_with({vehicle(at(0), 1, 1, 10.0f)}); };
    const struct {
        std::string name;
        std::vector<Conf_Entry> conf; // empty: none in the unit
        bool lane_2_vehicle;
        std::vector<std::string> asked;
        std::vector<Logged> log;
        bool flag;
    } steps[] = {
        {"two cameras on lane 1",
         join({camera(1, {{"shooting_lanes", "1"}}), camera(2, {{"shooting_lanes", "1"}})}),
         false,
         {path(1, "/control/"), path(2, "/control/")},
         {},
         false},
        {"camera 2 disabled, camera 1 moved to lane 2",
         join({camera(1, {{"shooting_lanes", "2"}}), {{"camera2", "enabled", "false"}}}),
         false,
         {},
         {},
         false},
        {"lane 2", {}, true, {path(1, "/control/")}, {}, false},
        {"camera 3 without address", join({camera(2, {{"shooting_lanes", "1"}}), {{"camera3", "enabled", "TRUE"}}}),
         false,
         {},
         {{128, core_prefix(entry_fn), "Problems loading conf"}},
         true},
        {"unreadable lanes", camera(2, {{"shooting_lanes", "1, x"}}), false, {}, {{128, core_prefix(entry_fn), "Problems loading conf"}}, true},
        {"the last good one holds", {}, true, {path(1, "/control/")}, {}, false},
        {"and still not lane 1", {}, false, {}, {}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        server_->clear_log();
        Unit unit(step.lane_2_vehicle ? lane_2() : lane_1());
        if (!step.conf.empty())
            unit.conf("camera.conf", step.conf);
        base->process(unit.get());
        EXPECT_EQ(cameras_asked(), step.asked);
        EXPECT_TRUE(has_log(*unit, step.log, step.flag));
        EXPECT_EQ(unit.count("data"), step.flag ? 1u : 0u);
    }
}

TEST_F(Camera_Core, invalid_lanes_are_skipped)
{
    now = at(100);
    const auto conf = camera(1, {{"shooting_lanes", "0, 2 5"}, {"lane5_fixed_offset__ms", "1"}});
    for (const uint32_t lane : {0u, 1u, 4u}) {
        SCOPED_TRACE(lane);
        server_->clear_log();
        ace.records.clear();
        Unit unit(event_with({vehicle(at(0), lane, 1, 10.0f)}));
        unit.conf("camera.conf", conf);
        base->process(unit.get());
        EXPECT_EQ(cameras_asked().size(), lane == 1 ? 1u : 0u);
        ASSERT_GE(ace.records.size(), 2u);
        ace.records.resize(2);
        EXPECT_TRUE(ace_records(ace, {{LM_ERROR, load_fn, "Camera 1: Invalid lane number (0). Skipped."},
                                      {LM_ERROR, load_fn, "Camera 1: Invalid lane number (5). Skipped."}}));
    }
}

TEST_F(Camera_Core, credentials_in_an_address_are_sent_and_never_logged)
{
    const std::string secret_address = "user:secret@" + address(1);
    Routes routes;
    routes[path(1, "/control/")] = {200, "MOBOTIX M15"};
    routes[path(1, alarm_target(at(0), 10))] = {200, "", 0, true};
    server_->set_routes(routes);
    now = at(100);
    Unit unit(event_with({vehicle(at(0), 0, 1, 10.0f)}));
    unit.conf("camera.conf", {{"camera1", "enabled", "true"},
                              {"camera1", "ip_address", secret_address},
                              {"camera1", "shooting_lanes", "1"}});
    base->process(unit.get());
    EXPECT_THAT(server_->log_lines(), testing::Contains("Authorization: Basic dXNlcjpzZWNyZXQ="));
    ASSERT_FALSE(ace.records.empty());
    EXPECT_THAT(ace.text(), testing::Not(HasSubstr("secret")));
    for (const Logged& entry : logged(*unit))
        EXPECT_THAT(entry.message, testing::Not(HasSubstr("secret")));
}

} // namespace
