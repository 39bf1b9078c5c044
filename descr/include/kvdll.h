/*
 * kvdll.h - the exported interface of the Panasonic WV-CS850 driver module.
 *
 * A host video-control application loads the module (a Windows x86-64 DLL or
 * a Linux shared object), reads what it serves, creates one instance per
 * camera and feeds it motion requests, numbered commands and button presses.
 * The module turns each request into zero, one or two 18-byte frames and
 * hands them to the host's send function before the call returns. It never
 * reads from the line, keeps no files and starts no threads.
 *
 * Frame on the line (no terminator, no checksum):
 *   STX 'A' 'D' a1 a2 ';' 'G' 'C' '7' ':' d1 d2 d3 d4 d5 d6 d7 ETX
 * where a1 a2 is the camera address ("%.2d", first two characters) and
 * d1..d7 are the data characters of the request.
 *
 * Contract tags on each function, in the form [thread & state]:
 *   [any-thread]         may be called from any thread at any time, also
 *                        before an instance exists and concurrently.
 *   [instance-serialized] calls on one instance must not overlap; the host
 *                        serializes them (one thread at a time, any thread).
 *                        Different instances share nothing writable and may
 *                        be driven from different threads at once.
 *   [live]               the instance comes from kvdll_init and has not been
 *                        released.
 *
 * Ownership:
 *   - Texts returned by kvdll_getModelList and kvdll_getCapabilities are the
 *     module's read-only storage, valid while the module is loaded. Do not
 *     free or change them.
 *   - An instance belongs to the host from kvdll_init until kvdll_release.
 *     The module keeps no other pointer to it.
 *   - A frame passed to the send callback lives on the module's stack: copy
 *     or consume it during the callback, it is gone when the callback returns.
 *   - The parameter text is read during kvdll_init only; the module keeps no
 *     pointer to it.
 *
 * Send callback lifetime: the function given to kvdll_init is called only
 * from inside kvdll_movePtz, kvdll_execute and kvdll_handleEvent of that
 * instance, on the caller's thread, before the call returns. It must stay
 * callable until kvdll_release of that instance. Its result is ignored.
 *
 * Timer: the capability text announces <timerInterval>500</timerInterval>.
 * The host calls kvdll_execute(instance, KVDLL_CMD_REFRESH, 0) at that
 * interval (milliseconds); the module then re-sends the motion last
 * commanded, so a pan or zoom keeps going until the host stops it.
 *
 * Serial line: RS-485, 9600 baud, 8 data bits, no parity, 1 stop bit, as in
 * the capability text's <interface> element. The host owns the port.
 */
#ifndef KVDLL_H
#define KVDLL_H

#include <stdint.h>

/* Version of this interface and of the module built with it. The module's
 * file names the same version: the DLL in its version resource (the file's
 * properties), the shared object in its name (libwvcs850.so.1.0.0). */
#define KVDLL_VERSION_MAJOR 1
#define KVDLL_VERSION_MINOR 0
#define KVDLL_VERSION_PATCH 0
#define KVDLL_VERSION_STRING "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention and export marker. On x86-64 Windows there is one
 * calling convention; __stdcall is accepted and ignored there, and is kept so
 * that the declarations read as those of any Windows driver module. */
#if defined(_WIN32)
#define KVDLL_CALL __stdcall
#if defined(KVDLL_BUILDING)
#define KVDLL_API __declspec(dllexport)
#else
#define KVDLL_API
#endif
#else
#define KVDLL_CALL
#if defined(KVDLL_BUILDING)
#define KVDLL_API __attribute__((visibility("default")))
#else
#define KVDLL_API
#endif
#endif

/* Result codes of kvdll_execute (kvdll_movePtz always returns KVDLL_OK). */
#define KVDLL_OK 0
#define KVDLL_NOT_HANDLED (-1) /* unknown code, and always for KVDLL_CMD_REFRESH */
#define KVDLL_BAD_PRESET (-2)  /* preset number outside 1..64; nothing sent */

/* Command codes of kvdll_execute. Data characters sent are given for each. */
#define KVDLL_CMD_DRIVE 19            /* "903400" + '4' (<0), '8' (0), '0' (>0) */
#define KVDLL_CMD_ACCEPTED_20 20      /* accepted, sends nothing */
#define KVDLL_CMD_SWITCH_OFF 32       /* accepted, sends nothing */
#define KVDLL_CMD_SWITCH_ON 33        /* "9030057" */
#define KVDLL_CMD_PRESET 102          /* "90300" + preset as two hex digits */
#define KVDLL_CMD_PRESET_PLUS_100 103 /* "90300" + (preset + 100) as two hex digits */
#define KVDLL_CMD_ACCEPTED_104 104    /* accepted, sends nothing */
#define KVDLL_CMD_REFRESH 256         /* re-sends the remembered motion */

#define KVDLL_PRESET_MIN 1
#define KVDLL_PRESET_MAX 64

/* Pan and tilt speeds of kvdll_movePtz, by magnitude: KVDLL_SPEED_MIN is the
 * camera's slowest step and KVDLL_SPEED_MAX its fastest; a larger magnitude
 * moves at the fastest step too. */
#define KVDLL_SPEED_MIN 10
#define KVDLL_SPEED_MAX 12024

/* A frame on the line: KVDLL_FRAME_SIZE bytes, from STX to ETX. */
#define KVDLL_FRAME_SIZE 18
#define KVDLL_FRAME_STX 0x02
#define KVDLL_FRAME_ETX 0x03

/* Action text of a button press, for kvdll_handleEvent. */
#define KVDLL_ACTION_PRESS "press"

/* One camera. Opaque to the host. */
typedef struct DriverInstance DriverInstance;

/* The host's transmit function. Called with the sendContext given to
 * kvdll_init, the frame's bytes and their count (always 18). The bytes are
 * valid only during the call. The result is ignored. */
typedef int32_t(KVDLL_CALL *SendCallback)(intptr_t sendContext, const uint8_t *frame, int32_t length);

/* [any-thread] Creates an instance for one camera. Sends nothing.
 * sendContext is handed back unchanged to every send call. hostValue2 and
 * hostValue5 are the host's own values; the module accepts and ignores them.
 * parameters is a NUL-terminated text of parameter elements in the form of
 * the capability text, "<parameter name='address'>5</parameter>", or null.
 * The last "address" element wins; without one the address is 1.
 * send may be null: the instance then sends nothing.
 * Returns null when the instance cannot be allocated. */
KVDLL_API DriverInstance *KVDLL_CALL kvdll_init(intptr_t sendContext, intptr_t hostValue2, const char *parameters,
                                                SendCallback send, intptr_t hostValue5);

/* [instance-serialized] Frees the instance; no call on it may follow, and no
 * call on it may be in progress. Null is accepted and ignored. */
KVDLL_API void KVDLL_CALL kvdll_release(DriverInstance *instance);

/* [any-thread] The models served: a list of texts ended by a null pointer,
 * here { "Panasonic WV-CS850", NULL }. The argument is ignored. */
KVDLL_API const char *const *KVDLL_CALL kvdll_getModelList(intptr_t hostValue);

/* [any-thread] The capability text: presets, motion support, the "address"
 * parameter, seven buttons, the serial settings and the timer interval, as
 * one line of XML (760 characters). The argument is ignored. */
KVDLL_API const char *KVDLL_CALL kvdll_getCapabilities(intptr_t hostValue);

/* [any-thread] The module has no icon: always returns null. */
KVDLL_API const void *KVDLL_CALL kvdll_getIcon(intptr_t hostValue1, int32_t hostValue2, intptr_t hostValue3);

/* [instance-serialized & live] Runs a numbered command (KVDLL_CMD_*) with its
 * argument. Sends at most one frame. Returns KVDLL_OK, KVDLL_BAD_PRESET, or
 * KVDLL_NOT_HANDLED (unknown code, and always for KVDLL_CMD_REFRESH).
 * A null instance sends nothing and returns KVDLL_NOT_HANDLED. */
KVDLL_API int32_t KVDLL_CALL kvdll_execute(DriverInstance *instance, int32_t code, int32_t argument);

/* [instance-serialized & live] Moves the camera: the sign of each value is
 * the direction, 0 stands still on that axis. Pan and tilt are speeds on the
 * scale KVDLL_SPEED_MIN..KVDLL_SPEED_MAX, 10..12024 (quantized to the
 * camera's 16 steps); zoom counts only by
 * its sign. Sends up to two frames: a zoom stop when a running zoom ends,
 * then a pan/tilt frame (which takes precedence over zoom) or a zoom frame.
 * A pan/tilt stop is sent once when pan and tilt return to 0.
 * Always returns KVDLL_OK; a null instance sends nothing. */
KVDLL_API int32_t KVDLL_CALL kvdll_movePtz(DriverInstance *instance, int32_t pan, int32_t tilt, int32_t zoom);

/* [instance-serialized & live] Reports a button of the capability text:
 * identifier is its id ("OPEN_CLOSE_MENU", "OPEN_MENU_S", "OK", "NORTH",
 * "SOUTH", "WEST", "EAST"), action must be exactly "press". Sends at most one
 * frame; anything else, null texts included, is ignored. */
KVDLL_API void KVDLL_CALL kvdll_handleEvent(DriverInstance *instance, const char *identifier, const char *action);

#ifdef __cplusplus
}
#endif

#endif /* KVDLL_H */
