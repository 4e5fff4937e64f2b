// Creating objects from their class names.
//
// The factory knows a fixed list of class names and tests them in order; a
// class becomes creatable by name only by a row in that list
// (orv_object_factory.cpp). Every object returned is new and belongs to the
// caller: `make` hands it over in a std::unique_ptr, `factory` as a bare pointer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orv/orv_object.h"

class ORV_Packed_Object;

namespace orv_object {

// A new default-constructed object of the class named `name` (exact, case-
// sensitive comparison). A name not in the list throws std::runtime_error
// "orv_object::factory(), unsupported class: " + name.
ORV_Object* factory(const std::string& name);

// A new object of the packed object's class, unpacked from it; null when the
// payload cannot be read into it. A class name not in the list throws as above.
ORV_Object* factory(const ORV_Packed_Object& packed);

// A new object of the named class set from text lines. A class name not in the
// list throws as above; lines that the class rejects, or a class without a text
// form, throw std::runtime_error "orv_object::factory(" + name + ", _lines)".
ORV_Object* factory(const std::string& name, const std::vector<std::string>& _lines);

// The three factories above, the result owned by the returned pointer.
std::unique_ptr<ORV_Object> make(const std::string& name);
std::unique_ptr<ORV_Object> make(const ORV_Packed_Object& packed);
std::unique_ptr<ORV_Object> make(const std::string& name, const std::vector<std::string>& lines);

// True for the classes stored as text lines: "conf", "kvd", "filter", "txt".
bool is_text_class(const std::string& name);

// The class names the factory knows, in the order it tests them.
std::vector<std::string> class_names();

} // namespace orv_object
