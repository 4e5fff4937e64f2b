// The bridge to the compiled weighing library: conversions between the library's types
// and the arrays of the weighing library's runtime (platform/mx/mx_array.h), and the
// channel map object.
//
// Every conversion into arrays returns a new array that the caller owns and frees with
// mxDestroyArray, or null when the runtime could not make an array; nothing made on the
// way is left behind, also when a getter throws. Numbers are 1 x 1 double matrices,
// structs are struct arrays of one row, fields are made in the order given below.
//
//   signal matrix     samples x ((time ? 1 : 0) + analogue channels + axle columns):
//                     time i x (1 / rate in single precision); each analogue channel
//                     less its offset at sample 0 (when it has offsets), 0.0 for a
//                     channel without samples; axle column k is 1.0 where the sample
//                     index lies in the on-intervals, widened to at least one sample,
//                     of the first digital channel whose label contains "axle" + k.
//   vehicles          1 x V: timestamp, event_timestamp (seconds), v, subclass, axle
//                     (1 x A struct: t0, x, v, bw, cw), groups (text), lane,
//                     axle_distance (1 x (D + 1): 0, then the D distances), flags, rcs,
//                     temp.
//   influence lines   1 x L: xL, dx, v (1 x K row of the ordinates).
//   configuration     1 x 1, a field per section; in it a field per distinct key name
//                     (text before the first "__"), each a 1 x 1 struct of unit (text
//                     after the first "__") and value (the value read as a float). Of
//                     keys sharing a name the later in key order fills the field.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orv/orv_object_class.h"
#include "platform/mx/mx_array.h"

class ORV_ACQ_Data;
class ORV_Conf;
class ORV_IL;
class ORV_Vehicle;

// An ordered list of channel names.
class ORV_Channel_Map : public ORV_Object_Class<ORV_Channel_Map> {
public:
    ORV_Channel_Map();
    ORV_Channel_Map(const ORV_Channel_Map&) = default;
    ORV_Channel_Map& operator=(const ORV_Channel_Map&) = default;
    ~ORV_Channel_Map() override;

    static std::string static_class_name() { return "map"; }
    // Entry count, then each entry as a string. The version is not used.
    void marshal(ACE_OutputCDR& cdr) const override;
    // A count the stream cannot hold throws std::underflow_error("Invalid
    // ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::vector<std::string> entries;
};

namespace zeb {

// An array owned until it is handed on with release().
struct Array_Deleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, Array_Deleter>;

// The signal matrix. A channel with fewer samples than the block throws the channel's
// std::out_of_range; a time column of a block with samples at rate 0 throws
// std::invalid_argument.
mxArray* orv_acq_data2mxarray(const ORV_ACQ_Data& block, const unsigned& number_of_axles, const bool& with_time);
mxArray* orv_vehicles2mxarray(const std::vector<ORV_Vehicle>& vehicles);
mxArray* orv_ils2mxarray(const std::vector<ORV_IL>& ils);
// A value that is not a number throws the float getter's std::invalid_argument.
mxArray* orv_conf2mxarray(const ORV_Conf& conf);

// One vehicle per element of a vehicle struct array. A null array, or a missing field
// of a vehicle, throws std::invalid_argument("zeb::mxarray2orv_vehicles(const mxArray*
// const &)") once the fields before it are read; a field of the wrong kind counts as
// missing. A missing field of an axle leaves that value at its default. An
// "axle_distance" without elements throws std::length_error.
std::vector<ORV_Vehicle> mxarray2orv_vehicles(const mxArray* const& array);

// Sets a 1 x 1 double matrix holding value as the field; false when it could not be made.
bool set_double_field(mxArray* array, const size_t& index, const char* field, const double& value);
// The first double of the field: false when the field is missing, is not a double
// matrix or has no element (then value is not changed).
bool get_double_field(const mxArray* array, const size_t& index, const char* field, double& value);
// As get_double_field, rounded to a float.
bool get_float_field(const mxArray* array, const size_t& index, const char* field, float& value);
// As get_double_field, truncated toward zero to 64 bits whose low 32 bits are the value
// (-1.0 gives 4294967295); a double outside the 64-bit range or not a number counts as
// missing.
bool get_unsigned_field(const mxArray* array, const size_t& index, const char* field, uint32_t& value);
// The text of a character-array field; false when the field is missing, is not text, or
// the runtime has no memory for the copy.
bool get_string_field(const mxArray* array, const size_t& index, const char* field, std::string& value);

} // namespace zeb
