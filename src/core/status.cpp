/*
 * Formats a refusal's text into the Status itself, so each copy carries its own.
 */
#include "core/status.h"

#include <cstdarg>
#include <cstdio>

namespace kq {

Status Status::formatted(const char* format, ...) noexcept
{
    Status status;
    // Even an empty text then counts as a refusal.
    status.formatted_ = true;
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(status.text_.data(), status.text_.size(), format, arguments);
    va_end(arguments);
    return status;
}

}  // namespace kq
