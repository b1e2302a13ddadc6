/* A host that links kq_inds and calls each of its eight exports once on the
 * same 40 bars, printing every output slot ("-" for a warm-up bar). The one
 * file is C and C++: as C it includes kq_inds_c.h, as C++ kq_inds.h.
 *
 *   Windows, MinGW:  gcc sample_host.c kq_inds.lib -o sample_host.exe
 *                    g++ -x c++ sample_host.c -x none libkq_inds.dll.a -o sample_host.exe
 *   Windows, MSVC:   cl /TP sample_host.c kq_inds.lib   (clang-cl alike)
 *   Linux:           cc sample_host.c $(pkg-config --cflags --libs kq_inds)
 *
 * kq_inds.dll goes beside sample_host.exe. A call that fails prints zeros
 * and leaves its reason in kq_inds.txt. */
#ifdef __cplusplus
#include "kq_inds.h"
#else
#include "kq_inds_c.h"
#endif

#include <stdio.h>

#define BARS 40

static void print(const char* name, const double* out)
{
    int i;
    printf("%s", name);
    for (i = 0; i < BARS; ++i) {
        if (out[i] == KQ_NO_VALUE)
            printf(" -");
        else
            printf(" %.10g", out[i]);
    }
    printf("\n");
}

int main(void)
{
    double high[BARS], low[BARS], close[BARS], volume[BARS], out[BARS];
    int cycles[BARS];
    int i;
    /* Bars that rise and fall, every price a multiple of 1/8 (exact in binary). */
    for (i = 0; i < BARS; ++i) {
        close[i] = 100.0 + (i * 7 % 11) - (i % 5) * 0.5 + i * 0.25;
        high[i] = close[i] + 1.0 + (i % 3) * 0.5;
        low[i] = close[i] - 1.0 - (i % 4) * 0.125;
        volume[i] = 1000.0 + (i * 37 % 100) * 10.0;
        cycles[i] = 8 + i % 5;
    }

    kq_cmo(close, BARS, 14, out);
    print("kq_cmo", out);
    kq_dCycleCmo(close, cycles, BARS, out);
    print("kq_dCycleCmo", out);
    kq_demark(high, low, BARS, 14, out);
    print("kq_demark", out);
    kq_mo(high, low, close, BARS, 10, 20, out);
    print("kq_mo", out);
    kq_reactivity(high, low, volume, BARS, 10, out);
    print("kq_reactivity", out);
    kq_redunhaar(close, BARS, 1, 3, out);
    print("kq_redunhaar", out);
    kq_rwihi(high, low, BARS, 8, out);
    print("kq_rwihi", out);
    kq_rwilo(high, low, BARS, 8, out);
    print("kq_rwilo", out);
    return 0;
}
