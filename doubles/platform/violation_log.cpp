// Violations as text, at most one line of 255 characters each.
#include "violation_log.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

void ViolationLog::add(const char *format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    violations_.push_back(text);
    if (echo_)
        std::fprintf(stderr, "%s%s\n", echo_, text);
}

} // namespace platform
