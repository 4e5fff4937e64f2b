#include "orv/orv_speed.h"

#include <cmath>
#include <vector>

#include "orv/orv_marshal_demarshal.h"

ORV_Speed::ORV_Speed() = default;

ORV_Speed::~ORV_Speed() = default;

void ORV_Speed::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, static_cast<uint32_t>(lanes_.size()));
    std::vector<float> values;
    for (const auto& [lane, entry] : lanes_) {
        ::marshal(cdr, lane);
        ::marshal(cdr, entry.first);
        values.assign(entry.second.begin(), entry.second.end());
        ::marshal(cdr, values);
    }
}

void ORV_Speed::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ACE_CDR::ULong n = 0;
    ::demarshal(cdr, n, version);
    lanes_.clear();
    // A lane takes at least 12 bytes: lane, speed and measurement count.
    if (!cdr.good_bit() || !orv_cdr::fits(cdr, n, 12)) {
        orv_cdr::fail(cdr);
        return;
    }
    std::vector<float> values;
    for (ACE_CDR::ULong i = 0; i < n; ++i) {
        ACE_CDR::ULong lane = 0;
        float speed = 0;
        ACE_CDR::ULong m = 0;
        ::demarshal(cdr, lane, version);
        ::demarshal(cdr, speed, version);
        ::demarshal(cdr, m, version);
        if (!cdr.good_bit() || !orv_cdr::fits(cdr, m, sizeof(float))) {
            orv_cdr::fail(cdr);
            return;
        }
        values.resize(m);
        if (m != 0 && !orv_cdr::read_array(cdr, values.data(), m))
            return;
        auto& entry = lanes_[lane];
        entry.first = speed;
        entry.second = std::multiset<float>(values.begin(), values.end());
    }
}

float& ORV_Speed::speed(const unsigned& lane)
{
    return lanes_[lane].first;
}

std::multiset<float>& ORV_Speed::speeds(const unsigned& lane)
{
    return lanes_[lane].second;
}

float ORV_Speed::speed(const unsigned& lane) const
{
    const auto it = lanes_.find(lane);
    if (it == lanes_.end() || it->second.second.empty())
        return 0.0f;
    return std::fabs(it->second.first);
}

bool ORV_Speed::has_speeds(const unsigned& lane) const
{
    const auto it = lanes_.find(lane);
    return it != lanes_.end() && !it->second.second.empty();
}
