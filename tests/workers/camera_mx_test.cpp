#include "ace_log_capture.h"
#include "camera_server.h"
#include "error_text.h"

#include "workers/orv_camera_mx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using orv_test::error_text;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

const Timestamp search_time = Convert::make_time(2010, 7, 29, 8, 5, 3);

std::vector<Camera_MX_Event> player(const std::string& page)
{
    return Camera_MX_Pages::playerList(page, "cam", search_time);
}

class Camera_Client : public Camera_Server_Test {
protected:
    void TearDown() override { Camera_MX::request_timeout_seconds = 10; }

    Camera_Server& server() { return *server_; }
    std::string url(const std::string& target) { return "http://" + server_->address() + target; }
};

TEST_F(Camera_Client, type_is_the_first_model_named_on_the_control_page)
{
    const struct {
        std::string page;
        int type;
    } cases[] = {
        {"<title>MOBOTIX M10 camera</title>", 1},
        {"MOBOTIX M12 then MOBOTIX M10", 1},
        {"MOBOTIX M12", 2},
        {"MOBOTIX M15 and MOBOTIX M12", 2},
        {"<b>MOBOTIX M15</b>", 3},
        {"MOBOTIX M25", 0},
    };
    for (const auto& c : cases) {
        server().set_routes({{"/control/", {200, c.page}}});
        Camera_MX camera(server().address(), 0);
        EXPECT_EQ(camera.getType(), c.type) << c.page;
    }
}

TEST_F(Camera_Client, type_is_asked_again_until_known_then_never)
{
    server().set_routes({{"/control/", {401, "<html><h1>401 Unauthorized</h1></html>"}}});
    Camera_MX camera(server().address(), 0);
    EXPECT_EQ(camera.getType(), 0);
    server().set_routes({{"/control/", {200, "MOBOTIX M15"}}});
    EXPECT_EQ(camera.getType(), 3);
    EXPECT_EQ(camera.getType(), 3);
    EXPECT_THAT(server().targets(), ElementsAre("/control/", "/control/"));

    Camera_MX known(server().address(), 2);
    EXPECT_EQ(known.getType(), 2);
    EXPECT_EQ(server().targets().size(), 2u);
}

TEST_F(Camera_Client, error_pages_are_returned_as_bodies)
{
    server().set_routes({{"/a", {401, "denied"}}, {"/b", {404, "missing"}}, {"/c", {200, std::string("\xff\xd8\0x", 4)}}});
    for (const auto& [target, body] :
         {std::pair{"/a", std::string("denied")}, {"/b", "missing"}, {"/c", std::string("\xff\xd8\0x", 4)}}) {
        std::stringstream out;
        out << "kept:";
        Camera_MX::httpGet(url(target), "", &out);
        EXPECT_EQ(out.str(), "kept:" + body) << target;
    }
}

TEST_F(Camera_Client, a_failed_stream_drops_the_body_and_the_request_succeeds)
{
    server().set_routes({{"/big", {200, std::string(100000, 'x')}}});
    std::stringstream out;
    out.setstate(std::ios::failbit);
    EXPECT_NO_THROW(Camera_MX::httpGet(url("/big"), "", &out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(server().targets().size(), 1u);
}

TEST_F(Camera_Client, an_unreachable_camera_and_a_stall_are_failures)
{
    // A port that was free a moment ago: the connection is refused.
    int closed_port = 0;
    {
        Camera_Server gone;
        closed_port = std::stoi(gone.address().substr(gone.address().find(':') + 1));
    }
    std::stringstream out;
    const std::string refused =
        error_text<std::runtime_error>([&] { Camera_MX::httpGet("http://127.0.0.1:" + std::to_string(closed_port) + "/control/", "", &out); });
    EXPECT_THAT(refused, StartsWith("curl_easy_perform() failed : "));
    EXPECT_GT(refused.size(), std::string("curl_easy_perform() failed : ").size());

    Camera_MX::request_timeout_seconds = 1;
    server().set_routes({{"/slow", {200, "first half second half", 5}}});
    const auto start = std::chrono::steady_clock::now();
    const std::string stalled = error_text<std::runtime_error>([&] { Camera_MX::httpGet(url("/slow"), "", &out); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_THAT(stalled, StartsWith("curl_easy_perform() failed : "));
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(Camera_Client, credentials_go_as_basic_authentication_and_never_into_errors)
{
    server().set_routes({{"/x", {200, "ok"}}});
    std::stringstream out;
    Camera_MX::httpGet(url("/x"), "", &out);
    Camera_MX::httpGet(url("/x"), "user:secret", &out);
    const std::vector<std::string> lines = server().log_lines();
    std::vector<std::string> auth;
    for (const std::string& line : lines)
        if (line.rfind("Authorization:", 0) == 0)
            auth.push_back(line);
    // One request without, one with "user:secret" in base 64.
    EXPECT_THAT(auth, ElementsAre("Authorization: Basic dXNlcjpzZWNyZXQ="));

    const std::string failure = error_text<std::runtime_error>(
        [&] { Camera_MX::httpGet("http://user:secret@127.0.0.1:1/", "user:secret", &out); });
    EXPECT_THAT(failure, StartsWith("curl_easy_perform() failed : "));
    EXPECT_THAT(failure, testing::Not(HasSubstr("secret")));
}

TEST_F(Camera_Client, player_list_query_and_rows)
{
    const std::string path = "/record/events/012/345/E00000.jpg";
    const std::string page = "<html>\n" + player_row("12345", 85, path) + "\n" +
                             player_row("12346", 85, "/record/events/012/346/E00000.jpg", "2010-07-29", "08:05:09") +
                             "\n</html>";
    const std::string target =
        "/control/player?eventlist&length=2&s_year=2010&s_month=07&s_day=29&s_hour=08&s_min=05&s_sec=03&search=Go";
    server().set_routes({{target, {200, page}}});
    Camera_MX camera(server().address(), 2);
    const std::vector<Camera_MX_Event> events = camera.getEventList(search_time, 2);
    EXPECT_THAT(server().targets(), ElementsAre(target));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].getEventId(), 12345);
    EXPECT_EQ(events[0].getImagePath(), path);
    EXPECT_EQ(events[0].getIpAddress(), server().address());
    EXPECT_EQ(events[0].getCamType(), 1);
    EXPECT_EQ(events[0].getTimestamp().date_time_string("-", true), "2010-07-29-08-05-03-000");
    EXPECT_EQ(events[1].getEventId(), 12346);
    EXPECT_EQ(events[1].getTimestamp().date_time_string("-", true), "2010-07-29-08-05-09-000");
}

TEST(Camera_Pages, player_rows_outside_the_position_windows_are_skipped)
{
    const std::string path = "/record/events/012/345/E00000.jpg";
    const struct {
        std::string row;
        bool read;
    } cases[] = {
        {player_row("7", 78, path), false},
        {player_row("7", 79, path), true},
        {player_row("7", 100, path), true},
        {player_row("7", 101, path), false},
        {player_row("000000007", 90, path), true},   // parentheses 10 apart
        {player_row("0000000007", 90, path), false}, // 11 apart
        {player_row("7a", 90, path), false},
        {player_row("", 90, path), false},
        {player_row("7", 90, "/record/events/" + std::string(21, '1') + ".jpg"), true},  // ".jpg" at +36
        {player_row("7", 90, "/record/events/" + std::string(25, '1') + ".jpg"), true},  // at +40
        {player_row("7", 90, "/record/events/" + std::string(26, '1') + ".jpg"), false}, // at +41
        {player_row("7", 90, path, "2011-01-01"), false},
        {camera_row_mark.substr(1) + "(7)" + player_row("7", 90, path).substr(camera_row_mark.size() + 3), false},
        {player_row("7", 90, path).substr(0, 120), false},
    };
    for (const auto& c : cases) {
        const std::vector<Camera_MX_Event> events = player(c.row);
        EXPECT_EQ(events.size(), c.read ? 1u : 0u) << c.row;
        if (c.read && !events.empty()) {
            EXPECT_EQ(events[0].getEventId(), 7);
        }
    }
    EXPECT_TRUE(player("<html><h1>401 Unauthorized</h1></html>").empty());
}

TEST(Camera_Pages, player_rows_with_unsafe_ids_or_paths_are_logged_and_skipped)
{
    Ace_Log_Capture log;
    const std::string good = player_row("5", 90, "/record/events/000/005/E00000.jpg");
    const std::string page = player_row("1234567", 90, "/record/events/001/234/E00000.jpg") + "\n" +
                             player_row("8", 90, "/record/events/../../etc/x.jpg") + "\n" +
                             player_row("9", 90, "/record/events/001/x?y=1.jpg") + "\n" +
                             player_row("6", 90, "/record/events/000/006/E00000.jpg", "2010-07-29", "08:xx:03") +
                             "\n" + good;
    const std::vector<Camera_MX_Event> events = player(page);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].getEventId(), 5);
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("1234567"));
    EXPECT_THAT(text, HasSubstr("/record/events/../../etc/x.jpg"));
    EXPECT_THAT(text, HasSubstr("/record/events/001/x?y=1.jpg"));
    EXPECT_THAT(text, HasSubstr("Malformed event timestamp."));
}

TEST_F(Camera_Client, alarm_list_query_and_pairs)
{
    const Timestamp time(1280390703, 250000);
    const int64_t start = 1280390703 + Timestamp::utc_offset() + 2;
    const std::string target =
        "/control/event.jpg?output=alarmlist&length=20&searchbytime_start=" + std::to_string(start);
    const std::string page = "[" + alarm_pair("01234500", "1280390703.25") + alarm_pair("99999901", "1280390710.0005") + "]";
    server().set_routes({{target, {200, page}}});
    Camera_MX camera(server().address(), 3);
    const std::vector<Camera_MX_Event> events = camera.getEventList(time, 20);
    EXPECT_THAT(server().targets(), ElementsAre(target));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].getEventId(), 12345);
    EXPECT_EQ(events[0].getImagePath(), "/record/events/012/345/E00000.jpg");
    EXPECT_EQ(events[0].getCamType(), 3);
    EXPECT_EQ(events[0].getTimestamp().time_value().sec(), 1280390703 - Timestamp::utc_offset());
    EXPECT_EQ(events[0].getTimestamp().usec(), 250000);
    EXPECT_EQ(events[1].getEventId(), 999999);
    EXPECT_EQ(events[1].getImagePath(), "/record/events/999/999/E00000.jpg");
    EXPECT_EQ(events[1].getTimestamp().usec(), 500);

    // An M15 time is already exact: no request.
    server().clear_log();
    const Timestamp exact = camera.getAccurateTime(events[0]);
    EXPECT_EQ(exact.time_value().sec(), events[0].getTimestamp().time_value().sec());
    EXPECT_EQ(exact.usec(), 250000);
    EXPECT_TRUE(server().targets().empty());
}

TEST_F(Camera_Client, list_length_is_capped)
{
    Camera_MX camera(server().address(), 1);
    EXPECT_TRUE(camera.getEventList(search_time, 4000000000u).empty());
    ASSERT_EQ(server().targets().size(), 1u);
    EXPECT_THAT(server().targets()[0], HasSubstr("&length=" + std::to_string(Camera_MX::max_event_list_length) + "&"));
}

TEST(Camera_Pages, malformed_alarm_pairs_are_logged_and_skipped)
{
    Ace_Log_Capture log;
    const std::string page = alarm_pair("0000100", "1.5") + alarm_pair("000000200", "2.5") + alarm_pair("00000300", "3") +
                             alarm_pair("ab000400", "4.5") + alarm_pair("00000500", "x.5") +
                             alarm_pair("00000600", "6.5");
    const std::vector<Camera_MX_Event> events = Camera_MX_Pages::alarmList(page, "cam");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].getEventId(), 6);
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("Event sequence number not 8 characters. 0000100\n"));
    EXPECT_THAT(text, HasSubstr("Event sequence number not 8 characters. 000000200\n"));
    EXPECT_THAT(text, HasSubstr("Malformed event timestamp. 3\n"));
    EXPECT_THAT(text, HasSubstr("ab000400"));
    EXPECT_THAT(text, HasSubstr("x.5"));
}

TEST(Camera_Pages, alarm_list_ends_at_a_missing_or_unquoted_value)
{
    const std::string last = alarm_pair("00000900", "9.5");
    const struct {
        std::string page;
        size_t events;
    } cases[] = {
        {alarm_pair("00000100", "1.5") + "{\"alarmimage\": \"00000200\"} " + "alarmimage=\"00000300\"", 1},
        {alarm_pair("00000100", "1.5") + "{\"alarmimage\": 00000200, \"timestamp\": \"2.5\"}" + last, 1},
        {alarm_pair("", "1.5") + last, 0},
        {"alarmimage='00000100' timestamp='1.5' " + last, 2},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Camera_MX_Pages::alarmList(c.page, "cam").size(), c.events) << c.page;
}

TEST_F(Camera_Client, accurate_time_from_the_image_information_page)
{
    const Camera_MX_Event event("", 1, 5, "/record/events/000/005/E00000.jpg", search_time);
    const std::string target = "/control/eventplayer?get_image_info=/record/events/000/005/E00000.jpg";
    const struct {
        std::string page;
        std::string result;
    } cases[] = {
        {"<p>Time: 2010-07-29 08:05:03.7", "2010-07-29-08-05-03-007"},
        {"a\n<td>2010-07-29 08:05:03.789</td>\n2010-07-29 08:05:03.111", "2010-07-29-08-05-03-789"},
        {"2010-07-29 08:05:03.7x", "Malformed accurate timestamp HTML"},
        {"2010-07-29 08:05:03.", "Malformed accurate timestamp HTML"},
        {"2010-07-29 08:05:04.123\n08:05:03.123", "Accurate timestamp not found"},
    };
    for (const auto& c : cases) {
        server().set_routes({{target, {200, c.page}}});
        Camera_MX camera(server().address(), 1);
        const Camera_MX_Event here(server().address(), 1, 5, event.getImagePath(), search_time);
        std::string result;
        try {
            result = camera.getAccurateTime(here).date_time_string("-", true);
        } catch (const std::runtime_error& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.result) << c.page;
    }
    EXPECT_EQ(server().targets().size(), std::size(cases));
    EXPECT_EQ(server().targets()[0], target);
}

TEST_F(Camera_Client, unknown_type_is_refused_without_a_request)
{
    Camera_MX camera(server().address(), 0);
    const Camera_MX_Event event(server().address(), 1, 5, "/record/events/000/005/E00000.jpg", search_time);
    EXPECT_EQ(error_text<std::runtime_error>([&] { camera.getEventList(search_time, 2); }), "Unknown cam type");
    EXPECT_EQ(error_text<std::runtime_error>([&] { camera.getAccurateTime(event); }), "Unknown cam type");
    EXPECT_TRUE(server().targets().empty());
}

TEST_F(Camera_Client, save_image_appends_the_image_and_requests_only_event_paths)
{
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\xff\xd9", 13);
    server().set_routes({{"/record/events/000/005/E00000.jpg", {200, jpeg}}});
    std::stringstream image;
    Camera_MX_Event(server().address(), 1, 5, "/record/events/000/005/E00000.jpg", search_time).saveImage(&image);
    EXPECT_EQ(image.str(), jpeg);

    for (const std::string path : {"/control/../record/events/1.jpg", "/record/events/../x.jpg",
                                   "/record/events/1.jpg?a=b", "/record/events//1.jpg", "/record/events/.jpg"}) {
        EXPECT_FALSE(Camera_MX::isEventImagePath(path)) << path;
        EXPECT_EQ(error_text<std::runtime_error>([&] {
                      Camera_MX_Event(server().address(), 1, 5, path, search_time).saveImage(&image);
                  }),
                  "Invalid event image path");
    }
    EXPECT_EQ(server().targets().size(), 1u);
}

TEST(Camera_Pages, split_string_and_quoted_values)
{
    const struct {
        std::string text;
        std::vector<std::string> fields;
    } splits[] = {
        {"a\n\nb\n", {"a", "empty", "b", "empty"}},
        {"", {"empty"}},
        {"one", {"one"}},
        {"\n", {"empty", "empty"}},
    };
    for (const auto& c : splits) {
        std::vector<std::string> fields{"before"};
        Camera_MX_Pages::splitString(c.text, "empty", fields, '\n');
        fields.erase(fields.begin());
        EXPECT_EQ(fields, c.fields) << c.text;
    }

    const struct {
        std::string text;
        std::string value;
        size_t position; // after the call, from 0
    } quoted[] = {
        {"{\"timestamp\": \"12.5\"}", "12.5", 19},
        {"timestamp='x'", "x", 12},
        {"timestamp= \t: \"\"", "", 15},
        {"timestamp=12", "", 0},
        {"timestamp=\"12", "", 0},
        {"timestamp", "", 0},
        {"time", "", 0},
    };
    for (const auto& c : quoted) {
        size_t position = 0;
        EXPECT_EQ(Camera_MX_Pages::extractQuotedValue(c.text, "timestamp", position), c.value) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST(Camera_Pages, secrets_are_masked_in_texts)
{
    const struct {
        std::string text;
        std::string secret;
        std::string masked;
    } cases[] = {
        {"user:pw@host and user:pw again", "user:pw", "***@host and *** again"},
        {"a*b", "*", "a***b"}, // the mask itself is not searched again
        {"**", "**", "***"},
        {"nothing", "", "nothing"},
        {"", "pw", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Camera_MX::withoutSecret(c.text, c.secret), c.masked) << c.text;
}

} // namespace
