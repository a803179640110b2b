/* units.h -- numbered output units (placeholder until the facility lands). */
#ifndef VORNEL_UNITS_H
#define VORNEL_UNITS_H
#include <stddef.h>
#include <stdint.h>
#if defined(_WIN32)
#  if defined(VORNEL_UNITS_BUILDING)
#    define VORNEL_UNITS_API __declspec(dllexport)
#  else
#    define VORNEL_UNITS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VORNEL_UNITS_API __attribute__((visibility("default")))
#else
#  define VORNEL_UNITS_API
#endif
#ifdef __cplusplus
extern "C" {
#endif
VORNEL_UNITS_API void vornel_unit_write(int32_t unit, const char *a, size_t alen,
                                        const char *b, size_t blen);
#ifdef __cplusplus
}
#endif
#endif
