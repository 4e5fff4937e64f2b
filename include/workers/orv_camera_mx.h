// Client of the network cameras that photograph the vehicles: the camera's model, its
// list of recorded events, the exact time of an event and the event's JPEG image, each
// fetched with one plain HTTP GET on the caller's thread.
//
// Every failure is a std::runtime_error (or the std::invalid_argument of a number
// conversion); nothing is held between requests.
#pragma once

#include "utils/timestamp.h"

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// One event recorded by a camera: its number, the request path of its image, the camera
// that holds it, its local wall-clock time and the list form it was read from (1 for the
// player list, 3 for the alarm list).
class Camera_MX_Event {
public:
    Camera_MX_Event(const std::string& ip_address, int cam_type, int event_id, const std::string& image_path,
                    const Timestamp& timestamp);

    int getEventId() const { return event_id; }
    std::string getImagePath() const { return image_path; }
    std::string getIpAddress() const { return ip_address; }
    Timestamp getTimestamp() const { return timestamp; }
    int getCamType() const { return cam_type; }

    // Appends the event's image, as the camera sends it, to the stream's output side.
    // An image path outside the event-image shape is not requested: it throws
    // "Invalid event image path".
    void saveImage(std::stringstream* stream) const;

private:
    int event_id;
    std::string image_path;
    std::string ip_address;
    Timestamp timestamp;
    int cam_type;
};

class Camera_MX {
public:
    // Largest list length asked of a camera; longer requests are cut to it.
    static constexpr unsigned max_event_list_length = 1000;
    // Event numbers have at most six digits: larger ones are skipped when a list is read.
    static constexpr int max_event_id = 999999;

    Camera_MX(const std::string& ip_address, int cam_type);

    // 1, 2 or 3 for the three known models, 0 while the control page names none. Once
    // known, the model is returned without a request.
    int getType();

    std::vector<Camera_MX_Event> getEventList(const Timestamp& time, unsigned length);
    Timestamp getAccurateTime(const Camera_MX_Event& event);

    // One GET of url; the body (of an error page too) is appended to stream. A non-empty
    // userpwd is sent with basic authentication. Throws "curl_easy_init() failed",
    // "curl_easy_setopt() failed" or "curl_easy_perform() failed : " + libcurl's text.
    static void httpGet(const std::string& url, const std::string& userpwd, std::ostream* stream);
    // The text with every occurrence of secret (when not empty) replaced by "***".
    static std::string withoutSecret(std::string text, const std::string& secret);
    // The write callback: appends the chunk while the stream is good and always takes it.
    static size_t writeToStream(char* data, size_t size, size_t count, void* stream);

    // Whole-request time-out of httpGet in seconds; a test may shorten it.
    static long request_timeout_seconds;

    // Whether path has the shape of an event image path: "/record/events/", then
    // folders and a file name of letters, digits and underscores, ending in ".jpg".
    static bool isEventImagePath(const std::string& path);

private:
    friend struct Camera_MX_Pages;

    std::vector<Camera_MX_Event> getEventListM10M12(const Timestamp& time, unsigned length);
    std::vector<Camera_MX_Event> getEventListM15(const Timestamp& time, unsigned length);
    Timestamp getAccurateTimeM10M12(const Camera_MX_Event& event);

    static void splitString(const std::string& text, const std::string& filler, std::vector<std::string>& fields,
                            char separator);
    static std::string extractQuotedValue(const std::string& text, const std::string& key, size_t& position);

    std::string ip_address;
    int cam_type;
};

// The readers of the camera's pages, apart from the requests so that they can be run on
// any text.
struct Camera_MX_Pages {
    // Rows of the player list (M10 and M12 cameras) searched for events of year's year.
    static std::vector<Camera_MX_Event> playerList(const std::string& page, const std::string& ip_address,
                                                   const Timestamp& time);
    // Pairs of the alarm list (M15 cameras).
    static std::vector<Camera_MX_Event> alarmList(const std::string& page, const std::string& ip_address);
    // The event's time refined by the milliseconds of the image information page.
    static Timestamp accurateTime(const std::string& page, const Camera_MX_Event& event);

    static void splitString(const std::string& text, const std::string& filler, std::vector<std::string>& fields,
                            char separator)
    {
        Camera_MX::splitString(text, filler, fields, separator);
    }
    static std::string extractQuotedValue(const std::string& text, const std::string& key, size_t& position)
    {
        return Camera_MX::extractQuotedValue(text, key, position);
    }
};
