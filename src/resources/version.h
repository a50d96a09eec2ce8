/* version.h -- the program's version, written here once. The code and the
** resource script include it (so it holds only #defines); the build reads
** the two numbers for project() and the manifest (lumora.manifest.in), and
** tools/release.sh for the downloads' names and the installer. */
#ifndef LUMORA_VERSION_H
#define LUMORA_VERSION_H

#define LUMORA_VERSION_MAJOR 1
#define LUMORA_VERSION_MINOR 1

#define LUMORA_STRINGIFY_(x) #x
#define LUMORA_STRINGIFY(x) LUMORA_STRINGIFY_(x)

/* "1.1": the version record's texts. */
#define LUMORA_VERSION                                                                             \
    LUMORA_STRINGIFY(LUMORA_VERSION_MAJOR) "." LUMORA_STRINGIFY(LUMORA_VERSION_MINOR)
/* "Lumora 1.1": the main window, the question box, the open-file dialog, About. */
#define LUMORA_TITLE "Lumora " LUMORA_VERSION
/* "v11": the version as the support mail's body gives it. */
#define LUMORA_VERSION_TAG                                                                         \
    "v" LUMORA_STRINGIFY(LUMORA_VERSION_MAJOR) LUMORA_STRINGIFY(LUMORA_VERSION_MINOR)

#endif
