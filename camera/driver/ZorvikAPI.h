/*
 * The C interface of the Zorvik camera driver library (libzorvik64.so).
 *
 * This header is shared by the program, which loads the library at run time and
 * binds its forty exports by name, and by the driver library itself. It must stay
 * valid C11 and C++20 and depend on nothing but the standard integer headers.
 *
 * Every layout here crosses the library boundary and is fixed (x86-64,
 * little-endian); the static assertions below guard sizes and offsets.
 *
 * Conventions of the interface:
 *  - a camera handle is a signed 16-bit value (`hCam`);
 *  - enumerations are passed and stored as unsigned 16-bit integers, except
 *    `TZorvikCallbackEvent`, which is 32-bit;
 *  - every function returns a 16-bit truth value (`qv_bool`, 0 = failure),
 *    except `qv_error_code`, which returns the signed 16-bit code of the last error;
 *  - texts are 8-bit character strings, terminated by a zero byte.
 *
 * In C++ the enumerations are scoped enumerations with the members named below
 * (`TZorvikParamAttribute::Current`); in C each is a typedef of its storage type
 * with the library's constant names as enumerators (`ATTR_CURRENT`).
 *
 * The exports are declared only where `ZORVIK_DECLARE_EXPORTS` is defined before
 * this header is included, that is in the driver library. The program binds them
 * into its own function variables of the same names (types `Tqv_...`).
 */
#ifndef KELVRA_ZORVIK_API_H
#define KELVRA_ZORVIK_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* In C++ static_assert is a keyword, so no header is needed for it. Each use supplies its own
   semicolon, which the macro leaves out. */
#define ZORVIK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
/* C11 has _Static_assert as its keyword; the lower-case spelling is a macro from assert.h there,
   and this header includes nothing beyond stddef.h and stdint.h. */
#define ZORVIK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------- */
/* Basic types                                                               */
/* ------------------------------------------------------------------------- */

typedef uint16_t qv_bool; /* 0 = failure, anything else = success */

/* Buffer sizes the program passes for out texts. */
enum {
    /* The call takes no buffer length, so the library relies on the caller to provide the whole 32
       bytes: up to 31 characters and the zero byte. A change here must be made for the program and
       the library together. */
    ZORVIK_CAM_NAME_LEN = 32,   /* qv_cam_get_name: name with its zero byte */
    /* No length crosses the boundary here either: the message may use up to 255 characters before
       its zero byte, and a shorter buffer could be written past its end. */
    ZORVIK_ERROR_MSG_LEN = 256, /* qv_error_message: message with its zero byte */
};

/* The library version word: major in bits 8-15, minor in bits 4-7, build in bits 0-3. */
#define ZORVIK_VERSION_MAJOR(v) (((unsigned)(v) >> 8) & 0xFFu)
/* Four bits wide, so a minor number runs from 0 to 15. For the version word 0x0345 the three
   macros give major 3, minor 4 and build 5. */
#define ZORVIK_VERSION_MINOR(v) (((unsigned)(v) >> 4) & 0x0Fu)
/* The inner and outer parentheses let the argument be any expression and the result stand inside a
   larger one. The word itself comes from qv_zorvik_get_ver as a uint16_t. */
#define ZORVIK_VERSION_BUILD(v) ((unsigned)(v) & 0x0Fu)

/* ------------------------------------------------------------------------- */
/* Records                                                                   */
/* ------------------------------------------------------------------------- */

typedef struct TZorvikGuid {
    /* D1, D2 and D3 are integers in little-endian byte order, while D4 is a plain run of bytes.
       Two records can be compared byte by byte, because 4 + 2 + 2 + 8 leaves no padding between
       the fields. */
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
} TZorvikGuid;

/* Filled by the library for each delivered frame. 48 bytes. */
typedef struct TZorvikFrameInfo {
    TZorvikGuid FrameInfoGuid; /*  0: identifies the record */
    /* Having the handle in the record lets a TZorvikCallbackEx2 function, which gets no context
       pointer, tell one camera's frames from another's. */
    int16_t hCam;              /* 16: camera handle */
    /* Spells out the two bytes the compiler would insert anyway to bring FrameNr to a multiple of
       4, so the layout can be read off the declaration. */
    uint16_t Reserved1;        /* 18: alignment, not read */
    int32_t FrameNr;           /* 20: frame number, counting up */
    /* 10,000 units make a second, so two frames 40 ms apart differ by 400. A 64-bit field needs an
       offset that is a multiple of 8, and the fields before it add up to one: 16 + 2 + 2 + 4 = 24. */
    int64_t TimeStamp;         /* 24: end of frame, in units of 100 microseconds */
    int32_t ReadoutTime;       /* 32: readout time */
    /* Fills the gap between the end of ReadoutTime at 36 and the 8-byte field that has to start at
       40. Without it the offsets would stay the same, but the gap would be hidden. */
    uint32_t Reserved2;        /* 36: alignment, not read */
    /* On the same scale as TimeStamp, so the two may be subtracted directly: 5000 - 4900 is 100
       units, or 10 ms from the beginning to the end of the frame. */
    int64_t TimeStampBOF;      /* 40: beginning of frame, in units of 100 microseconds */
} TZorvikFrameInfo;

/* The identifier comes first in TZorvikFrameInfo, so a change in its size would shift each field
   behind it. */
ZORVIK_STATIC_ASSERT(sizeof(TZorvikGuid) == 16, "TZorvikGuid is 16 bytes");
/* The last field ends at 48, a multiple of the record's 8-byte alignment, so no padding follows it
   and records in an array lie 48 bytes apart. */
ZORVIK_STATIC_ASSERT(sizeof(TZorvikFrameInfo) == 48, "TZorvikFrameInfo is 48 bytes");
/* The size check catches an added or widened field, but a swap of two fields of equal size would
   pass it. The offsets are therefore checked one by one as well. */
ZORVIK_STATIC_ASSERT(offsetof(TZorvikFrameInfo, FrameInfoGuid) == 0, "FrameInfoGuid at 0");
ZORVIK_STATIC_ASSERT(offsetof(TZorvikFrameInfo, hCam) == 16, "hCam at 16");
ZORVIK_STATIC_ASSERT(offsetof(TZorvikFrameInfo, FrameNr) == 20, "FrameNr at 20");
ZORVIK_STATIC_ASSERT(offsetof(TZorvikFrameInfo, TimeStamp) == 24, "TimeStamp at 24");
ZORVIK_STATIC_ASSERT(offsetof(TZorvikFrameInfo, ReadoutTime) == 32, "ReadoutTime at 32");
ZORVIK_STATIC_ASSERT(offsetof(TZorvikFrameInfo, TimeStampBOF) == 40, "TimeStampBOF at 40");

/* Smart-stream parameter set: packed, 10 bytes. */
#pragma pack(push, 1)
typedef struct TZorvikSmartStream {
    /* Counts uint32_t values, not bytes: 3 entries take 12 bytes. The record holds only the
       pointer to them, so copying the record leaves both copies pointing to the same entries. */
    uint16_t Entries;  /* 0: number of entries */
    /* Packing puts this pointer at offset 2, where an 8-byte pointer is not aligned. Read or
       assign it through the record; a uint32_t** made from its address would promise an alignment
       it does not have. */
    uint32_t* Params;  /* 2: the entries */
} TZorvikSmartStream;
#pragma pack(pop)

ZORVIK_STATIC_ASSERT(sizeof(TZorvikSmartStream) == 10, "TZorvikSmartStream is 10 bytes, packed");
ZORVIK_STATIC_ASSERT(offsetof(TZorvikSmartStream, Entries) == 0, "Entries at 0");
/* Under normal alignment this would be 8, and a caller built that way would look for the pointer
   in a different place from the library. */
ZORVIK_STATIC_ASSERT(offsetof(TZorvikSmartStream, Params) == 2, "Params at 2");

/* A sensor region: s = serial direction (columns, x), p = parallel direction
 * (rows, y). s1/p1 first and s2/p2 last pixel, both inclusive; sBin/pBin the
 * binning factors (at least 1, except in the all-zero null region). 12 bytes. */
typedef struct TCCDRegion {
    /* With both ends inclusive, a row holds s2 - s1 + 1 pixels: 0 to 1199 is 1200 columns, or 600
       after binning by 2. The operands are promoted to int, so 0 to 65535 correctly gives 65536;
       storing that in a uint16_t would turn it into 0. */
    uint16_t s1;
    uint16_t s2;
    /* A divisor in size calculations, so code must first rule out the null region, where it is 0.
       The coordinates alone do not show that case, because zeros there also describe the single
       pixel at column 0, row 0. */
    uint16_t sBin;
    /* The parallel fields repeat the serial ones six bytes further on, and rows are counted the
       same way: p1 = 100 and p2 = 199 with pBin = 4 give 100 rows, or 25 binned ones. */
    uint16_t p1;
    uint16_t p2;
    /* Separate from sBin, so the record can describe different binning in the two directions: sBin
       = 2 with pBin = 4 puts 8 sensor pixels into one. */
    uint16_t pBin;
} TCCDRegion;

/* qv_exp_setup_cont and qv_exp_setup_seq take a pointer to RgnCount of these records, so the size
   is also the step from one region to the next. If the two sides disagreed on it, the regions
   after the first would be misread. */
ZORVIK_STATIC_ASSERT(sizeof(TCCDRegion) == 12, "TCCDRegion is 12 bytes");
/* All six fields have the same type, so exchanging two of them would still compile and keep the
   size at 12; the offset checks are what catches it. */
ZORVIK_STATIC_ASSERT(offsetof(TCCDRegion, s1) == 0, "s1 at 0");
ZORVIK_STATIC_ASSERT(offsetof(TCCDRegion, s2) == 2, "s2 at 2");
ZORVIK_STATIC_ASSERT(offsetof(TCCDRegion, sBin) == 4, "sBin at 4");
ZORVIK_STATIC_ASSERT(offsetof(TCCDRegion, p1) == 6, "p1 at 6");
ZORVIK_STATIC_ASSERT(offsetof(TCCDRegion, p2) == 8, "p2 at 8");
ZORVIK_STATIC_ASSERT(offsetof(TCCDRegion, pBin) == 10, "pBin at 10");

/* ------------------------------------------------------------------------- */
/* Enumerations                                                              */
/*                                                                           */
/* Each list gives X(member, library constant) in ordinal order from 0, or   */
/* X(member, library constant, value) for the sets with explicit numbers.    */
/* ------------------------------------------------------------------------- */

#define ZORVIK_CAMERA_MODES(X) \
    X(Exclusive, OPEN_EXCLUSIVE)

/* The order is part of the interface: qv_get_param receives the ordinal, from Current = 0 to Avail
   = 8. An entry put in the middle would make each later name ask for a different attribute. */
#define ZORVIK_PARAM_ATTRIBUTES(X) \
    X(Current, ATTR_CURRENT)       \
    X(Count, ATTR_COUNT)           \
    X(Type, ATTR_TYPE)             \
    X(Min, ATTR_MIN)               \
    X(Max, ATTR_MAX)               \
    X(Default, ATTR_DEFAULT)       \
    X(Increment, ATTR_INCREMENT)   \
    X(Access, ATTR_ACCESS)         \
    X(Avail, ATTR_AVAIL)

/* The ordinals also work as two bits: BeginFrame is 1, EndFrame is 2 and BeginEndFrame is 3, the
   two together. Reordering would break this as well as the values the library receives. */
#define ZORVIK_IRQ_MODES(X)               \
    X(NoFrame, NO_FRAME_IRQS)             \
    X(BeginFrame, BEGIN_FRAME_IRQS)       \
    X(EndFrame, END_FRAME_IRQS)           \
    X(BeginEndFrame, BEGIN_END_FRAME_IRQS)

/* Registering and deregistering both take one event as their Event argument, from BoF = 0 to
   CameraResumed = 4, so a program interested in two events makes two calls. An argument or field
   of this type must not be narrowed to the 16 bits used by the other enumerations. */
#define ZORVIK_CALLBACK_EVENTS(X)                \
    X(BoF, QV_CALLBACK_BOF)                      \
    X(EoF, QV_CALLBACK_EOF)                      \
    X(CheckCameras, QV_CALLBACK_CHECK_CAMS)      \
    X(CameraRemoved, QV_CALLBACK_CAM_REMOVED)    \
    X(CameraResumed, QV_CALLBACK_CAM_RESUMED)

/* Unsupported is 0, so a variable cleared beforehand still reads as Unsupported when the query
   that should fill it fails. */
#define ZORVIK_CAMERA_INTERFACE_MODES(X)             \
    X(Unsupported, QV_CAM_IFC_MODE_UNSUPPORTED)      \
    X(ControlOnly, QV_CAM_IFC_MODE_CONTROL_ONLY)     \
    X(Imaging, QV_CAM_IFC_MODE_IMAGING)

/* These ordinals go into the low byte of an exposure mode, added to an external-trigger value:
   ExtTrigEdgeRising (2304) with AnyRow (2) is 2306. To split it again, 2306 & 0xFF gives 2 and
   2306 & 0xFF00 gives 2304. This works only while the ordinals stay below 256. */
#define ZORVIK_EXPOSE_OUT_MODES(X)                   \
    X(FirstRow, EXPOSE_OUT_FIRST_ROW)                \
    X(AllRows, EXPOSE_OUT_ALL_ROWS)                  \
    X(AnyRow, EXPOSE_OUT_ANY_ROW)                    \
    X(RollingShutter, EXPOSE_OUT_ROLLING_SHUTTER)

/* The numbers run against the speed: High is 0 and Off is 3. A test for a faster fan must look for
   the smaller value, and a zeroed variable means High. */
#define ZORVIK_FAN_SPEEDS(X)        \
    X(High, FAN_SPEED_HIGH)         \
    X(Medium, FAN_SPEED_MEDIUM)     \
    X(Low, FAN_SPEED_LOW)           \
    X(Off, FAN_SPEED_OFF)

/* Not sorted by length: milliseconds are 0, microseconds 1 and seconds 2. Pick a unit by its
   member, since a larger ordinal does not mean a longer unit. */
#define ZORVIK_EXPOSURE_RESOLUTIONS(X)        \
    X(OneMilliSec, EXP_RES_ONE_MILLISEC)      \
    X(OneMicroSec, EXP_RES_ONE_MICROSEC)      \
    X(OneSec, EXP_RES_ONE_SEC)

/* The Reserved entry holds its place so that RGGB stays 2 and BGGR stays 5. The four letters name
   the 2 x 2 filter pattern row by row, so moving the image origin by a pixel changes the pattern:
   dropping the first column turns RGGB into GRBG. */
#define ZORVIK_COLOR_MODES(X)     \
    X(None, COLOR_NONE)           \
    X(Reserved, COLOR_RESERVED)   \
    X(RGGB, COLOR_RGGB)           \
    X(GRBG, COLOR_GRBG)           \
    X(GBRG, COLOR_GBRG)           \
    X(BGGR, COLOR_BGGR)

/* Unknown takes 0, so a cleared variable is not mistaken for a definite answer. AlwaysOff and
   AlwaysOn are therefore 1 and 2, not the 0 and 1 of a truth value. */
#define ZORVIK_MPP_MODES(X)           \
    X(Unknown, MPP_UNKNOWN)           \
    X(AlwaysOff, MPP_ALWAYS_OFF)      \
    X(AlwaysOn, MPP_ALWAYS_ON)        \
    X(Selectable, MPP_SELECTABLE)

/* Unlike the interrupt modes, these do not combine as bits: PreSequence is 2 and PostSequence is
   3, yet PrePostSequence is 4. A combination has to be chosen by its own member. */
#define ZORVIK_CLEAR_MODES(X)                             \
    X(Never, CLEAR_NEVER)                                 \
    X(PreExposure, CLEAR_PRE_EXPOSURE)                    \
    X(PreSequence, CLEAR_PRE_SEQUENCE)                    \
    X(PostSequence, CLEAR_POST_SEQUENCE)                  \
    X(PrePostSequence, CLEAR_PRE_POST_SEQUENCE)           \
    X(PreExpPostSequence, CLEAR_PRE_EXPOSURE_POST_SEQ)

/* The order forms three bits: FT adds 1, MPP adds 2 and Alt adds 4, so AltFTMPP is 7. A further
   mode could only go at the end without moving the values of the others. */
#define ZORVIK_CLOCK_MODES(X)         \
    X(Normal, PMODE_NORMAL)           \
    X(FT, PMODE_FT)                   \
    X(MPP, PMODE_MPP)                 \
    X(FTMPP, PMODE_FT_MPP)            \
    X(AltNormal, PMODE_ALT_NORMAL)    \
    X(AltFT, PMODE_ALT_FT)            \
    X(AltMPP, PMODE_ALT_MPP)          \
    X(AltFTMPP, PMODE_ALT_FT_MPP)

#define ZORVIK_IO_TYPES(X) \
    X(TTL, IO_TYPE_TTL)    \
    X(DAC, IO_TYPE_DAC)

/* InputOutput is 2, not the bitwise union of Input (0) and Output (1), so testing bit 0 for an
   output would miss it. Compare with the members instead. */
#define ZORVIK_IO_DIRECTIONS(X)           \
    X(Input, IO_DIR_INPUT)                \
    X(Output, IO_DIR_OUTPUT)              \
    X(InputOutput, IO_DIR_INPUT_OUTPUT)

#define ZORVIK_IO_ACCESSES(X)                                                 \
    X(DirectionFixed, IO_ATTR_DIR_FIXED)                                      \
    X(DirectionVariableAlwaysRead, IO_ATTR_DIR_VARIABLE_ALWAYS_READ)

/* The first three members have the same names and numbers as in the clear modes, but 3 is
   PreTrigger here and PostSequence there. The scoped types keep the two sets apart in C++; in C
   both are uint16_t and the compiler accepts either. */
#define ZORVIK_SHUTTER_OPEN_MODES(X)      \
    X(Never, OPEN_NEVER)                  \
    X(PreExposure, OPEN_PRE_EXPOSURE)     \
    X(PreSequence, OPEN_PRE_SEQUENCE)     \
    X(PreTrigger, OPEN_PRE_TRIGGER)       \
    X(NoChange, OPEN_NO_CHANGE)

/* Fault is 0 and Unknown is 5: a status variable that was cleared and then not filled reads as a
   fault, so look at it only after the query has succeeded. */
#define ZORVIK_SHUTTER_STATUSES(X)    \
    X(Fault, SHTR_FAULT)              \
    X(Opening, SHTR_OPENING)          \
    X(Open, SHTR_OPEN)                \
    X(Closing, SHTR_CLOSING)          \
    X(Closed, SHTR_CLOSED)            \
    X(Unknown, SHTR_UNKNOWN)

/* The ordinal is the port number itself; a further port has to be appended as number 2 to keep
   that true. */
#define ZORVIK_READOUT_PORTS(X)   \
    X(Port0, READOUT_PORT_0)      \
    X(Port1, READOUT_PORT_1)

#define ZORVIK_COOL_MODES(X)  \
    X(Normal, NORMAL_COOL)    \
    X(Cryo, CRYO_COOL)

#define ZORVIK_SMART_STREAM_MODES(X) \
    X(ArbitraryAll, SMTMODE_ARBITRARY_ALL)

/* Both qv_exp_abort, as Mode, and qv_exp_stop_cont, as State, take one of these, so a change in
   the order affects both calls. A zeroed argument means NoChange, not Halt. */
#define ZORVIK_CCS_ABORT_MODES(X)                     \
    X(NoChange, CCS_NO_CHANGE)                        \
    X(Halt, CCS_HALT)                                 \
    X(HaltCloseShutter, CCS_HALT_CLOSE_SHTR)          \
    X(Clear, CCS_CLEAR)                               \
    X(ClearCloseShutter, CCS_CLEAR_CLOSE_SHTR)        \
    X(OpenShutter, CCS_OPEN_SHTR)                     \
    X(ClearOpenShutter, CCS_CLEAR_OPEN_SHTR)

/* Passed as the last argument of qv_exp_setup_cont; qv_exp_setup_seq has no counterpart. The
   choice does not fit a truth value, because Overwrite (1) and NoOverwrite (2) are both non-zero. */
#define ZORVIK_CIRCULAR_MODES(X)          \
    X(None, CIRC_NONE)                    \
    X(Overwrite, CIRC_OVERWRITE)          \
    X(NoOverwrite, CIRC_NO_OVERWRITE)

/* Five pairs from 0 to 9, with the Pre member even and the Post member odd. qv_io_script_control
   takes one as Location, so inserting an entry would move the later script steps to other points
   of the exposure. */
#define ZORVIK_SCRIPT_LOCATIONS(X)                \
    X(PreOpenShutter, SCR_PRE_OPEN_SHTR)          \
    X(PostOpenShutter, SCR_POST_OPEN_SHTR)        \
    X(PreFlash, SCR_PRE_FLASH)                    \
    X(PostFlash, SCR_POST_FLASH)                  \
    X(PreIntegrate, SCR_PRE_INTEGRATE)            \
    X(PostIntegrate, SCR_POST_INTEGRATE)          \
    X(PreReadout, SCR_PRE_READOUT)                \
    X(PostReadout, SCR_POST_READOUT)              \
    X(PreCloseShutter, SCR_PRE_CLOSE_SHTR)        \
    X(PostCloseShutter, SCR_POST_CLOSE_SHTR)

/* Value sets with explicit numbers: X(member, library constant, value). */

#define ZORVIK_PARAM_TYPES(X)                                 \
    X(Int16, TYPE_INT16, 1)                                   \
    X(Int32, TYPE_INT32, 2)                                   \
    X(Float64, TYPE_FLT64, 4)                                 \
    X(UInt8, TYPE_UNS8, 5)                                    \
    X(UInt16, TYPE_UNS16, 6)                                  \
    X(UInt32, TYPE_UNS32, 7)                                  \
    X(UInt64, TYPE_UNS64, 8)                                  \
    X(Enum, TYPE_ENUM, 9)                                     \
    X(Boolean, TYPE_BOOLEAN, 11)                              \
    X(Int8, TYPE_INT8, 12)                                    \
    X(CharPtr, TYPE_CHAR_PTR, 13)                             \
    X(VoidPtr, TYPE_VOID_PTR, 14)                             \
    X(VoidPtrPtr, TYPE_VOID_PTR_PTR, 15)                      \
    X(Int64, TYPE_INT64, 16)                                  \
    X(SmartStream, TYPE_SMART_STREAM_TYPE, 17)                \
    X(SmartStreamPtr, TYPE_SMART_STREAM_TYPE_PTR, 18)         \
    X(Float32, TYPE_FLT32, 19)

/* Numbering starts at 1, so a cleared variable does not pass for one of these rights. The order is
   not a scale: a parameter can be written when its access is ReadWrite (2) or WriteOnly (4), but
   not when it is ExistCheckOnly (3) in between. */
#define ZORVIK_PARAM_ACCESSES(X)                  \
    X(ReadOnly, ACC_READ_ONLY, 1)                 \
    X(ReadWrite, ACC_READ_WRITE, 2)               \
    X(ExistCheckOnly, ACC_EXIST_CHECK_ONLY, 3)    \
    X(WriteOnly, ACC_WRITE_ONLY, 4)

/* The high byte gives the family and the low byte the variant: USB30 is 515, and 515 & 0xFF00 is
   512, the value of USB. In the same way PCIeX4, 2051, leads back to PCIe, 2048. Comparing the
   whole value with the family member alone would miss the variants. */
#define ZORVIK_CAMERA_INTERFACE_TYPES(X)                  \
    X(Unknown, QV_CAM_IFC_TYPE_UNKNOWN, 0)                \
    X(IEEE1394, QV_CAM_IFC_TYPE_1394, 256)                \
    X(IEEE1394A, QV_CAM_IFC_TYPE_1394_A, 257)             \
    X(IEEE1394B, QV_CAM_IFC_TYPE_1394_B, 258)             \
    X(USB, QV_CAM_IFC_TYPE_USB, 512)                      \
    X(USB11, QV_CAM_IFC_TYPE_USB_1_1, 513)                \
    X(USB20, QV_CAM_IFC_TYPE_USB_2_0, 514)                \
    X(USB30, QV_CAM_IFC_TYPE_USB_3_0, 515)                \
    X(USB31, QV_CAM_IFC_TYPE_USB_3_1, 516)                \
    X(PCI, QV_CAM_IFC_TYPE_PCI, 1024)                     \
    X(PCILVDS, QV_CAM_IFC_TYPE_PCI_LVDS, 1025)            \
    X(PCIe, QV_CAM_IFC_TYPE_PCIE, 2048)                   \
    X(PCIeLVDS, QV_CAM_IFC_TYPE_PCIE_LVDS, 2049)          \
    X(PCIeX1, QV_CAM_IFC_TYPE_PCIE_X1, 2050)              \
    X(PCIeX4, QV_CAM_IFC_TYPE_PCIE_X4, 2051)              \
    X(Virtual, QV_CAM_IFC_TYPE_VIRTUAL, 4096)             \
    X(Ethernet, QV_CAM_IFC_TYPE_ETHERNET, 8192)

/* An exposure mode passed to the library is a plain value below 256, or an
 * external-trigger value (a multiple of 256) plus a TZorvikExposeOutMode
 * ordinal in the low byte. */
#define ZORVIK_EXPOSURE_MODES(X)                          \
    X(Timed, TIMED_MODE, 0)                               \
    X(Strobed, STROBED_MODE, 1)                           \
    X(Bulb, BULB_MODE, 2)                                 \
    X(TriggerFirst, TRIGGER_FIRST_MODE, 3)                \
    X(Flash, FLASH_MODE, 4)                               \
    X(VariableTimed, VARIABLE_TIMED_MODE, 5)              \
    X(IntStrobe, INT_STROBE_MODE, 6)                      \
    X(ExtTrigInternal, EXT_TRIG_INTERNAL, 1792)           \
    X(ExtTrigTrigFirst, EXT_TRIG_TRIG_FIRST, 2048)        \
    X(ExtTrigEdgeRising, EXT_TRIG_EDGE_RISING, 2304)

/* Not a scale of progress: ReadoutFailed (4) and AcquisitionInProgress (5) come after
   ReadoutComplete (3). A wait loop must compare with the members, since a test for 3 or more would
   take a failure for completion. */
#define ZORVIK_EXPOSURE_STATUSES(X)                               \
    X(ReadoutNotActive, READOUT_NOT_ACTIVE, 0)                    \
    X(ExposureInProgress, EXPOSURE_IN_PROGRESS, 1)                \
    X(ReadoutInProgress, READOUT_IN_PROGRESS, 2)                  \
    X(ReadoutComplete, READOUT_COMPLETE, 3)                       \
    X(ReadoutFailed, READOUT_FAILED, 4)                           \
    X(AcquisitionInProgress, ACQUISITION_IN_PROGRESS, 5)

/* Post-processing functions a camera may report through PARAM_PP_FEAT_ID
 * (X(member, value)); 7 is reserved. */
#define ZORVIK_POST_PROCESSING_FUNCTIONS(X)   \
    X(RingFunction, 0)                        \
    X(NoiseSmoothing, 1)                      \
    X(EdgeSharpening, 2)                      \
    X(ContrastEnhancement, 3)                 \
    X(BlackClipping, 4)                       \
    X(WhiteClipping, 5)                       \
    X(BitDepthReduction, 6)                   \
    X(Reserved7, 7)                           \
    X(DarkSpeckleRemoval, 8)                  \
    X(BrightSpeckleRemoval, 9)                \
    X(DefectCorrection, 10)                   \
    X(DynamicRangeExtension, 11)              \
    X(BackgroundFlattening, 12)               \
    X(BrightClusterRemoval, 13)               \
    X(IterativeDenoising, 14)                 \
    X(DarkClusterRemoval, 15)                 \
    X(FrameSumming, 16)

/* Parameters of the post-processing functions: X(member, value, English display
 * name); the value is ten times the function's ordinal plus the parameter's
 * number within the function. */
#define ZORVIK_POST_PROCESSING_PARAMS(X)                                  \
    X(RingFunctionSelect, 0, "Ring Function")                            \
    X(NoiseSmoothingEnabled, 10, "Enabled")                              \
    X(NoiseSmoothingLevel, 11, "Level")                                  \
    X(EdgeSharpeningEnabled, 20, "Enabled")                              \
    X(EdgeSharpeningThreshold, 21, "Threshold")                          \
    X(ContrastEnhancementEnabled, 30, "Enabled")                         \
    X(ContrastEnhancementE, 31, "E")                                     \
    X(BlackClippingEnabled, 40, "Enabled")                               \
    X(BlackClippingBlackClip, 41, "Black Clip")                          \
    X(WhiteClippingEnabled, 50, "Enabled")                               \
    X(WhiteClippingWhiteClip, 51, "White Clip")                          \
    X(BitDepthReductionEnabled, 60, "Enabled")                           \
    X(BitDepthReductionBitDepth, 61, "Bit-depth")                        \
    X(DarkSpeckleRemovalEnabled, 80, "Enabled")                          \
    X(DarkSpeckleRemovalThreshold, 81, "Threshold")                      \
    X(DarkSpeckleRemovalMinimumADU, 82, "Minimum ADU Affected")          \
    X(BrightSpeckleRemovalEnabled, 90, "Enabled")                        \
    X(BrightSpeckleRemovalThreshold, 91, "Threshold")                    \
    X(BrightSpeckleRemovalMaximumADU, 92, "Maximum ADU Affected")        \
    X(DefectCorrectionEnabled, 100, "Enabled")                           \
    X(DynamicRangeExtensionEnabled, 110, "Enabled")                      \
    X(BackgroundFlatteningEnabled, 120, "Enabled")                       \
    X(BrightClusterRemovalEnabled, 130, "Enabled")                       \
    X(BrightClusterRemovalThreshold, 131, "Threshold")                   \
    X(BrightClusterRemovalMaximumADU, 132, "Maximum ADU Affected")       \
    X(IterativeDenoisingEnabled, 140, "Enabled")                         \
    X(IterativeDenoisingIterationCount, 141, "Iteration Count")          \
    X(IterativeDenoisingGain, 142, "Gain")                               \
    X(IterativeDenoisingOffset, 143, "Offset")                           \
    X(IterativeDenoisingLambda, 144, "Lambda")                           \
    X(DarkClusterRemovalEnabled, 150, "Enabled")                         \
    X(DarkClusterRemovalThreshold, 151, "Threshold")                     \
    X(DarkClusterRemovalMinimumADU, 152, "Minimum ADU Affected")         \
    X(FrameSummingEnabled, 160, "Enabled")

#ifdef __cplusplus
/* The library's constant name is dropped in C++, so ATTR_CURRENT does not exist there and code
   writes TZorvikParamAttribute::Current. The comma left after the last member is allowed in an
   enumerator list. */
#define ZORVIK_ENUM_MEMBER_(member, constant) member,
/* The number is written out, so entries of these lists may be moved or leave gaps without changing
   a value; TZorvikParamType, for instance, has no 3 and no 10. */
#define ZORVIK_ENUM_VALUE_(member, constant, value) member = value,
/* LIST is the name of a list macro, and the member macro is handed to it by its bare name, so it
   expands only where the list writes X(...). The closing semicolon belongs to the macro, which is
   why the uses below have none. */
#define ZORVIK_ENUM(Type, Storage, LIST) enum class Type : Storage { LIST(ZORVIK_ENUM_MEMBER_) };
#define ZORVIK_VALUE_ENUM(Type, Storage, LIST) enum class Type : Storage { LIST(ZORVIK_ENUM_VALUE_) };
#else
/* C enumerators share one scope across the whole header, hence the longer library names: members
   such as Unknown and None occur in several lists and would clash here. */
#define ZORVIK_ENUM_MEMBER_(member, constant) constant,
#define ZORVIK_ENUM_VALUE_(member, constant, value) constant = value,
/* C11 cannot give an enumeration a chosen storage type, so the type name is a typedef of the
   integer and the constants sit in a separate unnamed enumeration. The compiler then does not
   check that a variable holds one of them. */
#define ZORVIK_ENUM(Type, Storage, LIST) typedef Storage Type; enum { LIST(ZORVIK_ENUM_MEMBER_) };
/* Since TZorvikExposureMode is a plain uint16_t in C, a sum such as EXT_TRIG_INTERNAL +
   EXPOSE_OUT_ALL_ROWS, 1793, needs no cast. C++ code has to cast both scoped values to integers
   before adding them. */
#define ZORVIK_VALUE_ENUM(Type, Storage, LIST) typedef Storage Type; enum { LIST(ZORVIK_ENUM_VALUE_) };
#endif

/* In C++ this becomes enum class TZorvikCameraMode : uint16_t { Exclusive, }; and in C a typedef
   and an enumeration holding OPEN_EXCLUSIVE. The types have to stand before the expansion of
   ZORVIK_FUNCTIONS, whose argument lists use several of them. */
ZORVIK_ENUM(TZorvikCameraMode, uint16_t, ZORVIK_CAMERA_MODES)
ZORVIK_ENUM(TZorvikParamAttribute, uint16_t, ZORVIK_PARAM_ATTRIBUTES)
ZORVIK_ENUM(TZorvikIRQMode, uint16_t, ZORVIK_IRQ_MODES)
ZORVIK_ENUM(TZorvikCallbackEvent, uint32_t, ZORVIK_CALLBACK_EVENTS)
ZORVIK_ENUM(TZorvikCameraInterfaceMode, uint16_t, ZORVIK_CAMERA_INTERFACE_MODES)
ZORVIK_ENUM(TZorvikExposeOutMode, uint16_t, ZORVIK_EXPOSE_OUT_MODES)
ZORVIK_ENUM(TZorvikFanSpeed, uint16_t, ZORVIK_FAN_SPEEDS)
ZORVIK_ENUM(TZorvikExposureResolution, uint16_t, ZORVIK_EXPOSURE_RESOLUTIONS)
ZORVIK_ENUM(TZorvikColorMode, uint16_t, ZORVIK_COLOR_MODES)
ZORVIK_ENUM(TZorvikMPPMode, uint16_t, ZORVIK_MPP_MODES)
ZORVIK_ENUM(TZorvikClearMode, uint16_t, ZORVIK_CLEAR_MODES)
ZORVIK_ENUM(TZorvikClockMode, uint16_t, ZORVIK_CLOCK_MODES)
ZORVIK_ENUM(TZorvikIOType, uint16_t, ZORVIK_IO_TYPES)
ZORVIK_ENUM(TZorvikIODirection, uint16_t, ZORVIK_IO_DIRECTIONS)
ZORVIK_ENUM(TZorvikIOAccess, uint16_t, ZORVIK_IO_ACCESSES)
ZORVIK_ENUM(TZorvikShutterOpenMode, uint16_t, ZORVIK_SHUTTER_OPEN_MODES)
ZORVIK_ENUM(TZorvikShutterStatus, uint16_t, ZORVIK_SHUTTER_STATUSES)
ZORVIK_ENUM(TZorvikReadoutPort, uint16_t, ZORVIK_READOUT_PORTS)
ZORVIK_ENUM(TZorvikCoolMode, uint16_t, ZORVIK_COOL_MODES)
ZORVIK_ENUM(TZorvikSmartStreamMode, uint16_t, ZORVIK_SMART_STREAM_MODES)
ZORVIK_ENUM(TZorvikCCSAbortMode, uint16_t, ZORVIK_CCS_ABORT_MODES)
ZORVIK_ENUM(TZorvikCircularMode, uint16_t, ZORVIK_CIRCULAR_MODES)
ZORVIK_ENUM(TZorvikScriptLocation, uint16_t, ZORVIK_SCRIPT_LOCATIONS)

ZORVIK_VALUE_ENUM(TZorvikParamType, uint16_t, ZORVIK_PARAM_TYPES)
ZORVIK_VALUE_ENUM(TZorvikParamAccess, uint16_t, ZORVIK_PARAM_ACCESSES)
ZORVIK_VALUE_ENUM(TZorvikCameraInterfaceType, uint16_t, ZORVIK_CAMERA_INTERFACE_TYPES)
ZORVIK_VALUE_ENUM(TZorvikExposureMode, uint16_t, ZORVIK_EXPOSURE_MODES)
ZORVIK_VALUE_ENUM(TZorvikExposureStatus, uint16_t, ZORVIK_EXPOSURE_STATUSES)

#ifdef __cplusplus
#define ZORVIK_PP_FUNCTION_(member, value) member = value,
#define ZORVIK_PP_PARAM_(member, value, name) member = value,
enum class TZorvikPostProcessingFunction : uint16_t { ZORVIK_POST_PROCESSING_FUNCTIONS(ZORVIK_PP_FUNCTION_) };
/* The display name is dropped here; code that needs it expands the list with a macro of its own.
   Dividing a value by 10 gives back the function: IterativeDenoisingGain is 142, so function 14,
   parameter 2. The scheme has room for ten parameters per function, numbered 0 to 9. */
enum class TZorvikPostProcessingFunctionParam : uint16_t { ZORVIK_POST_PROCESSING_PARAMS(ZORVIK_PP_PARAM_) };
#else
/* These lists carry no library constant, so C gets the member name with a prefix pasted on:
   ppfNoiseSmoothing is 1. */
#define ZORVIK_PP_FUNCTION_(member, value) ppf##member = value,
/* A prefix of its own keeps parameter constants apart from function constants:
   pppNoiseSmoothingEnabled is 10, while 10 as a function is ppfDefectCorrection. */
#define ZORVIK_PP_PARAM_(member, value, name) ppp##member = value,
/* Both types are as wide in C as the scoped enumerations are in C++, so values can pass between
   the two languages unchanged. As they are the same integer type, C does not notice a function
   given where a parameter is wanted. */
typedef uint16_t TZorvikPostProcessingFunction;
typedef uint16_t TZorvikPostProcessingFunctionParam;
enum { ZORVIK_POST_PROCESSING_FUNCTIONS(ZORVIK_PP_FUNCTION_) };
enum { ZORVIK_POST_PROCESSING_PARAMS(ZORVIK_PP_PARAM_) };
#endif
#undef ZORVIK_PP_FUNCTION_
#undef ZORVIK_PP_PARAM_

enum {
    /* One more than the highest ordinal, 16, and counting the reserved 7, so a table of this size
       can be indexed directly by the function. */
    ZORVIK_POST_PROCESSING_FUNCTION_COUNT = 17,
    /* The number of entries, not a bound on their values, which have gaps and reach 160; a table
       of 34 has to be searched or indexed by list position. Both counts are written by hand, so an
       entry added to a list must be counted here too. */
    ZORVIK_POST_PROCESSING_PARAM_COUNT = 34,
};

/* Each type gets its width from the Storage argument of its own expansion, so an assertion covers
   just the type it names. A new type whose width matters at the boundary needs one of its own. */
ZORVIK_STATIC_ASSERT(sizeof(TZorvikParamAttribute) == 2, "enumerations are 16-bit");
ZORVIK_STATIC_ASSERT(sizeof(TZorvikCircularMode) == 2, "enumerations are 16-bit");
ZORVIK_STATIC_ASSERT(sizeof(TZorvikExposureStatus) == 2, "enumerations are 16-bit");
ZORVIK_STATIC_ASSERT(sizeof(TZorvikCallbackEvent) == 4, "TZorvikCallbackEvent is 32-bit");

/* ------------------------------------------------------------------------- */
/* Parameter identifiers                                                     */
/*                                                                           */
/* X(TZorvikNativeParam member, constant, data type, class, number), in      */
/* member order. The identifier is (type << 24) | (class << 16) | number;    */
/* the type is a TZorvikParamType value. Five identifiers carry values of    */
/* another kind than their type byte says: PARAM_READOUT_TIME,               */
/* PARAM_PP_FEAT_ID and PARAM_PP_PARAM_ID hold unsigned 32-bit values, and   */
/* the two smart-stream parameter sets a pointer to a TZorvikSmartStream.    */
/* ------------------------------------------------------------------------- */

#define ZORVIK_PARAM_ID(type, cls, number) \
    ((uint32_t)(((uint32_t)(type) << 24) | ((uint32_t)(cls) << 16) | (uint32_t)(number)))

/* For PARAM_TEMP the type 1, class 2 and number 525 (0x20D) give 0x0102020D. The number alone does
   not identify a parameter: 5 is PARAM_DD_INFO in class 0 and PARAM_BOF_EOF_ENABLE in class 3. The
   type byte, id >> 24, tells how large a buffer a value needs, except for the five identifiers
   named above: PARAM_PP_FEAT_ID has type 6, a 16-bit value, yet carries 32 bits, so a 2-byte
   variable would be too small. */
#define ZORVIK_NATIVE_PARAMS(X)                                                        \
    X(AccumulateCapable, PARAM_ACCUM_CAPABLE, 11, 2, 538)                              \
    X(ActualGain, PARAM_ACTUAL_GAIN, 6, 2, 544)                                        \
    X(ADCOffset, PARAM_ADC_OFFSET, 1, 2, 195)                                          \
    X(BinsParallel, PARAM_BINNING_PAR, 9, 3, 166)                                      \
    X(BinsSerial, PARAM_BINNING_SER, 9, 3, 165)                                        \
    X(BitDepth, PARAM_BIT_DEPTH, 1, 2, 511)                                            \
    X(BoFEoFClear, PARAM_BOF_EOF_CLR, 11, 3, 7)                                        \
    X(BoFEoFCount, PARAM_BOF_EOF_COUNT, 7, 3, 6)                                       \
    X(BoFEoFEnable, PARAM_BOF_EOF_ENABLE, 9, 3, 5)                                     \
    X(CameraPartNumber, PARAM_CAMERA_PART_NUMBER, 13, 2, 133)                          \
    X(CameraFirmwareVersion, PARAM_CAM_FW_VERSION, 6, 2, 532)                          \
    X(CameraInterfaceMode, PARAM_CAM_INTERFACE_MODE, 9, 0, 11)                         \
    X(CameraInterfaceType, PARAM_CAM_INTERFACE_TYPE, 9, 0, 10)                         \
    X(ChipName, PARAM_CHIP_NAME, 13, 2, 129)                                           \
    X(CircularBuffer, PARAM_CIRC_BUFFER, 11, 3, 299)                                   \
    X(ClearCycles, PARAM_CLEAR_CYCLES, 6, 2, 97)                                       \
    X(ClearingTime, PARAM_CLEARING_TIME, 16, 2, 180)                                   \
    X(ClearMode, PARAM_CLEAR_MODE, 9, 2, 523)                                          \
    X(ColorMode, PARAM_COLOR_MODE, 9, 2, 504)                                          \
    X(CoolingMode, PARAM_COOLING_MODE, 9, 2, 214)                                      \
    X(DDInfo, PARAM_DD_INFO, 13, 0, 5)                                                 \
    X(DDInfoLength, PARAM_DD_INFO_LENGTH, 1, 0, 1)                                     \
    X(DDRetries, PARAM_DD_RETRIES, 6, 0, 3)                                            \
    X(DDTimeout, PARAM_DD_TIMEOUT, 6, 0, 4)                                            \
    X(DDVersion, PARAM_DD_VERSION, 6, 0, 2)                                            \
    X(ExposureResolution, PARAM_EXP_RES, 9, 3, 2)                                      \
    X(ExposureResolutionIndex, PARAM_EXP_RES_INDEX, 6, 3, 4)                           \
    X(ExposeOutMode, PARAM_EXPOSE_OUT_MODE, 9, 2, 560)                                 \
    X(ExposureMode, PARAM_EXPOSURE_MODE, 9, 2, 535)                                    \
    X(FanSpeedSetpoint, PARAM_FAN_SPEED_SETPOINT, 9, 2, 710)                           \
    X(FlashDownloadCapable, PARAM_FLASH_DWNLD_CAPABLE, 11, 2, 539)                     \
    X(FrameBufferSize, PARAM_FRAME_BUFFER_SIZE, 8, 3, 300)                             \
    X(FrameTransferCapable, PARAM_FRAME_CAPABLE, 11, 2, 509)                           \
    X(FullWellCapacity, PARAM_FWELL_CAPACITY, 7, 2, 506)                               \
    X(GainIndex, PARAM_GAIN_INDEX, 1, 2, 512)                                          \
    X(GainMultiplierEnable, PARAM_GAIN_MULT_ENABLE, 11, 2, 541)                        \
    X(GainMultiplierFactor, PARAM_GAIN_MULT_FACTOR, 6, 2, 537)                         \
    X(GainName, PARAM_GAIN_NAME, 13, 2, 514)                                           \
    X(HeadSerialNumberAlpha, PARAM_HEAD_SER_NUM_ALPHA, 13, 2, 533)                     \
    X(InternalExposureTime, PARAM_EXPOSURE_TIME, 8, 3, 8)                              \
    X(IOAddr, PARAM_IO_ADDR, 6, 2, 527)                                                \
    X(IOBitdepth, PARAM_IO_BITDEPTH, 6, 2, 531)                                        \
    X(IODirection, PARAM_IO_DIRECTION, 9, 2, 529)                                      \
    X(IOState, PARAM_IO_STATE, 4, 2, 530)                                              \
    X(IOType, PARAM_IO_TYPE, 9, 2, 528)                                                \
    X(MPPCapable, PARAM_MPP_CAPABLE, 9, 2, 224)                                        \
    X(ParallelSize, PARAM_PAR_SIZE, 6, 2, 57)                                          \
    X(PCIFirmwareVersion, PARAM_PCI_FW_VERSION, 6, 2, 534)                             \
    X(PixelParallelDistance, PARAM_PIX_PAR_DIST, 6, 2, 500)                            \
    X(PixelParallelSize, PARAM_PIX_PAR_SIZE, 6, 2, 63)                                 \
    X(PixelSerialDistance, PARAM_PIX_SER_DIST, 6, 2, 501)                              \
    X(PixelSerialSize, PARAM_PIX_SER_SIZE, 6, 2, 62)                                   \
    X(PixelTime, PARAM_PIX_TIME, 6, 2, 516)                                            \
    X(ParallelClockingMode, PARAM_PMODE, 9, 2, 524)                                    \
    X(Postmask, PARAM_POSTMASK, 6, 2, 54)                                              \
    X(Postscan, PARAM_POSTSCAN, 6, 2, 56)                                              \
    X(PostProcFeatureID, PARAM_PP_FEAT_ID, 6, 2, 549)                                  \
    X(PostProcFeatureName, PARAM_PP_FEAT_NAME, 13, 2, 542)                             \
    X(PostProcIndex, PARAM_PP_INDEX, 1, 2, 543)                                        \
    X(PostProcParam, PARAM_PP_PARAM, 7, 2, 547)                                        \
    X(PostProcParamID, PARAM_PP_PARAM_ID, 6, 2, 550)                                   \
    X(PostProcParamIndex, PARAM_PP_PARAM_INDEX, 1, 2, 545)                             \
    X(PostProcParamName, PARAM_PP_PARAM_NAME, 13, 2, 546)                              \
    X(PostTriggerDelay, PARAM_POST_TRIGGER_DELAY, 16, 2, 181)                          \
    X(PreampDelay, PARAM_PREAMP_DELAY, 6, 2, 502)                                      \
    X(PreampOffControl, PARAM_PREAMP_OFF_CONTROL, 7, 2, 507)                           \
    X(Premask, PARAM_PREMASK, 6, 2, 53)                                                \
    X(Prescan, PARAM_PRESCAN, 6, 2, 55)                                                \
    X(PreTriggerDelay, PARAM_PRE_TRIGGER_DELAY, 16, 2, 182)                            \
    X(ProductName, PARAM_PRODUCT_NAME, 13, 2, 132)                                     \
    X(ReadNoise, PARAM_READ_NOISE, 6, 2, 548)                                          \
    X(ReadoutPort, PARAM_READOUT_PORT, 9, 2, 247)                                      \
    X(ReadoutTime, PARAM_READOUT_TIME, 4, 2, 179)                                      \
    X(SerialSize, PARAM_SER_SIZE, 6, 2, 58)                                            \
    X(ShutterCloseDelay, PARAM_SHTR_CLOSE_DELAY, 6, 2, 519)                            \
    X(ShutterOpenDelay, PARAM_SHTR_OPEN_DELAY, 6, 2, 520)                              \
    X(ShutterOpenMode, PARAM_SHTR_OPEN_MODE, 9, 2, 521)                                \
    X(ShutterStatus, PARAM_SHTR_STATUS, 9, 2, 522)                                     \
    X(SMARTStreamDelayParams, PARAM_SMART_STREAM_DLY_PARAMS, 14, 2, 703)               \
    X(SMARTStreamExposureParams, PARAM_SMART_STREAM_EXP_PARAMS, 14, 2, 702)            \
    X(SMARTStreamMode, PARAM_SMART_STREAM_MODE, 6, 2, 701)                             \
    X(SMARTStreamModeEnabled, PARAM_SMART_STREAM_MODE_ENABLED, 11, 2, 700)             \
    X(SpeedTableIndex, PARAM_SPDTAB_INDEX, 1, 2, 513)                                  \
    X(SummingWell, PARAM_SUMMING_WELL, 11, 2, 505)                                     \
    X(SystemName, PARAM_SYSTEM_NAME, 13, 2, 130)                                       \
    X(Temperature, PARAM_TEMP, 1, 2, 525)                                              \
    X(TemperatureSetpoint, PARAM_TEMP_SETPOINT, 1, 2, 526)                             \
    X(VariableExposureTime, PARAM_EXP_TIME, 6, 3, 1)                                   \
    X(VendorName, PARAM_VENDOR_NAME, 13, 2, 131)

/* The ordinals run from 0 to 88, so this is the size of a table indexed by TZorvikNativeParam. It
   is kept by hand: an entry added to the list must raise it. */
enum { ZORVIK_NATIVE_PARAM_COUNT = 89 };

#ifdef __cplusplus
/* Takes the member name only: the ordinal is the place in the list and has no relation to the
   identifier the library knows. Tables indexed by member therefore depend on the list order, while
   the PARAM_ constants do not. */
#define ZORVIK_NATIVE_PARAM_MEMBER_(member, constant, type, cls, number) member,
#define ZORVIK_NATIVE_PARAM_ID_(member, constant, type, cls, number) \
    inline constexpr uint32_t constant = ZORVIK_PARAM_ID(type, cls, number);
/* The parameters the program knows, in member order (16-bit ordinals). */
enum class TZorvikNativeParam : uint16_t { ZORVIK_NATIVE_PARAMS(ZORVIK_NATIVE_PARAM_MEMBER_) };
/* Defines one constant for each parameter under the library's own name, which the enumerations
   above do not do in C++. Being inline, the constants are single objects across all source files
   that include the header. */
ZORVIK_NATIVE_PARAMS(ZORVIK_NATIVE_PARAM_ID_)
#else
#define ZORVIK_NATIVE_PARAM_MEMBER_(member, constant, type, cls, number) znp##member,
#define ZORVIK_NATIVE_PARAM_ID_(member, constant, type, cls, number) \
    constant = ZORVIK_PARAM_ID(type, cls, number),
typedef uint16_t TZorvikNativeParam;
/* C has two plain integers for each parameter: znpTemperature is the ordinal 85, PARAM_TEMP the
   identifier 0x0102020D. The ID arguments of the library functions take the identifier, and the
   compiler does not catch a mix-up. */
enum { ZORVIK_NATIVE_PARAMS(ZORVIK_NATIVE_PARAM_MEMBER_) };
/* A C11 enumerator must fit an int, which limits the type byte to 127. The highest type used in
   the list is 16, so its identifiers start at 0x10000000 and still fit. */
enum { ZORVIK_NATIVE_PARAMS(ZORVIK_NATIVE_PARAM_ID_) };
#endif
#undef ZORVIK_NATIVE_PARAM_MEMBER_
#undef ZORVIK_NATIVE_PARAM_ID_

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------- */
/* Callbacks                                                                 */
/* ------------------------------------------------------------------------- */

/* qv_cam_register_callback: called with no arguments. */
typedef void (*TZorvikCallback)(void);
/* qv_cam_register_callback_ex: called with the registered context. */
typedef void (*TZorvikCallbackEx)(void* Context);
/* qv_cam_register_callback_ex2: called with the frame's information. */
typedef void (*TZorvikCallbackEx2)(TZorvikFrameInfo* FrameInfo);
/* qv_cam_register_callback_ex3: called with the frame's information and the context. */
typedef void (*TZorvikCallbackEx3)(TZorvikFrameInfo* FrameInfo, void* Context);

/* ------------------------------------------------------------------------- */
/* The forty functions                                                       */
/*                                                                           */
/* X(name, return type, (arguments)) in TZorvikFunction order: the export is */
/* "qv_" + name, the TZorvikFunction member "fn_" + name, the function-      */
/* pointer type "Tqv_" + name. Out arguments are pointers the library fills. */
/* ------------------------------------------------------------------------- */

#define ZORVIK_FUNCTIONS(X)                                                                              \
    X(cam_close, qv_bool, (int16_t hCam))                                                                \
    X(cam_deregister_callback, qv_bool, (int16_t hCam, TZorvikCallbackEvent Event))                      \
    X(cam_get_name, qv_bool, (int16_t Cam, char* Name /* out, ZORVIK_CAM_NAME_LEN bytes */))             \
    X(cam_get_total, qv_bool, (int16_t* CameraCount))                                                    \
    X(cam_open, qv_bool, (const char* Name, int16_t* hCam, TZorvikCameraMode OpenMode))                  \
    X(cam_register_callback, qv_bool,                                                                    \
      (int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallback CallbackFn))                            \
    X(cam_register_callback_ex, qv_bool,                                                                 \
      (int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx CallbackFn, void* Context))           \
    X(cam_register_callback_ex2, qv_bool,                                                                \
      (int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx2 CallbackFn))                         \
    X(cam_register_callback_ex3, qv_bool,                                                                \
      (int16_t hCam, TZorvikCallbackEvent Event, TZorvikCallbackEx3 CallbackFn, void* Context))          \
    X(create_frame_info_struct, qv_bool, (TZorvikFrameInfo** NewFrame))                                  \
    X(create_smart_stream_struct, qv_bool, (TZorvikSmartStream** SmartArray, uint16_t Entries))          \
    X(enum_str_length, qv_bool, (int16_t hCam, uint32_t ID, uint32_t Index, uint32_t* InfoLen))          \
    X(error_code, int16_t, (void))                                                                       \
    X(error_message, qv_bool, (int16_t ErrorCode, char* Msg /* out, ZORVIK_ERROR_MSG_LEN bytes */))      \
    X(exp_abort, qv_bool, (int16_t hCam, TZorvikCCSAbortMode Mode))                                      \
    X(exp_check_cont_status, qv_bool,                                                                    \
      (int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount, uint32_t* BufferCount))         \
    X(exp_check_cont_status_ex, qv_bool,                                                                 \
      (int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount, uint32_t* BufferCount,          \
       TZorvikFrameInfo* FrameInfo))                                                                     \
    X(exp_check_status, qv_bool, (int16_t hCam, TZorvikExposureStatus* Status, uint32_t* ByteCount))     \
    X(exp_finish_seq, qv_bool, (int16_t hCam, void* Stream, int16_t hBuf))                               \
    X(exp_get_latest_frame, qv_bool, (int16_t hCam, void** Frame))                                       \
    X(exp_get_latest_frame_ex, qv_bool, (int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo))       \
    X(exp_get_oldest_frame, qv_bool, (int16_t hCam, void** Frame))                                       \
    X(exp_get_oldest_frame_ex, qv_bool, (int16_t hCam, void** Frame, TZorvikFrameInfo* FrameInfo))       \
    X(exp_setup_cont, qv_bool,                                                                           \
      (int16_t hCam, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode, uint32_t ExpTime,    \
       uint32_t* StreamSize, TZorvikCircularMode CircMode))                                              \
    X(exp_setup_seq, qv_bool,                                                                            \
      (int16_t hCam, uint16_t ExpCount, uint16_t RgnCount, const TCCDRegion* Regions, int16_t ExpMode,   \
       uint32_t ExpTime, uint32_t* StreamSize))                                                          \
    X(exp_start_cont, qv_bool, (int16_t hCam, void* Stream, uint32_t StreamSize))                        \
    X(exp_start_seq, qv_bool, (int16_t hCam, void* Stream))                                              \
    X(exp_stop_cont, qv_bool, (int16_t hCam, TZorvikCCSAbortMode State))                                 \
    X(exp_unlock_oldest_frame, qv_bool, (int16_t hCam))                                                  \
    X(get_enum_param, qv_bool,                                                                           \
      (int16_t hCam, uint32_t ID, uint32_t Index, uint32_t* Value, char* Info, uint32_t InfoLen))        \
    X(get_param, qv_bool, (int16_t hCam, uint32_t ID, TZorvikParamAttribute Attribute, void* Value))     \
    X(io_clear_script_control, qv_bool, (int16_t hCam))                                                  \
    X(io_script_control, qv_bool,                                                                        \
      (int16_t hCam, uint16_t Addr, double State, TZorvikScriptLocation Location))                       \
    X(pp_reset, qv_bool, (int16_t hCam))                                                                 \
    X(zorvik_get_ver, qv_bool, (uint16_t* Version))                                                      \
    X(zorvik_init, qv_bool, (void))                                                                      \
    X(zorvik_uninit, qv_bool, (void))                                                                    \
    X(release_frame_info_struct, qv_bool, (TZorvikFrameInfo* FrameToDelete))                             \
    X(release_smart_stream_struct, qv_bool, (TZorvikSmartStream** SmartArray))                           \
    X(set_param, qv_bool, (int16_t hCam, uint32_t ID, const void* Value))

/* The ordinals of TZorvikFunction run from 0 to 39, so an array of names or addresses indexed by
   function takes this size. A function added to the list must raise the count as well. */
enum { ZORVIK_FUNCTION_COUNT = 40 };

/* TZorvikFunction: the functions in the order in which they are bound, looked up,
 * traced and named (8-bit). */
#define ZORVIK_FUNCTION_MEMBER_(name, ret, args) fn_##name,
#ifdef __cplusplus
/* Member and export name come from the same list entry, so they cannot drift apart: fn_cam_close
   is 0 and belongs to qv_cam_close. Moving an entry renumbers those between its old and new place,
   and tables written in the old order would then name the wrong function. */
enum class TZorvikFunction : uint8_t { ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_MEMBER_) };
#else
/* One byte, as wide as the scoped enumeration in C++; it could number up to 256 functions. */
typedef uint8_t TZorvikFunction;
/* The fn_ names are the same in both languages, but here they are global constants, so no other
   identifier at file scope in a C source may be called fn_cam_close. */
enum { ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_MEMBER_) };
#endif
#undef ZORVIK_FUNCTION_MEMBER_

/* Function-pointer types: Tqv_cam_close ... Tqv_set_param. */
#define ZORVIK_FUNCTION_TYPE_(name, ret, args) typedef ret(*Tqv_##name) args;
/* The args part brings its own parentheses, which keeps its commas inside one macro argument;
   error_code becomes typedef int16_t(*Tqv_error_code) (void). The expansion stands inside extern
   "C", so in C++ these pointer types have C linkage, as the exports do. Notes within the list have
   to be block comments, because a // comment would swallow the rest of the joined lines. */
ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_TYPE_)
#undef ZORVIK_FUNCTION_TYPE_

/* The exports, declared for the library that implements them. */
#ifdef ZORVIK_DECLARE_EXPORTS
#define ZORVIK_EXPORT_DECL_(name, ret, args) __attribute__((visibility("default"))) ret qv_##name args;
ZORVIK_FUNCTIONS(ZORVIK_EXPORT_DECL_)
#undef ZORVIK_EXPORT_DECL_
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KELVRA_ZORVIK_API_H */
