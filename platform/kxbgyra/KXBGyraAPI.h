/* Function table of the trigger-box library "libKXBGyraAPI.so": 53 pointer-sized
   slots filled by ulKXPGyraAPIInitialize. Every entry returns 0 on success; after a
   failure entry 1 gives the text of the last error. Slots the wrapper does not use are
   reserved. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t KXB_ULONG;

typedef struct KXBGYRAAPI_FUNC {
  void* pReserved0;
  KXB_ULONG (*ulGetLastErrorText)(char* buffer, KXB_ULONG size, KXB_ULONG flags); /* 1 */
  void* pReserved2[34];                                                           /* 2 .. 35 */
  KXB_ULONG (*ulPhoto_SetUsed)(KXB_ULONG photometer, bool used);                  /* 36 */
  void* pReserved37[7];                                                           /* 37 .. 43 */
  KXB_ULONG (*ulCamera_SetUsed)(bool used);                                       /* 44 */
  KXB_ULONG (*ulCamera_StartScan)(void);                                          /* 45 */
  KXB_ULONG (*ulCamera_StopScan)(void);                                           /* 46 */
  KXB_ULONG (*ulTrigger_SetDelayCamera)(double delay);                            /* 47 */
  KXB_ULONG (*ulTrigger_SetScanDataCount)(KXB_ULONG photometerCount, KXB_ULONG cameraCount); /* 48 */
  KXB_ULONG (*ulTrigger_GetDelays)(double* camera, double* photometer);           /* 49 */
  KXB_ULONG (*ulTrigger_GetTimeOffsetCamera)(double* offset);                     /* 50 */
  KXB_ULONG (*ulTrigger_StartScanController)(KXB_ULONG count, double interval);   /* 51 */
  KXB_ULONG (*ulTrigger_StopScanController)(void);                                /* 52 */
} KXBGYRAAPI_FUNC;

#define KXBGYRAAPI_SLOTS 53
#define KXBGYRAAPI_INIT_NAME "ulKXPGyraAPIInitialize"

/* Fills the table; size must be sizeof(KXBGYRAAPI_FUNC). */
typedef KXB_ULONG (*KXBGYRAAPI_INIT)(KXBGYRAAPI_FUNC* table, KXB_ULONG size);

#ifdef __cplusplus
}
static_assert(sizeof(KXBGYRAAPI_FUNC) == KXBGYRAAPI_SLOTS * sizeof(void*), "53 pointer-sized slots");
static_assert(offsetof(KXBGYRAAPI_FUNC, ulPhoto_SetUsed) == 36 * sizeof(void*), "slot 36");
static_assert(offsetof(KXBGYRAAPI_FUNC, ulCamera_SetUsed) == 44 * sizeof(void*), "slot 44");
static_assert(offsetof(KXBGYRAAPI_FUNC, ulTrigger_StopScanController) == 52 * sizeof(void*), "slot 52");
#endif
