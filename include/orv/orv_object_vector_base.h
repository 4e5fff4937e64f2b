// Base of the object classes whose whole content is one list (text lines,
// filter patterns, file lists). Marshals the list as a count and the elements.
#pragma once

#include <vector>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"

template <class T>
class ORV_Object_Vector_Base : public ORV_Object {
public:
    ORV_Object_Vector_Base() = default;
    // A new object (time stamp now, no path) holding a copy of `elements`.
    explicit ORV_Object_Vector_Base(const std::vector<T>& elements) : elements_(elements) {}
    ORV_Object_Vector_Base(const ORV_Object_Vector_Base&) = default;
    ORV_Object_Vector_Base& operator=(const ORV_Object_Vector_Base&) = default;
    ~ORV_Object_Vector_Base() override = default;

    void marshal(ACE_OutputCDR& cdr) const override { ::marshal(cdr, elements_); }
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override { ::demarshal(cdr, elements_, version); }

    std::vector<T>& elements() { return elements_; }
    const std::vector<T>& elements() const { return elements_; }

protected:
    std::vector<T> elements_;
};
