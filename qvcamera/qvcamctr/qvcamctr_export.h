// Classes of libqvcamctr.so that callers use by name; everything else stays inside.
#pragma once

#define QVCAMCTR_API __attribute__((visibility("default")))
