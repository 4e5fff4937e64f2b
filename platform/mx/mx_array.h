// The array runtime that the compiled weighing library is built against, as a small
// shared library of our own (orv_mx): real double matrices stored column by column,
// character arrays, struct arrays with named fields, and the runtime's memory blocks.
//
// Ownership: every creation returns a new array that the caller owns until it is set
// into a struct field; an array set into a field belongs to that struct, and
// mxDestroyArray frees an array with everything set into it. Every creation and memory
// block can fail: the function then returns null and nothing is left allocated.
//
// Besides the runtime's own functions the library offers a few of its own (orv_mx_...):
// the text of the last error, and, for tests, counters of allocations and a way to make
// one chosen allocation fail.
#pragma once

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// An m x n matrix of doubles, every element 0.0. Only real matrices are made: a complex
// one gives null.
mxArray* mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity complexity);
// An m x n struct array with the given fields, every field of every element empty (null).
// The names are copied. A null name, or a name given twice, gives null.
mxArray* mxCreateStructMatrix(size_t m, size_t n, int nfields, const char** field_names);
// A 1 x (length of text) character array holding the text's bytes; null for a null text.
mxArray* mxCreateString(const char* text);
// A deep copy of the array; null for a null array.
mxArray* mxDuplicateArray(const mxArray* array);

// The named field of element index (counted column by column) of a struct array; null
// when the array is not a struct array, the index lies past its elements, the field does
// not exist or has nothing set.
mxArray* mxGetField(const mxArray* array, size_t index, const char* field_name);
// Sets value as the named field of element index; the struct takes value over and frees
// what the field held before. When the field cannot be set (not a struct array, index
// past the elements, no such field) value is freed at once.
void mxSetField(mxArray* array, size_t index, const char* field_name, mxArray* value);

// The elements of a double matrix, column by column; null for any other array and for a
// matrix without elements.
double* mxGetPr(const mxArray* array);
// Row and column counts (0 for null).
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsStruct(const mxArray* array);
int mxGetNumberOfFields(const mxArray* array);
// The name of field number (from 0); null past the last.
const char* mxGetFieldNameByNumber(const mxArray* array, int number);

// Copies the text of a character array into buffer (size bytes), NUL-terminated,
// cutting it to fit; 0 when the whole text fitted, 1 otherwise (also for an array that is
// not a character array, which leaves an empty text when there is room for it).
int mxGetString(const mxArray* array, char* buffer, size_t size);

// Frees the array and everything set into it; null is ignored.
void mxDestroyArray(mxArray* array);

// Memory blocks of the runtime: null when they cannot be had. mxCalloc's block is zeroed.
void* mxMalloc(size_t size);
void* mxCalloc(size_t count, size_t size);
// Frees a block of mxMalloc or mxCalloc; null is ignored.
void mxFree(void* block);

// The text of the last error reported to the runtime ("" when none).
const char* mclGetLastErrorMessage(void);

// Reports an error: its text is what mclGetLastErrorMessage gives from now on.
void orv_mx_set_last_error(const char* text);

// Testing aids. Allocations are counted from the last call of orv_mx_fail_allocation: the
// one numbered `which` (from 0) fails; a negative number makes none fail.
void orv_mx_fail_allocation(long long which);
// Allocations asked for since the last call of orv_mx_fail_allocation.
long long orv_mx_allocations(void);
// Arrays and memory blocks alive now.
long long orv_mx_live_blocks(void);

} // extern "C"
