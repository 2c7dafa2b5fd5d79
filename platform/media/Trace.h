#pragma once
// ZOMLY_MEDIA_TRACE=1: when each step of a connection happens, on stderr (monotonic ms, then the object).
#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
#include <glib.h>

namespace media {

inline bool tracing()
{
    static const bool on = qEnvironmentVariable("ZOMLY_MEDIA_TRACE") == QLatin1String("1");
    return on;
}

inline void trace(const void *who, const char *fmt, ...) G_GNUC_PRINTF(2, 3);
inline void trace(const void *who, const char *fmt, ...)
{
    if (!tracing())
        return;
    va_list args;
    va_start(args, fmt);
    gchar *text = g_strdup_vprintf(fmt, args);
    va_end(args);
    fprintf(stderr, "[media %" G_GINT64_FORMAT " %p] %s\n", g_get_monotonic_time() / 1000, who, text);
    g_free(text);
}

} // namespace media
