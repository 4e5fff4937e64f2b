// Bases of the engine's protocol messages and the types of the values they carry.
//
// Every message is an ORV_Object whose class name begins with "msg_". A message
// that carries nothing derives from ORV_MSG_Base and marshals to no bytes; a
// message that carries one value derives from ORV_MSG_Scalar_Base<T> and
// marshals to the value's form and nothing else. The concrete classes derive
// through ORV_Object_Class (see orv_messages.h), which supplies create, clone,
// class_name and version from the derived class's static_class_name.
//
// Wire forms of the value types (CDR, little-endian, aligned from the start of
// the stream; see orv_marshal_demarshal.h):
//
//   float, unsigned, std::string               the primitive
//   pair                                        first, then second
//   vector                                      count, then the elements
//   map                                         count, then key and value per
//                                               entry in ascending key order
//   Timestamp                                   seconds, microseconds
//   ORV_Packed_Object                           its nested form
//   ORV_Conf                                    its own marshal/demarshal (the
//                                               only form that depends on the
//                                               format version); copied with its
//                                               copy constructor, which clears
//                                               the read-failed flag
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_conf.h"
#include "orv/orv_fs.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_class.h"
#include "orv/orv_packed_object.h"
#include "utils/timestamp.h"

// Queue lengths by queue name.
using ORV_Engine_Queue_Status = std::map<std::string, unsigned>;
// Per process: (running, load).
using ORV_Engine_Process_Status = std::map<std::string, std::pair<bool, float>>;

// The entries of directory and zip-file listings are Filename_Stat_Pair (orv_fs.h):
// the file's name and two status values, carried unchanged.

// The value types of the messages, named after their structure.
namespace orv_msg {

using String_Bool = std::pair<std::string, bool>;
using String_String = std::pair<std::string, std::string>;
using Replay_Start = std::pair<std::pair<std::string, std::string>, std::pair<bool, int>>;
using Replay_Replayed =
    std::pair<std::pair<std::string, bool>, std::pair<std::pair<unsigned, unsigned>, std::pair<float, unsigned>>>;
using Unsigned_Vector = std::vector<unsigned>;
using Timestamp_Vector = std::vector<Timestamp>;
using String_Lines = std::pair<std::string, std::vector<std::string>>;
using String_Packed_Objects = std::pair<std::string, std::vector<ORV_Packed_Object>>;
using String_Packed_Object = std::pair<std::string, ORV_Packed_Object>;
using Packed_Object_String = std::pair<ORV_Packed_Object, std::string>;
using FS_Queue_Status = std::map<unsigned, std::pair<std::string, unsigned>>;
using Process_And_Queue_Status = std::pair<ORV_Engine_Process_Status, ORV_Engine_Queue_Status>;

} // namespace orv_msg

// Base of every message. Adds no field: a message without a value is its time
// stamp, path and list of strings. Writes and reads nothing.
class ORV_MSG_Base : public ORV_Object {
public:
    ORV_MSG_Base() = default;
    ORV_MSG_Base(const ORV_MSG_Base&) = default;
    ORV_MSG_Base& operator=(const ORV_MSG_Base&) = default;
    ~ORV_MSG_Base() override = default;

    void marshal(ACE_OutputCDR&) const override {}
    void demarshal(ACE_InputCDR&, const unsigned&) override {}
    unsigned version() const override { return 25; }
};

// Base of every message that carries one value of type T. The value is the
// whole wire content of the message.
template <class T>
class ORV_MSG_Scalar_Base : public ORV_MSG_Base {
public:
    using value_type = T;

    // The value is T's default: 0, empty strings, false, empty containers, a
    // default packed object or configuration.
    ORV_MSG_Scalar_Base() : value_() {}
    explicit ORV_MSG_Scalar_Base(const T& value) : value_(value) {}
    ORV_MSG_Scalar_Base(const ORV_MSG_Scalar_Base&) = default;
    ORV_MSG_Scalar_Base& operator=(const ORV_MSG_Scalar_Base&) = default;
    ~ORV_MSG_Scalar_Base() override = default;

    void marshal(ACE_OutputCDR& cdr) const override { ::marshal(cdr, value_); }
    // Overwrites the value part by part in stream order; the version goes on to
    // the readers of the parts.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override
    {
        orv_cdr::read_element(cdr, value_, version);
    }

    // A copy of the value.
    virtual T value() const { return value_; }
    // The stored value, to read or change in place.
    virtual T& value_ref() { return value_; }
    virtual void set_value(const T& value) { value_ = value; }

protected:
    T value_;
};
