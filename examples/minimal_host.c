/* minimal_host MODULE.dmod INPUT OUTPUT.wav: plays INPUT through any decoder
 * module into the WAV file OUTPUT, the way every host drives a module.
 *   cc $(pkg-config --cflags dmod) minimal_host.c -o minimal_host -ldl */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <dmod.h>

static void *module;

/* ISO C has no cast from dlsym's object pointer to a function pointer: copy it. */
static int Bind(void *slot, const char *name) {
    void *address = dlsym(module, name);
    memcpy(slot, &address, sizeof address);
    if (address == NULL) fprintf(stderr, "not a decoder module: no %s\n", name);
    return address != NULL;
}

int main(int argc, char **argv) {
    DmInitModuleFn init;
    DmHandleFn open, initStream, play, closeInput, deinit;
    DmHandleIntFn playerMode, lastError;
    DmSetIntFn setOutputMode;
    DmSetTextFn setInputName, setOutputName;
    const struct timespec poll = {0, 10 * 1000 * 1000};
    DmHandle h;
    int ok, mode = pmClosed, error;

    if (argc != 4) return fprintf(stderr, "usage: %s MODULE.dmod INPUT OUTPUT.wav\n", argv[0]), 2;
    if ((module = dlopen(argv[1], RTLD_NOW)) == NULL) return fprintf(stderr, "%s\n", dlerror()), 1;
    if (!Bind(&init, "DmInitModule") || !Bind(&deinit, "DmDeInitModule") || !Bind(&open, "DmOpen") ||
        !Bind(&initStream, "DmInitStream") || !Bind(&play, "DmPlay") || !Bind(&closeInput, "DmClose") ||
        !Bind(&playerMode, "DmGetPlayerMode") || !Bind(&lastError, "DmLastError") ||
        !Bind(&setOutputMode, "DmSetOutputMode") || !Bind(&setInputName, "DmSetInputName") ||
        !Bind(&setOutputName, "DmSetOutputName") || (h = init()) == NULL)
        return 1;

    ok = setInputName(h, argv[2]) && setOutputMode(h, omFile) && setOutputName(h, argv[3]) && open(h) &&
         initStream(h) && play(h);
    while (ok && ((mode = playerMode(h)) == pmPlaying || mode == pmPaused)) nanosleep(&poll, NULL);
    /* A failure during playback also ends in pmEnded, with its code waiting. */
    error = lastError(h);
    ok = ok && mode == pmEnded && error == errNone;
    if (!ok) fprintf(stderr, "%s: cannot play %s (error %d)\n", argv[0], argv[2], error);
    closeInput(h);
    deinit(h);
    dlclose(module);
    return ok ? 0 : 1;
}
