// Base class of every object the library stores in files, carries in a unit of
// work or sends as a message.
//
// Every object carries a time stamp, the path it was read from and a list of
// strings. None of the three is part of what `marshal` writes: a packed object
// keeps them beside the marshalled fields (see orv_packed_object.h).
//
// A concrete class derives through ORV_Object_Class (orv_object_class.h), which
// gives `create`, `clone`, `class_name` and `version` from the class's static
// `static_class_name`. The class writes/reads its own fields in
// `marshal`/`demarshal` with the functions of orv_marshal_demarshal.h, reading
// fields added in a later format version only when the version it is given is at
// least that version.
#pragma once

#include <ace/CDR_Stream.h>

#include <string>
#include <vector>

#include "utils/timestamp.h"

class ORV_Packed_Object;
class ORV_ORU;

class ORV_Object {
public:
    // Time stamp = the current time, empty path, empty list of strings.
    ORV_Object();
    ORV_Object(const ORV_Object&) = default;
    ORV_Object& operator=(const ORV_Object&) = default;

    // The order of these operations is the class's table of virtual operations;
    // derived classes append theirs after add_to_average.
    virtual ~ORV_Object();
    // Base: throw std::runtime_error "Virtual constructor undefined for class '<name>'".
    virtual ORV_Object* create() const;
    virtual ORV_Object* clone() const;
    // Base: the time stamp field.
    virtual Timestamp timestamp() const;
    virtual void marshal(ACE_OutputCDR& cdr) const = 0;
    virtual void demarshal(ACE_InputCDR& cdr, const unsigned& version) = 0;
    virtual std::string class_name() const = 0;
    virtual unsigned version() const = 0;
    // Base: the class name.
    virtual std::string extension() const;
    // Base: the file-name part of the path; without a path, the time stamp field
    // as YYYY-MM-DD-hh-mm-ss-mmm, "." and the class name.
    virtual std::string filename() const;
    // Base: does nothing.
    virtual void set_filename(const std::string& name);
    // Base: throw std::runtime_error naming the class.
    virtual std::vector<std::string> object_lines() const;
    virtual void object_lines(const std::vector<std::string>& lines);
    virtual void add_to_average(const ORV_Object* other, const bool& first);

    std::string path() const { return path_; }
    void set_path(const std::string& path) { path_ = path; }
    std::vector<std::string> strings() const { return strings_; }

    // Fills this object from a packed object: restores the time stamp field, the
    // path, the class's fields (read with the packed format version) and the
    // list of strings. Unless `force` is set the packed class name must equal
    // this object's class name. Nothing is changed when the class names differ or
    // the payload cannot be inflated. A compressed payload whose plain size is more than
    // the process may still map (its address-space limit) or the machine has available
    // is refused before it is inflated, with a std::runtime_error that names the size.
    void unpack(const ORV_Packed_Object& packed, const bool& force);
    // As unpack(packed, false), for an object made to be filled from `packed` and
    // dropped when that fails (the constructors from a packed object, the factory):
    // a compressed payload is inflated window by window as the fields are read, so
    // that the fields hold the only plain copy of it. It throws what unpack throws,
    // but a payload that fails to inflate partway leaves the object partly filled.
    void unpack_new(const ORV_Packed_Object& packed);

protected:
    Timestamp timestamp_;
    std::string path_;
    std::vector<std::string> strings_;

private:
    // Reads the time stamp and the class's fields from the payload's stream, and
    // takes the path from `packed`; throws when the stream fails.
    void read_payload(ACE_InputCDR& cdr, const ORV_Packed_Object& packed);

    // The unit of work writes and reads the base fields of the objects it holds.
    friend class ORV_ORU;
};
