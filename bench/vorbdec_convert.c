/* vorbdec_convert MODULE IN.ogg OUT.wav: converts one file with a decoder
 * module the way a host does (dlopen, the exports by name, file input, WAV
 * file output, poll the player mode until the end). For the benchmark; plain
 * C, so that the process carries no runtime the module does not bring. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

#include "dmod.h"

/* Looks name up into *slot (a function pointer), the POSIX way. */
static int Bind(void* library, const char* name, void* slot) {
    void* symbol = dlsym(library, name);
    if (symbol == NULL) fprintf(stderr, "missing export %s\n", name);
    *(void**)slot = symbol;
    return symbol != NULL;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: vorbdec_convert MODULE IN.ogg OUT.wav\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    DmInitModuleFn init;
    DmHandleFn deinit, open, initStream, play;
    DmSetTextFn setInputName, setOutputName;
    DmSetIntFn setOutputMode;
    DmHandleIntFn mode, lastError;
    if (!Bind(library, "DmInitModule", &init) || !Bind(library, "DmDeInitModule", &deinit) ||
        !Bind(library, "DmSetInputName", &setInputName) || !Bind(library, "DmSetOutputName", &setOutputName) ||
        !Bind(library, "DmSetOutputMode", &setOutputMode) || !Bind(library, "DmOpen", &open) ||
        !Bind(library, "DmInitStream", &initStream) || !Bind(library, "DmPlay", &play) ||
        !Bind(library, "DmGetPlayerMode", &mode) || !Bind(library, "DmLastError", &lastError)) {
        return 1;
    }
    DmHandle h = init();
    int started = h != NULL && setInputName(h, argv[2]) && setOutputMode(h, omFile) && setOutputName(h, argv[3]) &&
                  open(h) && initStream(h) && play(h);
    if (!started) {
        fprintf(stderr, "conversion refused, error %d\n", h != NULL ? (int)lastError(h) : -1);
        return 1;
    }
    const struct timespec pollPeriod = {0, 1000000};
    while (mode(h) != pmEnded) nanosleep(&pollPeriod, NULL);
    int error = lastError(h);
    deinit(h);
    dlclose(library);
    if (error != errNone) fprintf(stderr, "conversion ended with error %d\n", error);
    return error == errNone ? 0 : 1;
}
