// The unit of work that a chain of processing modules passes from module to
// module: owned objects filed under tags, a log of what the modules reported and
// an error flag.
//
// The unit owns every object in `objects` and deletes it when its tag is
// cleared, when the unit is cleared and when the unit is destroyed. Code that
// appends a pointer gives up the object; code that takes a pointer out of a
// vector without deleting it takes the object over. `put` and `take` do both
// with the ownership in the type.
//
// Wire form (CDR):
//
//   ulong   number of tags (empty ones included), then per tag in tag order:
//     string  the tag
//     ulong   number of objects, then per object:
//       string  class name
//       ...     the object's marshal output
//       long    seconds of its time stamp field   } format version 4 and later
//       long    microseconds                      }
//       string  path                              }
//       ulong   count of its list of strings,     } format version 8 and later
//               then the strings                  }
//   ulong   number of log entries, then per entry   } format version 3 and later
//           level (ulong), prefix, message         }
//   octet   error flag                              }
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orv/orv_object_class.h"

using ORU_Vector = std::vector<ORV_Object*>;
using ORU_Map = std::map<std::string, ORU_Vector>;

// The tags under which the system files objects.
namespace oru_tag {
// The unit's main object: an acquisition block, an event or a message.
inline constexpr char data[] = "data";
// Configuration objects.
inline constexpr char conf[] = "conf";
// Results to be stored as files, each named with set_filename.
inline constexpr char save[] = "save";
// Results whose text lines are appended to files.
inline constexpr char append_lines[] = "append_lines";
// Results to be added to running averages.
inline constexpr char add_to_average[] = "add_to_average";
// Data that a module dropped.
inline constexpr char dump[] = "dump";
} // namespace oru_tag

class ORV_ORU : public ORV_Object_Class<ORV_ORU> {
public:
    // (level, (prefix, message))
    using Log_Entry = std::pair<unsigned, std::pair<std::string, std::string>>;

    // Units nested deeper than this inside a stream are refused.
    static constexpr unsigned max_nesting = 32;

    static std::string static_class_name() { return "oru"; }

    ORV_ORU();
    // Takes `object` over and files it under "data".
    explicit ORV_ORU(ORV_Object* object);
    // Deep copy: clones of the objects, tags without objects left out.
    ORV_ORU(const ORV_ORU& other);
    ORV_ORU& operator=(const ORV_ORU&) = delete;
    ~ORV_ORU() override;

    void marshal(ACE_OutputCDR& cdr) const override;
    // Replaces the content with the unit read from `cdr`; see the wire form for
    // what each format version holds. Objects read before a failure stay in the
    // unit; an object whose read fails is deleted.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The first "data" object's file name with the extension "oru"; else the
    // name given to set_filename; else the base rule.
    std::string filename() const override;
    // The name cut before its last "." followed by ".oru".
    void set_filename(const std::string& name) override;

    // The first object under "data", or null. Inserts an empty "data" tag when
    // there is none.
    ORV_Object* data();
    // Deletes every object, removes every tag, empties the log and lowers the
    // error flag. The file name and the base fields stay.
    void clear();
    // Deletes the objects under `tag`; the tag stays, with no objects.
    void clear(const std::string& tag);
    // Appends a log entry; a true `flag` raises the error flag.
    void log(const unsigned& level, const char* prefix, const std::string& message, const bool& flag);

    // The vector under `tag`, inserted empty when missing.
    ORU_Vector& operator[](const std::string& tag) { return objects[tag]; }

    // Appends `object` under `tag` (inserted when missing); the unit owns it from
    // now on. A null pointer adds nothing.
    void put(const std::string& tag, std::unique_ptr<ORV_Object> object);
    // Takes object i of `tag` out of the unit and hands it to the caller; the
    // objects after it move up and the tag stays. Null, with the unit unchanged,
    // when the tag has no object i.
    std::unique_ptr<ORV_Object> take(const std::string& tag, const size_t& i);

    ORU_Map objects;
    std::vector<Log_Entry> log_list;
    bool error_flag = false;
    std::string file_name;

private:
    // Deletes the objects of every tag and removes the tags.
    void delete_objects() noexcept;
};
