/*
 * Control exports of the simulated camera driver, beside the forty driver
 * functions. The program never binds them; tests and tools look them up by name
 * ("qvsim_configure", ...) to configure the simulated cameras and to inject faults.
 *
 * Configuration takes effect at the next qv_zorvik_init; faults take effect at once
 * and stay until cleared (qvsim_clear_faults or qvsim_reset). A camera is named by
 * its name as qv_cam_get_name gives it; a null name means every camera.
 */
#ifndef KELVRA_SIMDRIVER_CONTROL_H
#define KELVRA_SIMDRIVER_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Counts kept per camera since it was made (at qv_zorvik_init). */
typedef struct QvSimStats {
    uint64_t Produced;  /* exposures begun */
    uint64_t Delivered; /* frames written to the caller's buffer */
    uint64_t Dropped;   /* frames dropped on purpose (qvsim_drop_frames) */
    uint64_t Overruns;  /* frames lost because every slot of a no-overwrite ring was in use */
    uint64_t Callbacks; /* callback calls made */
    uint64_t LateModels; /* exposures that began before their image model was made */
    uint64_t CallbacksDone; /* callback calls that have returned */
    uint64_t Held;          /* frame callbacks waiting now because callbacks are held */
    uint64_t HeldDeregistrations; /* deregistrations waiting now because they are held */
    uint64_t HeldSequenceEnds;    /* sequence ends waiting now because they are held */
} QvSimStats;

/*
 * X(name, return type, (arguments)):
 *  configure       applies configuration statements (see SimConfig.h); returns 1, or 0 with
 *                  a message in Error (ErrorLength bytes, may be null).
 *  reset           the default configuration (three cameras), no faults.
 *  fail            makes calls of the named export ("qv_cam_open") fail with Code: the First-th
 *                  call from now (1 = the next one) and the Count - 1 calls after it
 *                  (Count -1: every call from then on). Returns 0 for an unknown name.
 *  refuse_value    qv_set_param of Id with Value fails with Code.
 *  sequence_status the next Count sequences (-1: all) end with Status (0 or 4) instead of
 *                  delivering their frame.
 *  drop_frames     every Every-th continuous frame is dropped, Count times (-1: no limit);
 *                  Every 0 ends dropping.
 *  remove_camera   the camera stops answering: its acquisition fails, calls with its handle
 *                  fail, and the callbacks of QV_CALLBACK_CAM_REMOVED are called.
 *  resume_camera   the removed camera answers again (QV_CALLBACK_CAM_RESUMED).
 *  hold            what the camera's engine holds back while On is non-zero (What, bits): 1 the
 *                  readout of a sequence's frame (the status stays "reading out"), 2 end-of-frame
 *                  callbacks (the frame is complete; its callback waits, counted as running),
 *                  4 deregistrations of the end-of-frame callback (taken off, the call waits),
 *                  8 ends of a sequence (qv_exp_finish_seq waits, then ends it).
 *                  Ended by On 0, qvsim_clear_faults and qvsim_reset.
 *  clear_faults    ends every injected fault.
 *  stats           the camera's counts; returns 0 for an unknown camera.
 */
#define QVSIM_FUNCTIONS(X)                                                                    \
    X(configure, int, (const char* Text, char* Error, uint32_t ErrorLength))                 \
    X(reset, void, (void))                                                                    \
    X(fail, int, (const char* Function, uint32_t First, int32_t Count, int16_t Code))        \
    X(refuse_value, int, (const char* Camera, uint32_t Id, int64_t Value, int16_t Code))     \
    X(sequence_status, int, (const char* Camera, uint16_t Status, int32_t Count))            \
    X(drop_frames, int, (const char* Camera, uint32_t Every, int32_t Count))                 \
    X(remove_camera, int, (const char* Camera))                                               \
    X(resume_camera, int, (const char* Camera))                                               \
    X(hold, int, (const char* Camera, uint32_t What, int32_t On))                            \
    X(clear_faults, void, (void))                                                             \
    X(stats, int, (const char* Camera, QvSimStats* Out))

#define QVSIM_FUNCTION_TYPE_(name, ret, args) typedef ret(*Tqvsim_##name) args;
QVSIM_FUNCTIONS(QVSIM_FUNCTION_TYPE_)
#undef QVSIM_FUNCTION_TYPE_

#ifdef QVSIM_DECLARE_EXPORTS
#define QVSIM_EXPORT_DECL_(name, ret, args) __attribute__((visibility("default"))) ret qvsim_##name args;
QVSIM_FUNCTIONS(QVSIM_EXPORT_DECL_)
#undef QVSIM_EXPORT_DECL_
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KELVRA_SIMDRIVER_CONTROL_H */
