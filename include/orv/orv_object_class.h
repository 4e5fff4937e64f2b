// The identity members every concrete object class shares, written once.
//
// A concrete class derives from ORV_Object_Class<itself> (or, to extend another
// concrete class, ORV_Object_Class<itself, that class>) and declares only what is
// its own: the static `static_class_name`, its constructors and destructor,
// `marshal`/`demarshal` and whatever else it overrides or adds. The base supplies
//
//   create()      a new default-constructed Derived        (the caller owns it)
//   clone()       a new Derived made by its copy constructor (the caller owns it)
//   class_name()  Derived::static_class_name()
//   version()     25, the format version of every class
//   copy()        clone() as a std::unique_ptr<Derived>
//
// These are overrides of ORV_Object's slots and add no virtual operation, so a
// class's table of virtual operations is ORV_Object's followed by its own. The
// language does not let a template base give `clone` a covariant return type (the
// derived class is incomplete where the base is instantiated), so `clone` keeps
// returning ORV_Object*; `copy` is the typed form. It goes through the virtual
// `clone`, so a copy made through a reference to a base class keeps the object's
// real class.
//
// A new class:
//
//   #include "orv/orv_object_class.h"
//
//   class ORV_Gauge : public ORV_Object_Class<ORV_Gauge> {
//   public:
//       static std::string static_class_name() { return "gauge"; }
//
//       ORV_Gauge();
//       ORV_Gauge(const ORV_Gauge&) = default;      // used by clone
//       ~ORV_Gauge() override;
//
//       void marshal(ACE_OutputCDR& cdr) const override;
//       void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
//
//   private:
//       float reading_ = 0.0f;
//   };
//
// A hand-written copy constructor initialises the base as
// `ORV_Object_Class(other)`. Add the class to the factory table
// (orv_object_factory.cpp) when it is built by its class name.
#pragma once

#include <memory>
#include <string>

#include "orv/orv_object.h"

template <class Derived, class Base = ORV_Object>
class ORV_Object_Class : public Base {
public:
    using Base::Base;

    ORV_Object* create() const override { return new Derived(); }
    ORV_Object* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    std::string class_name() const override { return Derived::static_class_name(); }
    unsigned version() const override { return 25; }

    std::unique_ptr<Derived> copy() const { return std::unique_ptr<Derived>(static_cast<Derived*>(clone())); }
};
