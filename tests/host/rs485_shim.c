/* Preloaded into kvhost: answers the RS-485 ioctls of every descriptor as a
 * UART with an RS-485 mode does, starting from a mode of its own (RTS after
 * send, delays of 7 and 9 ms), and writes each call to the file that
 * RS485_SHIM_LOG names. Every other ioctl goes to the system. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>

static struct serial_rs485 current = {
    .flags = SER_RS485_RTS_AFTER_SEND, .delay_rts_before_send = 7, .delay_rts_after_send = 9};

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (request == TIOCGRS485 || request == TIOCSRS485) {
        struct serial_rs485 *mode = argument;
        if (request == TIOCGRS485) *mode = current;
        else current = *mode;
        const char *path = getenv("RS485_SHIM_LOG");
        FILE *log = path ? fopen(path, "a") : NULL;
        if (log) {
            fprintf(log, "%s flags=%u before=%u after=%u\n", request == TIOCGRS485 ? "get" : "set", mode->flags,
                    mode->delay_rts_before_send, mode->delay_rts_after_send);
            fclose(log);
        }
        return 0;
    }
    int (*real)(int, unsigned long, ...) = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real(fd, request, argument);
}
