// The vehicle classification table of a station.
//
// Each subclass (ORV_Vehicle_Class) says how many axles its vehicles have, between
// which limits each axle spacing lies, which weights it allows and to which subclass
// an over- or under-weight vehicle moves. The table (ORV_Vehicle_Classes) classifies a
// vehicle by its spacings, writes its axle-group string, reclassifies it by weight.
//
// Configuration: section "classes" for the table-wide settings and one section
// "subclass_N" per subclass (N in decimal without leading zeros):
//
//   [classes]
//   group_max_distance__m=1.75
//   unclassified_vehicle_subclass=140
//   [subclass_61]
//   category=2
//   max_GVW__kN=180
//   number_of_axles=2
//   min_axle_distance__m=2.5
//   max_axle_distance__m=4.5
//   max_axle_weight__kN=0,100;1,115
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_class.h"

class ORV_Conf;
class ORV_Vehicle;

class ORV_Vehicle_Class : public ORV_Object_Class<ORV_Vehicle_Class> {
public:
    // Axle indexes of one group (from 0 within the vehicle) and the largest allowed sum
    // of their weights (kN).
    using Axle_Group = std::pair<std::set<uint32_t>, float>;

    // Subclass 0, every limit 0, no spacings or groups.
    ORV_Vehicle_Class();
    // Reads the subclass from the configuration (see conf).
    ORV_Vehicle_Class(const ORV_Conf& conf, const unsigned& subclass);
    ORV_Vehicle_Class(const ORV_Vehicle_Class&) = default;
    ORV_Vehicle_Class& operator=(const ORV_Vehicle_Class&) = default;

    static std::string static_class_name() { return "vehicle_class"; }
    ~ORV_Vehicle_Class() override;
    void marshal(ACE_OutputCDR& cdr) const override;
    // A bad stream at the count of a spacing list or of the axle groups throws
    // std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Reads section "subclass_" + subclass. Missing required keys and values that are
    // no numbers throw std::invalid_argument (the configuration's and the conversion's
    // texts); so do spacing lists of the wrong length and weight groups that are not
    // "axles,limit" pairs.
    void conf(const ORV_Conf& conf, const unsigned& subclass);

    unsigned subclass() const { return subclass_; }
    // Number of minimum axle distances + 1.
    unsigned number_of_axles() const;
    // The spacings are as many as the class has and each lies within its limits (both
    // included).
    bool matches(const std::vector<float>& axle_distances) const;
    // Smallest minimum / largest maximum spacing; 0 for a class without spacings.
    float shortest_axle_distance() const;
    float longest_axle_distance() const;
    // A maximum gross weight is set (not 0) and gvw is above it.
    bool exceeds_max_gvw(const float& gvw) const;
    // Axle indexes of every group whose summed weight is above its limit; empty when a
    // group names an axle that `axle_weights` does not hold.
    std::set<unsigned> overloaded_groups(const std::vector<float>& axle_weights) const;

    float upper_GVW_limit() const { return upper_gvw_limit_; }
    unsigned reclassify_up_to() const { return up_to_; }
    float lower_GVW_limit() const { return lower_gvw_limit_; }
    unsigned reclassify_down_to() const { return down_to_; }

    unsigned category() const { return category_; }
    float max_GVW() const { return max_gvw_; }
    const std::set<Axle_Group>& axle_groups() const { return axle_groups_; }
    const std::vector<float>& min_axle_distances() const { return min_axle_distances_; }
    const std::vector<float>& max_axle_distances() const { return max_axle_distances_; }
    // Percentage per group g and k, stored under g - 1 and k - 1.
    const std::map<uint32_t, std::map<uint32_t, uint32_t>>& group_ratios() const { return group_ratios_; }

private:
    uint32_t subclass_ = 0;
    uint32_t category_ = 0;
    float max_gvw_ = 0;
    std::set<Axle_Group> axle_groups_;
    float upper_gvw_limit_ = 0;
    uint32_t up_to_ = 0;
    float lower_gvw_limit_ = 0;
    uint32_t down_to_ = 0;
    std::vector<float> min_axle_distances_;
    std::vector<float> max_axle_distances_;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> group_ratios_;
};

class ORV_Vehicle_Classes : public ORV_Object_Class<ORV_Vehicle_Classes> {
public:
    // No classes, group distance 1.75 m, unclassified subclass 140.
    ORV_Vehicle_Classes();
    ORV_Vehicle_Classes(const ORV_Vehicle_Classes&) = default;
    ORV_Vehicle_Classes& operator=(const ORV_Vehicle_Classes&) = default;

    static std::string static_class_name() { return "vehicle_classes"; }
    ~ORV_Vehicle_Classes() override;
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // Replaces the classes by the "subclass_N" sections of the configuration (in its
    // section order) and takes the settings of section "classes" (defaults where they
    // are missing or unreadable). A class that cannot be read throws; the classes read
    // before it stay.
    void conf(const ORV_Conf& conf);

    // std::out_of_range for a subclass the table does not hold.
    ORV_Vehicle_Class& operator[](const unsigned& subclass);
    const ORV_Vehicle_Class& operator[](const unsigned& subclass) const;
    bool has_subclass(const unsigned& subclass) const;
    // Some class describes vehicles with exactly one axle.
    bool has_single_axle_class() const;
    const std::map<uint32_t, ORV_Vehicle_Class>& classes() const { return classes_; }

    // Subclass of the first class (ascending) that the spacings match; the unclassified
    // subclass when none does.
    unsigned classify(const std::vector<float>& axle_distances) const;
    unsigned classify(const ORV_Vehicle& vehicle) const;
    // Axle-group string: a spacing up to the group distance keeps the next axle in the
    // group. "1" for no spacings.
    std::string groups(const std::vector<float>& axle_distances) const;
    std::string groups(const ORV_Vehicle& vehicle) const;

    // Table-wide spacing limits: the configured (or stored) value when not 0, else the
    // preset one, else computed from the classes; a value found is kept. 0 without
    // classes.
    float max_axle_distance() const;
    float min_axle_distance() const;
    // The configured group distance when not 0; otherwise the smallest non-zero
    // shortest spacing of the classes (3.4028235e38 when there is none), kept for later
    // calls; 0 without classes.
    float group_max_distance() const;
    unsigned unclassified_vehicle_subclass() const { return unclassified_subclass_; }
    std::string country_code() const { return country_code_; }

    // Moves the vehicle up or down the subclass chain by its gross weight, setting flag
    // bit 0x200 at each move; at most 8 moves. Returns the number of moves.
    unsigned reclassify(ORV_Vehicle& vehicle) const;

private:
    // Smallest non-zero shortest spacing of the classes; FLT_MAX when every class
    // gives 0.
    float smallest_class_distance() const;

    std::map<uint32_t, ORV_Vehicle_Class> classes_;
    float group_distance_ = 1.75f;
    float preset_max_distance_ = 0;
    float preset_min_distance_ = 0;
    // Computed on first use when 0, then kept (and marshalled).
    mutable float max_distance_ = 0;
    mutable float min_distance_ = 0;
    uint32_t unclassified_subclass_ = 140;
    std::string country_code_;
    // Group distance found from the classes when the configured one is 0; in memory only.
    mutable float computed_group_distance_ = 0;
};

// The fewest bytes a class takes in the table's stream form: seven numbers and four
// counts.
template <>
struct orv_cdr::min_size<ORV_Vehicle_Class> {
    static constexpr size_t value = 44;
};
