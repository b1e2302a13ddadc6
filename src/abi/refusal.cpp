#include "abi/refusal.h"

#include <cstdio>

namespace kq::abi {

void fill_zero(double* out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = 0.0;
}

// "t" keeps text mode (CR LF on Windows) even when a host made binary the
// default; other C libraries ignore it.
void log_error(const char* message)
{
    std::FILE* file = std::fopen("kq_inds.txt", "wt");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", message);
    std::fclose(file);
}

void refuse(double* out, int size, const Status& refusal)
{
    fill_zero(out, size);
    log_error(refusal.message());
}

}  // namespace kq::abi
