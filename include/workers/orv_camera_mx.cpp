#include "workers/orv_camera_mx.h"

#include "utils/convert.h"
#include "utils/throw.h"

#include <ace/Log_Msg.h>
#include <curl/curl.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

const std::string http_prefix = "http://";
const std::string control_path = "/control/";
const std::string player_list_path = "/control/player?eventlist";
const std::string alarm_list_path = "/control/event.jpg?output=alarmlist";
const std::string image_info_path = "/control/eventplayer?get_image_info=";
const std::string event_image_prefix = "/record/events/";
const std::string row_mark = "<td align=center><a title=\"Show event image\" onclick=\"return do_goto";

// An error line through the process-wide logger, with this file, the line and errno.
#define CAMERA_LOG_ERROR(line, format, text)                                                                 \
    do {                                                                                                       \
        ACE_Log_Msg* log_ = ACE_Log_Msg::instance();                                                           \
        log_->conditional_set(__FILE__, (line), -1, errno);                                                    \
        log_->log(LM_ERROR, format "\n", (text));                                                              \
    } while (0)

struct CurlHandle {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

template <class Value>
void set_option(CURL* curl, CURLoption option, Value value)
{
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        ORV_THROW(std::runtime_error, "curl_easy_setopt() failed");
}

std::string receive(const std::string& url)
{
    std::stringstream page;
    Camera_MX::httpGet(url, "", &page);
    return page.str();
}

bool is_name_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

} // namespace

long Camera_MX::request_timeout_seconds = 10;

Camera_MX_Event::Camera_MX_Event(const std::string& ip_address, int cam_type, int event_id,
                                 const std::string& image_path, const Timestamp& timestamp)
    : event_id(event_id), image_path(image_path), ip_address(ip_address), timestamp(timestamp), cam_type(cam_type)
{
}

void Camera_MX_Event::saveImage(std::stringstream* stream) const
{
    if (!Camera_MX::isEventImagePath(image_path))
        ORV_THROW(std::runtime_error, "Invalid event image path");
    Camera_MX::httpGet(http_prefix + ip_address + image_path, "", stream);
}

Camera_MX::Camera_MX(const std::string& ip_address, int cam_type) : ip_address(ip_address), cam_type(cam_type) {}

int Camera_MX::getType()
{
    if (cam_type != 0)
        return cam_type;
    const std::string page = receive(http_prefix + ip_address + control_path);
    const char* const models[] = {"MOBOTIX M10", "MOBOTIX M12", "MOBOTIX M15"};
    for (int i = 0; i < 3; ++i) {
        if (page.find(models[i]) != std::string::npos) {
            cam_type = i + 1;
            break;
        }
    }
    return cam_type;
}

void Camera_MX::httpGet(const std::string& url, const std::string& userpwd, std::ostream* stream)
{
    std::unique_ptr<CURL, CurlHandle> curl(curl_easy_init());
    if (!curl)
        ORV_THROW(std::runtime_error, "curl_easy_init() failed");
    char error_text[CURL_ERROR_SIZE > 256 ? CURL_ERROR_SIZE : 256] = {};
    set_option(curl.get(), CURLOPT_CONNECTTIMEOUT, 5L);
    set_option(curl.get(), CURLOPT_TIMEOUT, request_timeout_seconds);
    set_option(curl.get(), CURLOPT_ERRORBUFFER, error_text);
    set_option(curl.get(), CURLOPT_URL, url.c_str());
    set_option(curl.get(), CURLOPT_WRITEFUNCTION, &Camera_MX::writeToStream);
    set_option(curl.get(), CURLOPT_WRITEDATA, static_cast<void*>(stream));
    if (!userpwd.empty()) {
        set_option(curl.get(), CURLOPT_USERPWD, userpwd.c_str());
        set_option(curl.get(), CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    const CURLcode result = curl_easy_perform(curl.get());
    curl.reset();
    if (result != CURLE_OK)
        ORV_THROW(std::runtime_error, "curl_easy_perform() failed : " + withoutSecret(error_text, userpwd));
}

std::string Camera_MX::withoutSecret(std::string text, const std::string& secret)
{
    if (secret.empty())
        return text;
    const std::string mask = "***";
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size()))
        text.replace(at, secret.size(), mask);
    return text;
}

size_t Camera_MX::writeToStream(char* data, size_t size, size_t count, void* stream)
{
    const size_t length = size * count;
    std::ostream* out = static_cast<std::ostream*>(stream);
    if (out->good())
        out->write(data, static_cast<std::streamsize>(length));
    return length;
}

bool Camera_MX::isEventImagePath(const std::string& path)
{
    const std::string suffix = ".jpg";
    if (path.size() <= event_image_prefix.size() + suffix.size() || path.compare(0, event_image_prefix.size(), event_image_prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // Folders and the file name: runs of name characters joined by single slashes.
    const size_t end = path.size() - suffix.size();
    bool run = false;
    for (size_t i = event_image_prefix.size(); i < end; ++i) {
        if (path[i] == '/') {
            if (!run)
                return false;
            run = false;
        } else if (is_name_char(path[i])) {
            run = true;
        } else {
            return false;
        }
    }
    return run;
}

std::vector<Camera_MX_Event> Camera_MX::getEventList(const Timestamp& time, unsigned length)
{
    if (length > max_event_list_length)
        length = max_event_list_length;
    if (cam_type == 1 || cam_type == 2)
        return getEventListM10M12(time, length);
    if (cam_type == 3)
        return getEventListM15(time, length);
    ORV_THROW(std::runtime_error, "Unknown cam type");
}

Timestamp Camera_MX::getAccurateTime(const Camera_MX_Event& event)
{
    if (cam_type == 1 || cam_type == 2)
        return getAccurateTimeM10M12(event);
    if (cam_type == 3)
        return event.getTimestamp();
    ORV_THROW(std::runtime_error, "Unknown cam type");
}

std::vector<Camera_MX_Event> Camera_MX::getEventListM10M12(const Timestamp& time, unsigned length)
{
    const std::string url = http_prefix + ip_address + player_list_path + "&length=" + std::to_string(length) +
                            "&s_year=" + time.year_string() + "&s_month=" + time.month_string() +
                            "&s_day=" + time.day_string() + "&s_hour=" + time.hour_string() +
                            "&s_min=" + time.minute_string() + "&s_sec=" + time.second_string() + "&search=Go";
    return Camera_MX_Pages::playerList(receive(url), ip_address, time);
}

std::vector<Camera_MX_Event> Camera_MX::getEventListM15(const Timestamp& time, unsigned length)
{
    const int64_t start = static_cast<int64_t>(time.time_value().sec()) + Timestamp::utc_offset() + length / 10;
    const std::string url = http_prefix + ip_address + alarm_list_path + "&length=" + std::to_string(length) +
                            "&searchbytime_start=" + std::to_string(start);
    return Camera_MX_Pages::alarmList(receive(url), ip_address);
}

Timestamp Camera_MX::getAccurateTimeM10M12(const Camera_MX_Event& event)
{
    if (!isEventImagePath(event.getImagePath()))
        ORV_THROW(std::runtime_error, "Invalid event image path");
    return Camera_MX_Pages::accurateTime(receive(http_prefix + event.getIpAddress() + image_info_path +
                                                 event.getImagePath()),
                                         event);
}

void Camera_MX::splitString(const std::string& text, const std::string& filler, std::vector<std::string>& fields,
                            char separator)
{
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        const std::string field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        fields.push_back(field.empty() ? filler : field);
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

std::string Camera_MX::extractQuotedValue(const std::string& text, const std::string& key, size_t& position)
{
    const size_t found = text.find(key, position);
    if (found == std::string::npos)
        return "";
    // The character right after the key (its closing quote or an equals sign) is passed over.
    size_t at = found + key.size() + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ':'))
        ++at;
    if (at >= text.size())
        return "";
    const char quote = text[at];
    if (quote != '"' && quote != '\'')
        return "";
    const size_t close = text.find(quote, at + 1);
    if (close == std::string::npos)
        return "";
    position = close;
    return text.substr(at + 1, close - at - 1);
}

std::vector<Camera_MX_Event> Camera_MX_Pages::playerList(const std::string& page, const std::string& ip_address,
                                                         const Timestamp& time)
{
    std::vector<std::string> rows;
    splitString(page, "empty", rows, '\n');
    const std::string year_mark = time.year_string() + "-";
    std::vector<Camera_MX_Event> events;
    for (const std::string& row : rows) {
        if (row.find(row_mark) == std::string::npos)
            continue;
        const size_t a = row.find('(');
        const size_t b = a == std::string::npos ? std::string::npos : row.find(')', a);
        if (a == std::string::npos || b == std::string::npos || b - a > 10)
            continue;
        int event_id = 0;
        try {
            event_id = Convert::str2int(row.substr(a + 1, b - a - 1));
        } catch (const std::invalid_argument&) {
            continue;
        }
        const size_t p = row.find(event_image_prefix);
        if (p == std::string::npos || p < 79 || p > 100)
            continue;
        const size_t q = row.find(".jpg", p);
        if (q == std::string::npos || q > p + 40)
            continue;
        const std::string image_path = row.substr(p, q + 4 - p);
        const size_t y = row.find(year_mark);
        if (y == std::string::npos)
            continue;
        const size_t g = row.find('>', y + 17);
        if (g == std::string::npos || g - y > 40)
            continue;
        if (event_id < 0 || event_id > Camera_MX::max_event_id) {
            CAMERA_LOG_ERROR(__LINE__, "Event number out of range. %s", row.substr(a + 1, b - a - 1).c_str());
            continue;
        }
        if (!Camera_MX::isEventImagePath(image_path)) {
            CAMERA_LOG_ERROR(__LINE__, "Invalid event image path. %s", image_path.c_str());
            continue;
        }
        std::string stamp = row.substr(y, 10) + "-" + row.substr(g + 1, 8);
        for (char& c : stamp)
            if (c == ':')
                c = '-';
        Timestamp when;
        try {
            when = Timestamp(stamp, "-");
        } catch (const std::invalid_argument&) {
            CAMERA_LOG_ERROR(__LINE__, "Malformed event timestamp. %s", stamp.c_str());
            continue;
        }
        if (when.date_time_string("-", false) != stamp)
            when -= Timestamp(3600, 0);
        events.emplace_back(ip_address, 1, event_id, image_path, when);
    }
    return events;
}

std::vector<Camera_MX_Event> Camera_MX_Pages::alarmList(const std::string& page, const std::string& ip_address)
{
    std::vector<Camera_MX_Event> events;
    size_t position = 0;
    for (;;) {
        const std::string sequence = extractQuotedValue(page, "alarmimage", position);
        if (sequence.empty())
            break;
        const std::string stamp = extractQuotedValue(page, "timestamp", position);
        if (stamp.empty())
            break;
        if (sequence.size() != 8) {
            CAMERA_LOG_ERROR(__LINE__, "Event sequence number not 8 characters. %s", sequence.c_str());
            continue;
        }
        if (stamp.find('.') == std::string::npos) {
            CAMERA_LOG_ERROR(__LINE__, "Malformed event timestamp. %s", stamp.c_str());
            continue;
        }
        unsigned event_id = 0;
        double seconds = 0;
        try {
            event_id = Convert::str2unsigned(sequence.substr(0, 6));
        } catch (const std::invalid_argument&) {
            CAMERA_LOG_ERROR(__LINE__, "Malformed event sequence number. %s", sequence.c_str());
            continue;
        }
        try {
            seconds = Convert::str2double(stamp);
        } catch (const std::invalid_argument&) {
            CAMERA_LOG_ERROR(__LINE__, "Malformed event timestamp. %s", stamp.c_str());
            continue;
        }
        // Seconds beyond what a time stamp holds cannot be an event of a camera.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
            CAMERA_LOG_ERROR(__LINE__, "Malformed event timestamp. %s", stamp.c_str());
            continue;
        }
        const std::string image_path =
            event_image_prefix + sequence.substr(0, 3) + "/" + sequence.substr(3, 3) + "/E00000.jpg";
        const double whole = std::floor(seconds);
        const auto usec = static_cast<int64_t>(std::llround((seconds - whole) * 1e6));
        const Timestamp when(static_cast<int64_t>(whole) - Timestamp::utc_offset(), usec);
        events.emplace_back(ip_address, 3, static_cast<int>(event_id), image_path, when);
    }
    return events;
}

Timestamp Camera_MX_Pages::accurateTime(const std::string& page, const Camera_MX_Event& event)
{
    std::vector<std::string> lines;
    splitString(page, "empty", lines, '\n');
    const Timestamp time = event.getTimestamp();
    const std::string key = time.date_string("-") + " " + time.time_string(":") + ".";
    for (const std::string& line : lines) {
        const size_t at = line.find(key);
        if (at == std::string::npos)
            continue;
        int milliseconds = 0;
        try {
            milliseconds = Convert::str2int(line.substr(at + key.size(), 3));
        } catch (const std::invalid_argument&) {
            ORV_THROW(std::runtime_error, "Malformed accurate timestamp HTML");
        }
        return Timestamp(time.time_value().sec(), static_cast<int64_t>(time.usec()) + int64_t{milliseconds} * 1000);
    }
    ORV_THROW(std::runtime_error, "Accurate timestamp not found");
}
