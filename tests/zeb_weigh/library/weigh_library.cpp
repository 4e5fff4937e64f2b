// A small weighing library for the tests of the weighing core, built against the array
// runtime like a real one. Its weighing is a known function of its inputs, so a test can
// tell that every input went through and that the result came back:
//
//   each vehicle comes back as it went in, except that
//     axle bw   = the sum of the analogue columns at the row of the axle's t0 (truncated),
//     axle cw   = bw x global.factor.value of the configuration (1 without it) x the
//                 vehicle's lane's axle column at that row (1 or 0),
//     rcs       = xL of the vehicle's lane's influence line,
//     temp      = acquisition.sampling_rate.value of the configuration.
//
// Built three ways: complete; without the weighing function (ORV_WEIGH_WITHOUT_WEIGH);
// with an initialisation that fails (ORV_WEIGH_FAILING_INIT), reporting "licence
// expired" as the runtime's last error.
#include "platform/mx/mx_array.h"

#include <cstddef>

namespace {

bool ready = false;

double number(const mxArray* array, const size_t index, const char* field, const double fallback)
{
    const double* pr = mxGetPr(mxGetField(array, index, field));
    return pr == nullptr ? fallback : *pr;
}

// The value of a key of the configuration struct: section.key.value.
[[maybe_unused]] double conf_value(const mxArray* conf, const char* section, const char* key, const double fallback)
{
    return number(mxGetField(mxGetField(conf, 0, section), 0, key), 0, "value", fallback);
}

bool set_number(mxArray* array, const size_t index, const char* field, const double value)
{
    mxArray* m = mxCreateDoubleMatrix(1, 1, mxREAL);
    if (m == nullptr)
        return false;
    *mxGetPr(m) = value;
    mxSetField(array, index, field, m);
    return true;
}

[[maybe_unused]] bool weigh_vehicle(mxArray* vehicles, const size_t i, const mxArray* signals, const mxArray* ils, const double factor)
{
    const size_t rows = mxGetM(signals);
    const size_t lanes = mxGetN(ils);
    const size_t analogue = mxGetN(signals) - lanes;
    const double* samples = mxGetPr(signals);
    const double lane_number = number(vehicles, i, "lane", -1);
    if (lane_number < 0 || lane_number >= static_cast<double>(lanes))
        return false;
    const auto lane = static_cast<size_t>(lane_number);

    mxArray* axles = mxGetField(vehicles, i, "axle");
    for (size_t j = 0; j < mxGetN(axles); ++j) {
        const double t0 = number(axles, j, "t0", -1);
        if (t0 < 0 || t0 >= static_cast<double>(rows))
            return false;
        const auto row = static_cast<size_t>(t0);
        double bw = 0;
        for (size_t c = 0; c < analogue; ++c)
            bw += samples[c * rows + row];
        const double on = samples[(analogue + lane) * rows + row];
        if (!set_number(axles, j, "bw", bw) || !set_number(axles, j, "cw", bw * factor * on))
            return false;
    }
    return set_number(vehicles, i, "rcs", number(ils, lane, "xL", 0));
}

} // namespace

extern "C" {

bool zeb_weighInitialize()
{
#ifdef ORV_WEIGH_FAILING_INIT
    orv_mx_set_last_error("licence expired");
    return false;
#else
    ready = true;
    return true;
#endif
}

void zeb_weighTerminate()
{
    ready = false;
}

#ifndef ORV_WEIGH_WITHOUT_WEIGH
bool mlfZeb_weigh(int nargout, mxArray** out, mxArray* signals, mxArray* vehicles, mxArray* ils, mxArray* conf)
{
    if (!ready || nargout != 1 || out == nullptr || mxGetN(signals) < mxGetN(ils) || mxGetPr(signals) == nullptr)
        return false;
    mxArray* result = mxDuplicateArray(vehicles);
    if (result == nullptr)
        return false;
    const double factor = conf_value(conf, "global", "factor", 1.0);
    const double rate = conf_value(conf, "acquisition", "sampling_rate", 0.0);
    for (size_t i = 0; i < mxGetN(result); ++i) {
        if (!weigh_vehicle(result, i, signals, ils, factor) || !set_number(result, i, "temp", rate)) {
            mxDestroyArray(result);
            return false;
        }
    }
    *out = result;
    return true;
}
#endif

} // extern "C"
