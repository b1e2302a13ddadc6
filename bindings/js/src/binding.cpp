// The exports under C names, so that JavaScript finds them without the
// parameter list that the library's own symbols carry.
#include <emscripten/emscripten.h>

#include "kq_inds.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE void kq_wasm_cmo(double* series, int size, int period, double* out)
{
    kq_cmo(series, size, period, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_dcyclecmo(double* series, int* cycles, int size, double* out)
{
    kq_dCycleCmo(series, cycles, size, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_demark(double* high, double* low, int size, int period, double* out)
{
    kq_demark(high, low, size, period, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_mo(double* high, double* low, double* close, int size, int period, int resolution,
                                     double* out)
{
    kq_mo(high, low, close, size, period, resolution, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_reactivity(double* high, double* low, double* third, int size, int period,
                                             double* out)
{
    kq_reactivity(high, low, third, size, period, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_redunhaar(double* series, int size, int scale, int levels, double* out)
{
    kq_redunhaar(series, size, scale, levels, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_rwihi(double* high, double* low, int size, int period, double* out)
{
    kq_rwihi(high, low, size, period, out);
}

EMSCRIPTEN_KEEPALIVE void kq_wasm_rwilo(double* high, double* low, int size, int period, double* out)
{
    kq_rwilo(high, low, size, period, out);
}
}
