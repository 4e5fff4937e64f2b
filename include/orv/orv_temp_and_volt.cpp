#include "orv/orv_temp_and_volt.h"

#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/throw.h"

namespace {

const char* const voltage_name = "Ub";

} // namespace

ORV_Temp_And_Volt::ORV_Temp_And_Volt() = default;

ORV_Temp_And_Volt::~ORV_Temp_And_Volt() = default;

std::string ORV_Temp_And_Volt::static_class_name()
{
    return "tempandvolt";
}

void ORV_Temp_And_Volt::marshal(ACE_OutputCDR& cdr) const
{
    cdr.write_ulong(static_cast<ACE_CDR::ULong>(values_.size()));
    for (const auto& [name, value] : values_) {
        ::marshal(cdr, name);
        ::marshal(cdr, value);
    }
}

void ORV_Temp_And_Volt::demarshal(ACE_InputCDR& cdr, const unsigned& /*version*/)
{
    // An entry takes at least a name count and a value.
    const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 8);
    values_.clear();
    for (ACE_CDR::ULong i = 0; i < n && cdr.good_bit(); ++i) {
        std::string name;
        float value = 0;
        ::demarshal(cdr, name);
        ::demarshal(cdr, value);
        if (cdr.good_bit())
            values_[name] = value;
    }
}

std::set<std::string> ORV_Temp_And_Volt::temp_names()
{
    std::set<std::string> names;
    for (char digit = '1'; digit <= '5'; ++digit)
        names.insert(std::string("T") + digit);
    names.insert("Ti");
    return names;
}

std::set<std::string> ORV_Temp_And_Volt::volt_names()
{
    return {voltage_name};
}

bool ORV_Temp_And_Volt::is_temp_name(const std::string& name)
{
    return temp_names().count(name) != 0;
}

bool ORV_Temp_And_Volt::is_volt_name(const std::string& name)
{
    return volt_names().count(name) != 0;
}

float ORV_Temp_And_Volt::temp(const std::string& name) const
{
    if (!is_temp_name(name))
        ORV_THROW(std::invalid_argument, "float temp(const std::string&) const");
    const auto it = values_.find(name);
    return it == values_.end() ? -273.0f : it->second;
}

float ORV_Temp_And_Volt::volt(const std::string& name) const
{
    if (!is_volt_name(name))
        ORV_THROW(std::invalid_argument, "float volt(const std::string&) const");
    const auto it = values_.find(voltage_name);
    return it == values_.end() ? 0.0f : it->second;
}

std::string ORV_Temp_And_Volt::text(const std::string& unit) const
{
    std::string line;
    const auto add_temperature = [&](const std::string& name) {
        const double converted = Convert::convert_units(temp(name), "C", unit);
        line += name + "=" + float2str(static_cast<float>(converted), unit) + " ";
    };
    for (char digit = '1'; digit <= '5'; ++digit)
        add_temperature(std::string("T") + digit);
    add_temperature("Ti");
    line += std::string(voltage_name) + "=" + float2str(volt(voltage_name), "V");
    return line;
}
