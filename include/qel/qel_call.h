#pragma once
// Calling convention of every call across the host boundary, the driver
// dispatcher entry and every driver interface method.
#if defined(_WIN32) && !defined(_WIN64)
#define QEL_CALL __stdcall
#else
#define QEL_CALL
#endif

#if defined(_WIN32)
#define QEL_EXPORT __declspec(dllexport)
#define QEL_IMPORT __declspec(dllimport)
#else
#define QEL_EXPORT __attribute__((visibility("default")))
#define QEL_IMPORT
#endif

#include <cstdint>
static_assert(sizeof(bool) == 1, "host booleans are one byte");

// On 32-bit targets every record offset and size is checked against the
// wire layout; on 64-bit targets pointers are wider and offsets move.
#if defined(__i386__) || defined(_M_IX86)
#define QEL_ABI32 1
#else
#define QEL_ABI32 0
#endif
#if QEL_ABI32
#define QEL_CHECK_OFFSET(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)
#define QEL_CHECK_SIZE(type, size) static_assert(sizeof(type) == (size), "size of " #type)
#else
#define QEL_CHECK_OFFSET(type, field, off) static_assert(true)
#define QEL_CHECK_SIZE(type, size) static_assert(true)
#endif
