/*
 * dmod.h - the decoder module interface.
 *
 * A decoder module is a shared library (extension .dmod) that reads one audio
 * format, produces PCM and delivers it to a sound device, a RIFF/WAVE file or
 * functions of the caller. Every module exports the 42 functions below by
 * name; a host loads the library by path, binds them by name and drives one
 * module instance through the handle that DmInitModule returns.
 *
 * This header is all a third party needs to write a module or a host. It
 * compiles as C and as C++.
 *
 * ---------------------------------------------------------------- THREADS ---
 * Caller's thread:   each instance's exports are called from one thread at a
 *                    time. Instances of one library may run on different
 *                    threads at once (a converter plays several files side
 *                    by side): a module keeps its state per instance, and
 *                    what its instances share it guards itself. A call on
 *                    one instance never waits for a call on another.
 * Playback thread:   a module plays on a thread of its own, started by DmPlay
 *                    and ended by the end of the data, the end limit, a
 *                    failure or DmStop. From there it changes the player mode
 *                    to pmEnded or pmOpened while the caller may be polling.
 * Device threads:    a sound device layer may run threads of its own; they
 *                    never call the caller's functions.
 *
 * Callbacks run on whichever thread the module calls them from:
 *   - caller's thread: the open callback and the first size query inside
 *     DmOpen, the header reads and the move to the start of the data inside
 *     DmInitStream, size and position queries inside DmGetSize and DmGetPos,
 *     the close callback inside DmClose;
 *   - playback thread: reads, seeks and size queries of playback, and both
 *     output callbacks.
 * A callback must not call back into the module that called it.
 *
 * DmPlay (until the output is open), DmStop, DmClose, DmDeInitModule and
 * DmSetPos block the caller until the playback thread has done what they ask;
 * each of these waits ends, also when the playback thread ends on its own.
 *
 * ------------------------------------------------------------ OWNERSHIP ----
 *   - Strings passed to a module are owned by the caller; a module copies the
 *     names it keeps before the call returns.
 *   - Text buffers for DmGetName, DmGetExts and DmGetAbout are allocated by
 *     the caller (size-query protocol, see DmGetName).
 *   - The record of DmGetInfo1 is allocated by the caller.
 *   - The pointer stored by DmGetInfo2 points into module memory; the caller
 *     never frees it; it stays valid until DmClose or DmDeInitModule.
 *   - PCM blocks handed to OutputDataCallback stay the module's and are valid
 *     only during that call.
 *
 * ----------------------------------------------------------------- TEXT ----
 * Texts a module returns (DmGetName, DmGetExts, DmGetAbout, the DmTextInfo
 * fields) are UTF-8, without control characters (the about text may hold
 * line feeds). File names passed in (DmSetInputName, DmSetOutputName) are
 * the file system's bytes, UTF-8 on Linux; a module opens them as given.
 *
 * --------------------------------------------------------------- ERRORS ----
 * No exception or other failure crosses this interface. An export reports a
 * failure by its result (false, or -1 for integer results) and by the
 * instance's last error code, read and cleared by DmLastError. A bad handle
 * (null, or anything DmInitModule did not return) is refused without setting
 * a code.
 */
#ifndef DMOD_H
#define DMOD_H

#include <stdint.h>

/* Version of this interface. A host compiled against one version can load
 * every module that implements the same version. DmGetVersion reports the
 * module's own version, not this one. */
#define DMOD_INTERFACE_VERSION 1

/* Calling convention of every export and callback: the standard convention on
 * 32-bit Windows (arguments pushed right to left, removed by the callee), the
 * platform's default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define DM_CALL __stdcall
#else
#define DM_CALL
#endif

/* Marks the exports when a module is built. */
#if defined(_WIN32)
#define DM_EXPORT_ATTR __declspec(dllexport)
#else
#define DM_EXPORT_ATTR __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque module handle. It points at the module's instance, which carries
 * DM_MODULE_TAG; every export that takes a handle checks it first. */
typedef void *DmHandle;

/* A Boolean result: one byte, 0 false, anything else true. */
typedef uint8_t DmBool;

/* A Boolean argument travels in a 32-bit slot of which only the low byte
 * counts; a module reads (value & 0xFF) != 0. */
typedef int32_t DmBoolArg;

#define DM_MODULE_TAG 0x14581458u

/* Player modes: the one value a caller polls (DmGetPlayerMode). */
enum DmPlayerMode {
    pmClosed = 0,  /* no input open: after DmInitModule and after DmClose */
    pmOpened = 1,  /* input open; also after DmStop and after pmEnded was reported */
    pmReady = 2,   /* stream format read (DmInitStream), ready to play */
    pmEnded = 3,   /* playback ran to its end; reported once, then pmOpened */
    pmPlaying = 4,
    pmPaused = 5
};

/* Error codes, read and cleared by DmLastError. */
enum DmErrorCode {
    errNone = 0,
    errNotImplemented = 1, /* DmEQ, DmUseEQ and unsupported features */
    errWrongMode = 2,      /* the export is not allowed in the current player mode */
    errInternal = 3,       /* the module could not create its event or thread */
    errBadHandle = 4,      /* not set by modules: a bad handle sets no code */
    errInput = 5,          /* no input name, input cannot be opened, format unreadable or unsupported */
    errOutput = 6,         /* the output cannot be opened or written */
    errNoMemory = 7,
    errNoResources = 8,
    errNoCallback = 9,     /* DmPlay with callback output but a missing output callback */
    errModuleLoad = 10,    /* host only: library or entry point missing */
    errNotInitialized = 11 /* host only: no module handle */
};

/* Input and output selections, passed as their ordinal values. Every module
 * reads files (imFile) and offers the outputs hosts play to: omMMSystem (a
 * player), omFile (a converter) and omCallback (a converter writing to a
 * pipe, a host with its own sink). imCallback and omDirectSound are
 * optional: a module without one refuses it where it is selected,
 * DmSetInputMode or DmSetOutputMode answering false with errNotImplemented
 * and the setting unchanged. */
typedef enum TVxaInputMode { imFile = 0, imCallback = 1 } TVxaInputMode;
typedef enum TVxaOutputMode {
    omMMSystem = 0,    /* the sound device (wave-out) */
    omFile = 1,        /* RIFF/WAVE file named by DmSetOutputName */
    omDirectSound = 2, /* a looping sound buffer */
    omCallback = 3     /* the caller's output callbacks */
} TVxaOutputMode;

/* Special device number: the system's default sound device. */
#define DM_DEFAULT_DEVICE (-1)

/* Record of DmGetInfo1. A module reports its own size through the size
 * argument: 12 bytes (DmFormatInfo12) or 16 bytes (DmFormatInfo16). */
typedef struct DmFormatInfo12 {
    uint32_t Channels;
    uint32_t SampleRate;    /* Hz */
    uint32_t BitsPerSample;
} DmFormatInfo12;

typedef struct DmFormatInfo16 {
    uint32_t Channels;
    uint32_t BitRate;       /* bits per second, nominal */
    uint32_t SampleRate;    /* Hz */
    uint32_t BitsPerSample;
} DmFormatInfo16;

/* Block behind DmGetInfo2 for modules that have text information: seven
 * zero-terminated 512-byte fields. */
#define DM_TEXT_FIELD_SIZE 512
typedef struct DmTextInfo {
    char Title[DM_TEXT_FIELD_SIZE];
    char Author[DM_TEXT_FIELD_SIZE];
    char Album[DM_TEXT_FIELD_SIZE];
    char Copyright[DM_TEXT_FIELD_SIZE];
    char Description[DM_TEXT_FIELD_SIZE];
    char Genre[DM_TEXT_FIELD_SIZE];
    char Year[DM_TEXT_FIELD_SIZE];
} DmTextInfo;

/* ------------------------------------------------------------ CALLBACKS ---
 * CallbackContext is the caller's value given to DmSetInCB / DmSetOutCB; it
 * comes first in the input callbacks and last in the output callbacks.
 * StreamData is the value the open callback writes; the module hands it back
 * to every later input callback of that stream. Every callback answers true
 * (non-zero) on success. */

/* Open the stream: write StreamData and CanSetPos, answer true. Caller's
 * thread, inside DmOpen. */
typedef DmBool (DM_CALL *InputOpenCallback)(void *CallbackContext, int32_t *StreamData, DmBool *CanSetPos);
/* Close the stream; the result is ignored. Caller's thread, inside DmClose. */
typedef DmBool (DM_CALL *InputCloseCallback)(void *CallbackContext, int32_t StreamData);
/* Write the stream's size in bytes. A stream that cannot seek (CanSetPos
 * false, a pipe) may write -1: size not known; the Ogg Vorbis and FFmpeg
 * modules then read it to its end, the wave module refuses it. */
typedef DmBool (DM_CALL *InputGetSizeCallback)(void *CallbackContext, int32_t StreamData, int32_t *Size);
/* SeekMode 0: move to byte offset *NewPos from the stream's start.
 * SeekMode 1 (called with *NewPos 0): write the current byte offset. */
typedef DmBool (DM_CALL *InputSeekCallback)(void *CallbackContext, int32_t StreamData, int32_t *NewPos, int32_t SeekMode);
/* Place up to BytesToRead bytes in Buffer and write the count to *BytesRead.
 * The wave module counts anything short of BytesToRead as the end.
 * A module hands CallbackContext and the StreamData the open callback wrote
 * back to every input callback unchanged. */
typedef DmBool (DM_CALL *InputReadCallback)(void *CallbackContext, int32_t StreamData, void *Buffer, int32_t BytesToRead, int32_t *BytesRead);
/* One PCM block (interleaved, SBits per sample). SampleData stays valid only
 * during the call. Playback thread. Answering false with omCallback output
 * refuses the block: the module ends the playback as an output failure
 * (last error errOutput, the action callback told Init 0, then pmEnded).
 * Blocks handed over through DmUseOutCB are a tap: their answer is ignored. */
typedef DmBool (DM_CALL *OutputDataCallback)(void *SampleData, int32_t SBits, int32_t Channels, int32_t SampleRate, int32_t Size, void *CallbackContext);
/* Init (low byte) 1: the output starts; 0: the output ends. Playback thread. */
typedef DmBool (DM_CALL *OutputActionCallback)(DmBoolArg Init, void *CallbackContext);

/* ------------------------------------------------------------- EXPORTS ----
 * "H" is the module handle. Unless said otherwise, an export refuses a call
 * in a player mode it does not allow with errWrongMode and false (or -1).
 * Expected order: DmInitModule; DmSetOutCB, DmSetInCB; input mode and name,
 * output mode and name, priority, buffers; DmOpen; device number;
 * DmInitStream; limits, window, DmUseOutCB; DmPlay; poll DmGetPlayerMode
 * until pmEnded (or pause, resume, reposition, stop); DmClose;
 * DmDeInitModule; unload. */

/* Creates an instance in pmClosed with errNone. Null on failure. The handle
 * stays valid until DmDeInitModule. */
DM_EXPORT_ATTR DmHandle DM_CALL DmInitModule(void);
/* Closes as DmClose would (waiting for the playback thread), then frees the
 * instance. Any mode. After it returns the library may be unloaded. */
DM_EXPORT_ATTR DmBool DM_CALL DmDeInitModule(DmHandle H);
/* The module's own version (e.g. 120 for 1.20). No handle. */
DM_EXPORT_ATTR int32_t DM_CALL DmGetVersion(void);

/* Size-query protocol (DmGetName, DmGetExts, DmGetAbout), len = the text's
 * length without its terminating zero:
 *   - Buffer not null and *Size >= len + 1: the text and its zero are copied,
 *     *Size := len, true.
 *   - otherwise (null buffer, *Size <= len): the buffer is untouched,
 *     *Size := len, false.
 * Ask with a null buffer, allocate len + 1 bytes, ask again with that size.
 * The caller owns the buffer. No handle; always allowed. */
DM_EXPORT_ATTR DmBool DM_CALL DmGetName(char *Buffer, uint32_t *Size);
/* "*.ogg;*.oga": the file name patterns the module reads, entries separated
 * by ';' with no other separator; blanks around an entry are ignored. An
 * entry "*.ext" claims the extension ext, compared without regard to case
 * (letters, digits, '_', '-', '+'). An entry "*" (hosts also take "*.*")
 * says that the module also recognises files by their content: hosts offer
 * it the files whose name no module claims (no extension, an unknown one). */
DM_EXPORT_ATTR DmBool DM_CALL DmGetExts(char *Buffer, uint32_t *Size);
DM_EXPORT_ATTR DmBool DM_CALL DmGetAbout(char *Buffer, uint32_t *Size);

/* Returns the last error code and clears it. Any mode; -1 for a bad handle
 * (nothing cleared). */
DM_EXPORT_ATTR int32_t DM_CALL DmLastError(DmHandle H);
/* Returns the player mode; pmEnded is reported once and becomes pmOpened.
 * -1 for a bad handle. */
DM_EXPORT_ATTR int32_t DM_CALL DmGetPlayerMode(DmHandle H);

/* Settings. Names are copied; null clears a name. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetInputMode(DmHandle H, int32_t Mode);        /* pmClosed */
DM_EXPORT_ATTR DmBool DM_CALL DmSetInputName(DmHandle H, const char *Name);    /* pmClosed */
DM_EXPORT_ATTR DmBool DM_CALL DmSetOutputMode(DmHandle H, int32_t Mode);       /* below pmPlaying */
DM_EXPORT_ATTR DmBool DM_CALL DmSetOutputName(DmHandle H, const char *Name);   /* below pmPlaying */
DM_EXPORT_ATTR DmBool DM_CALL DmSetOutputDev(DmHandle H, int32_t Device);      /* pmClosed */
/* Below pmPlaying; -1 is the default device. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetDevNum(DmHandle H, int32_t Device);
/* pmClosed, pmOpened. 0 keeps the current value. Count: sound-device blocks in
 * flight (default 8); size: block size of the looping-buffer output (16384). */
DM_EXPORT_ATTR DmBool DM_CALL DmSetBuffers(DmHandle H, int32_t Count, int32_t Size);
/* Any mode, always true. Milliseconds; End 0 or -1: no end limit; any other
 * End below Start is raised to Start. The next DmPlay delivers from Start to
 * End (to within a block). */
DM_EXPORT_ATTR DmBool DM_CALL DmSetLimits(DmHandle H, uint32_t Start, uint32_t End);
/* Thread priority in the platform's scale (-15 idle, -2..2, 15 time
 * critical). Below pmPlaying: stored for the next playback (true). Playing or
 * paused: applied to the playback thread at once, not stored; the result
 * tells whether the system allowed it (no error code). On Linux the value
 * becomes the playback thread's niceness: -15 -> 19, -2 -> 10, -1 -> 5,
 * 0 -> 0, 1 -> -5, 2 -> -10, 15 -> -20. Other values are not applied (false
 * while playing). A niceness below the thread's current one needs the right
 * to raise priority (CAP_SYS_NICE or RLIMIT_NICE); without it the playback
 * keeps its priority and plays as usual. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetPriority(DmHandle H, int32_t Priority);
/* Below pmPlaying. Window handle for the looping-buffer output (omDirectSound),
 * which refuses to open (errOutput) while none was given; the module never
 * reads or writes through it, so a host without a window may pass any
 * non-null value, and a host passes its own window (an address of its
 * memory) whatever output it plays to. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetWindow(DmHandle H, void *Window);
/* Below pmPlaying. Also tell the output action callback the start and end of
 * a playback to the device or a file, and hand every block to the output
 * data callback while playing to the device: once when it is queued and
 * again once it has played. The file output hands over no blocks. */
DM_EXPORT_ATTR DmBool DM_CALL DmUseOutCB(DmHandle H, DmBoolArg Use);
/* Below pmPlaying. Null callbacks allowed. The context is handed back to
 * both output callbacks. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetOutCB(DmHandle H, OutputDataCallback Data, OutputActionCallback Action, void *CallbackContext);
/* pmClosed. Null callbacks allowed. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetInCB(DmHandle H, InputOpenCallback Open, InputCloseCallback Close,
                                        InputGetSizeCallback GetSize, InputSeekCallback Seek,
                                        InputReadCallback Read, void *CallbackContext);
/* Any mode; true for a valid handle. The value is ignored. */
DM_EXPORT_ATTR DmBool DM_CALL DmSetExtras(DmHandle H, int32_t Extras);

/* pmClosed -> pmOpened. errInput: file input without a name, or the input
 * cannot be opened (an input callback refused); errNoCallback: callback input
 * without the input callbacks the module needs. */
DM_EXPORT_ATTR DmBool DM_CALL DmOpen(DmHandle H);
/* pmOpened or pmEnded -> pmReady. errInput: the format cannot be read or is
 * not supported. The input then stands at the start of the audio data. */
DM_EXPORT_ATTR DmBool DM_CALL DmInitStream(DmHandle H);
/* pmReady -> pmPlaying. errNoCallback (callback output without both output
 * callbacks), errInternal (no thread), errOutput (the output cannot be
 * opened). Returns once the output is open. */
DM_EXPORT_ATTR DmBool DM_CALL DmPlay(DmHandle H);
/* pmPlaying/pmPaused -> pmPaused. Does not wait. */
DM_EXPORT_ATTR DmBool DM_CALL DmPause(DmHandle H);
/* pmPlaying/pmPaused -> pmPlaying. Does not wait. */
DM_EXPORT_ATTR DmBool DM_CALL DmResume(DmHandle H);
/* pmPlaying/pmPaused: ends playback, waits for it, clears the last error.
 * pmEnded: -> pmOpened. */
DM_EXPORT_ATTR DmBool DM_CALL DmStop(DmHandle H);
/* Any mode, always true: stops playback if running, closes the input. */
DM_EXPORT_ATTR DmBool DM_CALL DmClose(DmHandle H);
/* pmReady and above: duration in milliseconds, -1 on failure; -1 with last
 * error errNone while the length is not known yet (a stream read front to
 * back, whose length shows at its end). */
DM_EXPORT_ATTR int32_t DM_CALL DmGetSize(DmHandle H);
/* pmEnded (the duration), pmPlaying, pmPaused: position in milliseconds. */
DM_EXPORT_ATTR int32_t DM_CALL DmGetPos(DmHandle H);
/* pmPlaying, pmPaused: waits until the playback thread served the request;
 * false when the position cannot be reached (playback goes on). */
DM_EXPORT_ATTR DmBool DM_CALL DmSetPos(DmHandle H, int32_t Position);
/* pmOpened and above: whether the input can be repositioned. */
DM_EXPORT_ATTR DmBool DM_CALL DmCanSetPos(DmHandle H);
/* Any mode; true for a valid handle. */
DM_EXPORT_ATTR DmBool DM_CALL DmCanPause(DmHandle H);

/* Record query, need = the module's record size:
 *   - Record null or *Size < need: *Size := need, last error errNone, false.
 *   - player mode below pmReady: *Size := need, errWrongMode, false.
 *   - otherwise the record is filled, *Size := need, true. */
DM_EXPORT_ATTR DmBool DM_CALL DmGetInfo1(DmHandle H, void *Record, uint32_t *Size);
/* pmOpened and above: stores the address of the module's DmTextInfo block,
 * or 0 when the module has none, into *Info: one pointer and nothing beside
 * it. The block is a whole DmTextInfo (7 x 512 bytes, each field
 * zero-terminated, UTF-8). */
DM_EXPORT_ATTR DmBool DM_CALL DmGetInfo2(DmHandle H, void **Info);

/* Volume: low 16 bits left, high 16 bits right, 0..0xFFFF each. Any mode.
 * DmCanSetVolume answers whether the current output's volume can be set and
 * writes *LeftRight (left and right apart) for the sound device. Where it
 * can, DmGetVolume answers the value last set (to the device's steps; one
 * level for both channels without *LeftRight). */
DM_EXPORT_ATTR DmBool DM_CALL DmCanSetVolume(DmHandle H, DmBool *LeftRight);
DM_EXPORT_ATTR DmBool DM_CALL DmGetVolume(DmHandle H, uint32_t *Volume);
DM_EXPORT_ATTR DmBool DM_CALL DmSetVolume(DmHandle H, uint32_t Volume);

/* Equalizer. DmHasEQ: the caller sets *Has to false first and reads only
 * *Has. DmUseEQ and DmEQ: false with errNotImplemented in modules without an
 * equalizer. */
DM_EXPORT_ATTR DmBool DM_CALL DmHasEQ(DmHandle H, DmBool *Has);
DM_EXPORT_ATTR DmBool DM_CALL DmUseEQ(DmHandle H, DmBoolArg Use);
DM_EXPORT_ATTR DmBool DM_CALL DmEQ(DmHandle H, int32_t Band, int32_t Gain, int32_t Reserved);

/* Function pointer types of the exports, for hosts that bind by name. */
typedef DmHandle (DM_CALL *DmInitModuleFn)(void);
typedef DmBool (DM_CALL *DmHandleFn)(DmHandle);
typedef int32_t (DM_CALL *DmHandleIntFn)(DmHandle);
typedef int32_t (DM_CALL *DmVersionFn)(void);
typedef DmBool (DM_CALL *DmTextFn)(char *, uint32_t *);
typedef DmBool (DM_CALL *DmSetIntFn)(DmHandle, int32_t);
typedef DmBool (DM_CALL *DmSetTextFn)(DmHandle, const char *);
typedef DmBool (DM_CALL *DmSetBuffersFn)(DmHandle, int32_t, int32_t);
typedef DmBool (DM_CALL *DmSetLimitsFn)(DmHandle, uint32_t, uint32_t);
typedef DmBool (DM_CALL *DmSetWindowFn)(DmHandle, void *);
typedef DmBool (DM_CALL *DmSetOutCBFn)(DmHandle, OutputDataCallback, OutputActionCallback, void *);
typedef DmBool (DM_CALL *DmSetInCBFn)(DmHandle, InputOpenCallback, InputCloseCallback, InputGetSizeCallback,
                                      InputSeekCallback, InputReadCallback, void *);
typedef DmBool (DM_CALL *DmGetInfo1Fn)(DmHandle, void *, uint32_t *);
typedef DmBool (DM_CALL *DmGetInfo2Fn)(DmHandle, void **);
typedef DmBool (DM_CALL *DmBoolOutFn)(DmHandle, DmBool *);
typedef DmBool (DM_CALL *DmGetVolumeFn)(DmHandle, uint32_t *);
typedef DmBool (DM_CALL *DmSetVolumeFn)(DmHandle, uint32_t);
typedef DmBool (DM_CALL *DmEQFn)(DmHandle, int32_t, int32_t, int32_t);

#ifdef __cplusplus
}
#endif

#endif /* DMOD_H */
