#include "utils/intervals.h"

template class Intrvl<float>;
template class Intrvl<unsigned>;
template class Intervals<float>;
template class Intervals<unsigned>;
