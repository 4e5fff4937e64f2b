// The station's temperatures and supply voltage at the time a block was acquired.
//
// Values are kept by name. The names that can be asked for are fixed: the
// temperatures T1 to T5 and Ti (degrees Celsius) and the voltage Ub (volts). A
// stored object may bring other names; they are kept and written back, but cannot
// be asked for.
#pragma once

#include <map>
#include <set>
#include <string>

#include "orv/orv_object_class.h"

class ORV_Temp_And_Volt : public ORV_Object_Class<ORV_Temp_And_Volt> {
public:
    ORV_Temp_And_Volt();
    ORV_Temp_And_Volt(const ORV_Temp_And_Volt&) = default;
    ORV_Temp_And_Volt& operator=(const ORV_Temp_And_Volt&) = default;
    ~ORV_Temp_And_Volt() override;

    static std::string static_class_name();

    // Count, then name and value of each entry in byte order of the names.
    void marshal(ACE_OutputCDR& cdr) const override;
    // The format version is not used. A count the stream cannot hold throws
    // std::underflow_error "Invalid ACE_Message_Block contents".
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    // T1, T2, T3, T4, T5 and Ti.
    static std::set<std::string> temp_names();
    // Ub.
    static std::set<std::string> volt_names();
    static bool is_temp_name(const std::string& name);
    static bool is_volt_name(const std::string& name);

    // The stored temperature, -273 when none is stored; std::invalid_argument for a
    // name that is not a temperature name.
    float temp(const std::string& name) const;
    // The stored voltage, 0 when none is stored; std::invalid_argument for a name that
    // is not a voltage name.
    float volt(const std::string& name) const;

    // One display line: "T1=.. T2=.. T3=.. T4=.. T5=.. Ti=.. Ub=..", the temperatures
    // converted from degrees Celsius to unit, each value with the decimals of its unit.
    std::string text(const std::string& unit) const;

private:
    std::map<std::string, float> values_;
};
