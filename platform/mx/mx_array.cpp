#include "platform/mx/mx_array.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

struct mxArray_tag {
    enum class Kind { doubles, chars, structs };
    Kind kind = Kind::doubles;
    size_t m = 0;
    size_t n = 0;
    std::vector<double> pr;          // doubles: m * n values
    std::string text;                // chars: n bytes
    std::vector<std::string> fields; // structs
    std::vector<mxArray*> values;    // structs: element e, field f at e * fields + f
};

namespace {

std::atomic<long long> fail_at{-1};
std::atomic<long long> asked{0};
std::atomic<long long> live{0};

std::mutex error_mutex;
std::string& last_error()
{
    static std::string text;
    return text;
}

// Counts one allocation; false when it is the one chosen to fail.
bool allocation_allowed()
{
    return asked.fetch_add(1) != fail_at.load();
}

// m * n, or false when the product overflows or its elements of `size` bytes would.
bool element_count(size_t m, size_t n, size_t size, size_t& count)
{
    if (n != 0 && m > std::numeric_limits<size_t>::max() / n)
        return false;
    count = m * n;
    return size == 0 || count <= std::numeric_limits<size_t>::max() / size / 2;
}

mxArray* new_array(mxArray_tag::Kind kind, size_t m, size_t n)
{
    if (!allocation_allowed())
        return nullptr;
    auto* a = new (std::nothrow) mxArray_tag;
    if (a == nullptr)
        return nullptr;
    a->kind = kind;
    a->m = m;
    a->n = n;
    ++live;
    return a;
}

void free_array(mxArray* a)
{
    if (a == nullptr)
        return;
    for (mxArray* v : a->values)
        free_array(v);
    delete a;
    --live;
}

// Index of the named field, or -1.
long field_index(const mxArray* a, const char* name)
{
    if (a == nullptr || a->kind != mxArray_tag::Kind::structs || name == nullptr)
        return -1;
    for (size_t f = 0; f < a->fields.size(); ++f)
        if (a->fields[f] == name)
            return static_cast<long>(f);
    return -1;
}

mxArray** field_slot(const mxArray* a, size_t index, const char* name)
{
    const long f = field_index(a, name);
    if (f < 0 || index >= a->m * a->n)
        return nullptr;
    return const_cast<mxArray**>(&a->values[index * a->fields.size() + static_cast<size_t>(f)]);
}

} // namespace

extern "C" {

mxArray* mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity complexity)
{
    size_t count = 0;
    if (complexity != mxREAL || !element_count(m, n, sizeof(double), count))
        return nullptr;
    mxArray* a = new_array(mxArray_tag::Kind::doubles, m, n);
    if (a == nullptr)
        return nullptr;
    try {
        a->pr.assign(count, 0.0);
    } catch (const std::bad_alloc&) {
        free_array(a);
        return nullptr;
    }
    return a;
}

mxArray* mxCreateStructMatrix(size_t m, size_t n, int nfields, const char** field_names)
{
    size_t count = 0;
    if (nfields < 0 || (nfields > 0 && field_names == nullptr))
        return nullptr;
    const auto n_fields = static_cast<size_t>(nfields);
    if (!element_count(m, n, sizeof(mxArray*), count) ||
        (n_fields != 0 && count > std::numeric_limits<size_t>::max() / sizeof(mxArray*) / 2 / n_fields))
        return nullptr;
    for (size_t f = 0; f < n_fields; ++f) {
        if (field_names[f] == nullptr)
            return nullptr;
        for (size_t g = 0; g < f; ++g)
            if (std::strcmp(field_names[f], field_names[g]) == 0)
                return nullptr;
    }
    mxArray* a = new_array(mxArray_tag::Kind::structs, m, n);
    if (a == nullptr)
        return nullptr;
    try {
        a->fields.assign(field_names, field_names + n_fields);
        a->values.assign(count * n_fields, nullptr);
    } catch (const std::bad_alloc&) {
        free_array(a);
        return nullptr;
    }
    return a;
}

mxArray* mxCreateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    mxArray* a = new_array(mxArray_tag::Kind::chars, 1, length);
    if (a == nullptr)
        return nullptr;
    try {
        a->text.assign(text, length);
    } catch (const std::bad_alloc&) {
        free_array(a);
        return nullptr;
    }
    return a;
}

mxArray* mxDuplicateArray(const mxArray* array)
{
    if (array == nullptr)
        return nullptr;
    mxArray* a = new_array(array->kind, array->m, array->n);
    if (a == nullptr)
        return nullptr;
    try {
        a->pr = array->pr;
        a->text = array->text;
        a->fields = array->fields;
        a->values.assign(array->values.size(), nullptr);
    } catch (const std::bad_alloc&) {
        free_array(a);
        return nullptr;
    }
    for (size_t i = 0; i < array->values.size(); ++i) {
        if (array->values[i] == nullptr)
            continue;
        a->values[i] = mxDuplicateArray(array->values[i]);
        if (a->values[i] == nullptr) {
            free_array(a);
            return nullptr;
        }
    }
    return a;
}

mxArray* mxGetField(const mxArray* array, size_t index, const char* field_name)
{
    mxArray** slot = field_slot(array, index, field_name);
    return slot == nullptr ? nullptr : *slot;
}

void mxSetField(mxArray* array, size_t index, const char* field_name, mxArray* value)
{
    mxArray** slot = field_slot(array, index, field_name);
    if (slot == nullptr) {
        free_array(value);
        return;
    }
    if (*slot != value)
        free_array(*slot);
    *slot = value;
}

double* mxGetPr(const mxArray* array)
{
    if (array == nullptr || array->kind != mxArray_tag::Kind::doubles || array->pr.empty())
        return nullptr;
    return const_cast<double*>(array->pr.data());
}

size_t mxGetM(const mxArray* array)
{
    return array == nullptr ? 0 : array->m;
}

size_t mxGetN(const mxArray* array)
{
    return array == nullptr ? 0 : array->n;
}

size_t mxGetNumberOfElements(const mxArray* array)
{
    return array == nullptr ? 0 : array->m * array->n;
}

bool mxIsDouble(const mxArray* array)
{
    return array != nullptr && array->kind == mxArray_tag::Kind::doubles;
}

bool mxIsChar(const mxArray* array)
{
    return array != nullptr && array->kind == mxArray_tag::Kind::chars;
}

bool mxIsStruct(const mxArray* array)
{
    return array != nullptr && array->kind == mxArray_tag::Kind::structs;
}

int mxGetNumberOfFields(const mxArray* array)
{
    return mxIsStruct(array) ? static_cast<int>(array->fields.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* array, int number)
{
    if (!mxIsStruct(array) || number < 0 || static_cast<size_t>(number) >= array->fields.size())
        return nullptr;
    return array->fields[static_cast<size_t>(number)].c_str();
}

int mxGetString(const mxArray* array, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return 1;
    if (!mxIsChar(array)) {
        buffer[0] = '\0';
        return 1;
    }
    const size_t copied = array->text.size() < size ? array->text.size() : size - 1;
    std::memcpy(buffer, array->text.data(), copied);
    buffer[copied] = '\0';
    return copied == array->text.size() ? 0 : 1;
}

void mxDestroyArray(mxArray* array)
{
    free_array(array);
}

void* mxMalloc(size_t size)
{
    if (!allocation_allowed())
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        ++live;
    return block;
}

void* mxCalloc(size_t count, size_t size)
{
    if (!allocation_allowed())
        return nullptr;
    void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (block != nullptr)
        ++live;
    return block;
}

void mxFree(void* block)
{
    if (block == nullptr)
        return;
    std::free(block);
    --live;
}

const char* mclGetLastErrorMessage(void)
{
    const std::lock_guard<std::mutex> lock(error_mutex);
    return last_error().c_str();
}

void orv_mx_set_last_error(const char* text)
{
    const std::lock_guard<std::mutex> lock(error_mutex);
    last_error() = text == nullptr ? "" : text;
}

void orv_mx_fail_allocation(long long which)
{
    fail_at = which < 0 ? -1 : which;
    asked = 0;
}

long long orv_mx_allocations(void)
{
    return asked.load();
}

long long orv_mx_live_blocks(void)
{
    return live.load();
}

} // extern "C"
