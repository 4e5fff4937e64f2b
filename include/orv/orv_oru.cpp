#include "orv/orv_oru.h"

#include <memory>
#include <stdexcept>

#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object_factory.h"
#include "utils/convert.h"
#include "utils/throw.h"

namespace {

// Units being read on this thread, one inside the other.
thread_local unsigned reading_depth = 0;

class Depth_Guard {
public:
    Depth_Guard()
    {
        if (reading_depth >= ORV_ORU::max_nesting)
            ORV_THROW(std::underflow_error, "Invalid ACE_Message_Block contents");
        ++reading_depth;
    }
    ~Depth_Guard() { --reading_depth; }
    Depth_Guard(const Depth_Guard&) = delete;
    Depth_Guard& operator=(const Depth_Guard&) = delete;
};

[[noreturn]] void invalid_contents()
{
    ORV_THROW(std::underflow_error, "Invalid ACE_Message_Block contents");
}

size_t count_objects(const ORU_Vector& objects)
{
    size_t n = 0;
    for (const ORV_Object* object : objects)
        n += object != nullptr;
    return n;
}

} // namespace

ORV_ORU::ORV_ORU() = default;

ORV_ORU::ORV_ORU(ORV_Object* object)
{
    std::unique_ptr<ORV_Object> owned(object);
    ORU_Vector& data = objects[oru_tag::data];
    data.push_back(object);
    owned.release();
}

ORV_ORU::ORV_ORU(const ORV_ORU& other)
    : ORV_Object_Class(other), log_list(other.log_list), error_flag(other.error_flag), file_name(other.file_name)
{
    try {
        for (const auto& [tag, source] : other.objects) {
            if (count_objects(source) == 0)
                continue;
            ORU_Vector& copies = objects[tag];
            copies.reserve(source.size());
            for (const ORV_Object* object : source)
                if (object != nullptr)
                    copies.push_back(object->clone());
        }
    } catch (...) {
        delete_objects();
        throw;
    }
}

ORV_ORU::~ORV_ORU()
{
    delete_objects();
}

void ORV_ORU::marshal(ACE_OutputCDR& cdr) const
{
    orv_cdr::write_count(cdr, objects.size());
    for (const auto& [tag, vector] : objects) {
        ::marshal(cdr, tag);
        orv_cdr::write_count(cdr, count_objects(vector));
        for (const ORV_Object* object : vector) {
            if (object == nullptr)
                continue;
            ::marshal(cdr, object->class_name());
            object->marshal(cdr);
            ::marshal(cdr, object->timestamp_);
            ::marshal(cdr, object->path_);
            ::marshal(cdr, object->strings_);
        }
    }
    ::marshal(cdr, log_list);
    ::marshal(cdr, error_flag);
}

void ORV_ORU::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    Depth_Guard depth;
    clear();

    // A tag is at least its string's count and its object count; an object at
    // least its class name's count.
    const ACE_CDR::ULong tags = orv_cdr::read_count(cdr, 8);
    for (ACE_CDR::ULong t = 0; t < tags; ++t) {
        std::string tag;
        ::demarshal(cdr, tag);
        const ACE_CDR::ULong n = orv_cdr::read_count(cdr, 4);
        ORU_Vector& vector = objects[tag];
        for (ACE_CDR::ULong i = 0; i < n; ++i) {
            std::string name;
            if (!::demarshal(cdr, name))
                invalid_contents();
            std::unique_ptr<ORV_Object> object = orv_object::make(name);
            object->demarshal(cdr, version);
            if (version >= 4) {
                ::demarshal(cdr, object->timestamp_);
                ::demarshal(cdr, object->path_);
                if (version >= 8)
                    ::demarshal(cdr, object->strings_, version);
            }
            if (!cdr.good_bit())
                invalid_contents();
            vector.push_back(object.get());
            object.release();
        }
    }

    if (version >= 3) {
        ::demarshal(cdr, log_list, version);
        ::demarshal(cdr, error_flag);
    }
    if (!cdr.good_bit())
        invalid_contents();
}

std::string ORV_ORU::filename() const
{
    const auto it = objects.find(oru_tag::data);
    if (it != objects.end() && !it->second.empty() && it->second.front() != nullptr)
        return Convert::strip_extension(it->second.front()->filename()) + "." + class_name();
    if (!file_name.empty())
        return file_name;
    return ORV_Object::filename();
}

void ORV_ORU::set_filename(const std::string& name)
{
    file_name = Convert::strip_extension(name) + "." + class_name();
}

ORV_Object* ORV_ORU::data()
{
    const ORU_Vector& vector = objects[oru_tag::data];
    return vector.empty() ? nullptr : vector.front();
}

void ORV_ORU::clear()
{
    delete_objects();
    log_list.clear();
    error_flag = false;
}

void ORV_ORU::clear(const std::string& tag)
{
    ORU_Vector& vector = objects[tag];
    for (ORV_Object* object : vector)
        delete object;
    vector.clear();
}

void ORV_ORU::put(const std::string& tag, std::unique_ptr<ORV_Object> object)
{
    if (!object)
        return;
    objects[tag].push_back(object.get());
    object.release();
}

std::unique_ptr<ORV_Object> ORV_ORU::take(const std::string& tag, const size_t& i)
{
    const auto found = objects.find(tag);
    if (found == objects.end() || i >= found->second.size())
        return nullptr;
    ORU_Vector& vector = found->second;
    std::unique_ptr<ORV_Object> object(vector[i]);
    vector.erase(vector.begin() + static_cast<std::ptrdiff_t>(i));
    return object;
}

void ORV_ORU::log(const unsigned& level, const char* prefix, const std::string& message, const bool& flag)
{
    log_list.emplace_back(level, std::make_pair(std::string(prefix != nullptr ? prefix : ""), message));
    if (flag)
        error_flag = true;
}

void ORV_ORU::delete_objects() noexcept
{
    for (auto& [tag, vector] : objects) {
        for (ORV_Object* object : vector)
            delete object;
        vector.clear();
    }
    objects.clear();
}
