/* Compiles the driver interface as C, as the driver library sees it, and hands
 * the C view of the constants to the tests, which compare it with the C++ view. */
#define ZORVIK_DECLARE_EXPORTS
#include "camera/driver/ZorvikAPI.h"

#define PARAM_ID_(member, constant, type, cls, number) constant,
static const uint32_t CParamIds[] = {ZORVIK_NATIVE_PARAMS(PARAM_ID_)};

uint32_t ZorvikCParamId(int ordinal) { return CParamIds[ordinal]; }
int ZorvikCParamCount(void) { return (int)(sizeof CParamIds / sizeof CParamIds[0]); }
size_t ZorvikCFrameInfoSize(void) { return sizeof(TZorvikFrameInfo); }
size_t ZorvikCSmartStreamSize(void) { return sizeof(TZorvikSmartStream); }
size_t ZorvikCRegionSize(void) { return sizeof(TCCDRegion); }
int ZorvikCFunctionIndex(void) { return fn_set_param; }
int ZorvikCConstant(void) { return CCS_HALT_CLOSE_SHTR * 1000 + CIRC_NO_OVERWRITE * 100 + ATTR_AVAIL; }
