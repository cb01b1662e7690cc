/* A 32-bit host in plain C that loads the filter module the way such hosts do (by
 * ordinal with LoadLibrary on Windows, by name with dlopen elsewhere), runs every
 * entry point over a folder of ILBM files and over saves and page edits of its own,
 * and writes what it saw as text: every answer, every field, a hash of every
 * delivered row and of every file written. The same report from two builds of the
 * module means they behave the same; .ci/run compares the Windows DLL under Wine
 * with the Linux i386 build.
 *
 * Usage: conformance_host MODULE SAMPLES_DIR WORK_DIR REPORT
 * WORK_DIR must exist and be empty; the report names files relative to the folders. */
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <ilbm-filter/frame/filter_api.h>
#include <ilbm-filter/host/kernel.h>

/* The records as this 32-bit host sees them: every field at its host offset. */
_Static_assert(sizeof(void*) == 4, "a 32-bit host");
_Static_assert(offsetof(HostFileInfo, pageCount) == 0x48 && sizeof(HostFileInfo) == 0x80,
               "HostFileInfo layout");
_Static_assert(offsetof(InfoRequest, pageNumber) == 0x20 && sizeof(InfoRequest) == 0x40,
               "InfoRequest layout");
_Static_assert(offsetof(HostBitmap, palette) == 0x28 && sizeof(HostBitmap) == 0x40,
               "HostBitmap layout");
_Static_assert(offsetof(LoadRequest, callbackContext) == 0x5c && sizeof(LoadRequest) == 0x80,
               "LoadRequest layout");
_Static_assert(offsetof(SaveRequest, fetchRows) == 0x59b && sizeof(SaveRequest) == 0x600,
               "SaveRequest layout");
_Static_assert(sizeof(DeleteRequest) == 8, "DeleteRequest layout");
_Static_assert(_Alignof(SaveRequest) == 4 && _Alignof(HostBitmap) == 4, "4-byte aligned records");

enum {
    MAX_PAGES = 8,
    CANNOT_OPEN = -100,             /* not an answer of the module */
    MAX_KEPT_BYTES = 64 << 20,      /* the largest page the host keeps in memory */
    TABLE_ENTRIES = 256,
};

/* ---- The module's entry points ---- */

typedef struct Module {
    void* library;
    FltDllMainEntry dllMain;
    FltInfoEntry info;
    FltLoadEntry load;
    FltSaveEntry save;
    FltDeleteEntry deletePage;
} Module;

#if defined(_WIN32)
static void (*Entry(void* library, int ordinal, const char* name))(void) {
    (void)name;
    return (void (*)(void))GetProcAddress((HMODULE)library, MAKEINTRESOURCEA(ordinal));
}
static void* OpenLibrary(const char* path) { return (void*)LoadLibraryA(path); }
static void CloseLibrary(void* library) { FreeLibrary((HMODULE)library); }
static int MakeFolder(const char* path) { return _mkdir(path); }
static int MakeReadOnly(const char* path) { return _chmod(path, _S_IREAD); }
#else
static void (*Entry(void* library, int ordinal, const char* name))(void) {
    (void)ordinal;
    void (*entry)(void) = NULL;
    void* symbol = dlsym(library, name);
    memcpy(&entry, &symbol, sizeof entry); /* an object pointer to a function pointer */
    return entry;
}
static void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void CloseLibrary(void* library) { dlclose(library); }
static int MakeFolder(const char* path) { return mkdir(path, 0777); }
static int MakeReadOnly(const char* path) { return chmod(path, 0444); }
#endif

static int OpenModule(const char* path, Module* module) {
    memset(module, 0, sizeof *module);
    module->library = OpenLibrary(path);
    if (module->library == NULL) return 0;
    module->dllMain = (FltDllMainEntry)Entry(module->library, 1, "DllMain");
    module->info = (FltInfoEntry)Entry(module->library, 100, "fltInfo");
    module->load = (FltLoadEntry)Entry(module->library, 101, "fltLoad");
    module->save = (FltSaveEntry)Entry(module->library, 102, "fltSave");
    module->deletePage = (FltDeleteEntry)Entry(module->library, 103, "fltDeletePage");
    return module->dllMain && module->info && module->load && module->save &&
           module->deletePage;
}

/* ---- Report ---- */

static FILE* report;

/* FNV-1a, 32 bits. */
static uint32_t Hash(uint32_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}
static const uint32_t HASH_START = 2166136261u;

static size_t Stride(int32_t bitsPerPixel, int32_t width) {
    if (bitsPerPixel <= 0 || width <= 0) return 0;
    return (size_t)(((int64_t)bitsPerPixel * width + 31) / 32) * 4;
}

/* ---- fltInfo and fltLoad ---- */

/* fltInfo through a handle of the host's own; -100 when the host cannot open the file. */
static int32_t Inquire(const Module* module, const char* path, uint32_t page,
                       HostFileInfo* info) {
    memset(info, 0, sizeof *info);
    const int32_t handle = KernelOpen(path, KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    if (handle < 0) return CANNOT_OPEN;
    InfoRequest request;
    memset(&request, 0, sizeof request);
    request.handle = handle;
    request.fileInfo = info;
    request.pageNumber = page;
    const int32_t answer = module->info(&request);
    KernelClose(handle);
    return answer;
}

static int32_t Describe(const Module* module, const char* path, uint32_t page,
                        HostFileInfo* info) {
    const int32_t answer = Inquire(module, path, page, info);
    if (answer == CANNOT_OPEN) {
        fprintf(report, "  info page %u: the host cannot open the file\n", page);
        return answer;
    }
    fprintf(report,
            "  info page %u: answer %d format %d width %d height %d bits %d imageSize %u "
            "compression \"%.20s\" colorOrder %d colorKind %d page %u of %d\n",
            page, answer, info->format, info->width, info->height, info->bitsPerPixel,
            info->imageSize, info->compressionName, info->colorOrder, info->colorKind,
            info->pageNumber, info->pageCount);
    return answer;
}

typedef struct Rows {
    size_t stride;
    int32_t height;
    uint32_t calls;
    uint8_t* pixels; /* when not null, height rows of stride bytes that keep the rows */
} Rows;

static int32_t ReceiveRows(void* context, HostBitmap* bitmap, uint8_t* strip, uint32_t flags,
                           int32_t firstRow, int32_t rowCount, void* extra) {
    Rows* rows = (Rows*)context;
    (void)bitmap;
    ++rows->calls;
    const size_t bytes = rows->stride * (size_t)rowCount;
    if (rows->pixels != NULL) {
        if (firstRow >= 0 && rowCount >= 0 && firstRow + rowCount <= rows->height) {
            memcpy(rows->pixels + (size_t)firstRow * rows->stride, strip, bytes);
        }
        return 1;
    }
    fprintf(report, "    row %d count %d flags %u extra %s hash %08x\n", firstRow, rowCount,
            flags, extra == (void*)rows ? "passed" : "lost", Hash(HASH_START, strip, bytes));
    return 1;
}

/* The palette's entries (4 bytes each), or null when there is none; frees the palette. */
static uint8_t* TakePalette(HostPalette palette, uint32_t* count, int32_t* answer) {
    *count = 0;
    *answer = 0;
    if (palette == NULL) return NULL;
    *count = KernelPaletteSize(palette);
    uint8_t* entries = (uint8_t*)calloc(*count ? *count : 1, 4);
    *answer = entries ? KernelGetPaletteEntries(palette, 0, *count, entries) : -1;
    KernelFreePalette(palette);
    return entries;
}

static void ReportPalette(HostPalette palette) {
    uint32_t count;
    int32_t answer;
    uint8_t* entries = TakePalette(palette, &count, &answer);
    if (entries == NULL) {
        fprintf(report, "    palette none\n");
        return;
    }
    fprintf(report, "    palette %u entries answer %d hash %08x\n", count, answer,
            Hash(HASH_START, entries, (size_t)count * 4));
    free(entries);
}

static int32_t LoadInto(const Module* module, const char* path, uint32_t page, Rows* rows,
                        HostBitmap* bitmap) {
    memset(bitmap, 0, sizeof *bitmap);
    bitmap->structSize = (int32_t)sizeof *bitmap;
    LoadRequest request;
    memset(&request, 0, sizeof request);
    request.fileName = path;
    request.bitmap = bitmap;
    request.rowCallback = ReceiveRows;
    request.callbackExtra = rows;
    request.callbackContext = rows;
    request.pageNumber = page;
    return module->load(&request);
}

static void Load(const Module* module, const char* path, uint32_t page,
                 const HostFileInfo* info) {
    HostBitmap bitmap;
    Rows rows = {Stride(info->bitsPerPixel, info->width), info->height, 0, NULL};
    const int32_t answer = LoadInto(module, path, page, &rows, &bitmap);
    fprintf(report,
            "  load page %u: answer %d after %u row calls; bitmap width %d height %d bits %d "
            "bytesPerLine %d colorOrder %d colorKind %d\n",
            page, answer, rows.calls, bitmap.width, bitmap.height, bitmap.bitsPerPixel,
            bitmap.bytesPerLine, bitmap.colorOrder, bitmap.colorKind);
    ReportPalette(bitmap.palette);
}

/* Describes and loads every page of a file (up to MAX_PAGES). */
static void Examine(const Module* module, const char* path, const char* shownName) {
    fprintf(report, "file %s\n", shownName);
    HostFileInfo info;
    int32_t pageCount = 1;
    for (int32_t page = 1; page <= pageCount && page <= MAX_PAGES; ++page) {
        const int32_t answer = Describe(module, path, (uint32_t)page, &info);
        if (page == 1 && answer == 1 && info.pageCount > 1) pageCount = info.pageCount;
        Load(module, path, (uint32_t)page, &info);
    }
}

/* ---- Written files ---- */

static int ReadFileBytes(const char* path, uint8_t** bytes, size_t* size) {
    *bytes = NULL;
    *size = 0;
    FILE* file = fopen(path, "rb");
    if (file == NULL) return 0;
    size_t capacity = 0;
    for (;;) {
        if (*size == capacity) {
            capacity = capacity ? capacity * 2 : 65536;
            uint8_t* grown = (uint8_t*)realloc(*bytes, capacity);
            if (grown == NULL) break;
            *bytes = grown;
        }
        const size_t got = fread(*bytes + *size, 1, capacity - *size, file);
        if (got == 0) break;
        *size += got;
    }
    fclose(file);
    return 1;
}

/* The written file's size and hash, and whether it holds the bytes a text-mode
 * open would turn: line feed, carriage return and the end-of-file mark. */
static void ReportFile(const char* path, const char* shownName) {
    uint8_t* bytes;
    size_t size;
    if (!ReadFileBytes(path, &bytes, &size)) {
        fprintf(report, "written %s: absent\n", shownName);
        return;
    }
    const int lineFeed = memchr(bytes, 0x0a, size) != NULL;
    const int carriageReturn = memchr(bytes, 0x0d, size) != NULL;
    const int endMark = memchr(bytes, 0x1a, size) != NULL;
    fprintf(report, "written %s: %zu bytes hash %08x holds 0a %d 0d %d 1a %d\n", shownName,
            size, Hash(HASH_START, bytes, size), lineFeed, carriageReturn, endMark);
    free(bytes);
}

/* ---- fltSave: an image in memory, handed over through the fetch callbacks ---- */

typedef struct Picture {
    HostBitmap bitmap;
    uint8_t* pixels;
    uint8_t colorTable[8 + 4 * TABLE_ENTRIES];
    uint8_t* rowBuffer;
    size_t rowBytes;
} Picture;

/* Rows full of line feeds, carriage returns and end-of-file marks among other bytes, and
 * a colour table that holds them too. */
static int MakePicture(Picture* picture, int32_t width, int32_t height, int32_t bitsPerPixel,
                       uint32_t seed) {
    static const uint8_t TRAPS[] = {0x0a, 0x0d, 0x1a, 0x0d, 0x0a};
    memset(picture, 0, sizeof *picture);
    const size_t stride = Stride(bitsPerPixel, width);
    picture->pixels = (uint8_t*)calloc(stride * (size_t)height + 1, 1);
    if (picture->pixels == NULL) return 0;
    for (size_t i = 0; i < stride * (size_t)height; ++i) {
        seed = seed * 1103515245u + 12345u;
        picture->pixels[i] = (seed >> 28) < 6 ? TRAPS[(seed >> 24) % 5] : (uint8_t)(seed >> 16);
    }
    for (size_t i = 0; i < 4 * TABLE_ENTRIES; ++i) {
        picture->colorTable[8 + i] = i % 4 == 3 ? 0 : TRAPS[i % 5] ^ (uint8_t)(i / 20);
    }
    picture->bitmap.structSize = (int32_t)sizeof picture->bitmap;
    picture->bitmap.width = width;
    picture->bitmap.height = height;
    picture->bitmap.bitsPerPixel = bitsPerPixel;
    picture->bitmap.bytesPerLine = (int32_t)stride;
    picture->bitmap.pixels = picture->pixels;
    return 1;
}

static void FreePicture(Picture* picture) {
    free(picture->pixels);
    free(picture->rowBuffer);
}

static int32_t BeginFetch(HostBitmap* bitmap, void** fetchHandle, int32_t bitsPerPixel,
                          uint32_t* flags, uint8_t** rowBuffer, int32_t rowsPerStrip,
                          void* fetchParam1, void* fetchParam2,
                          HostColorTable** colorTable) {
    Picture* picture = (Picture*)fetchParam1;
    (void)fetchParam2;
    fprintf(report, "  beginFetch bits %d flags %u rowsPerStrip %d bitmap %s\n", bitsPerPixel,
            *flags, rowsPerStrip, bitmap == &picture->bitmap ? "ours" : "other");
    if (rowsPerStrip < 1) rowsPerStrip = 1;
    picture->rowBytes = Stride(bitsPerPixel, bitmap->width);
    picture->rowBuffer = (uint8_t*)calloc(picture->rowBytes * (size_t)rowsPerStrip + 1, 1);
    if (picture->rowBuffer == NULL) return 0;
    *fetchHandle = picture;
    *rowBuffer = picture->rowBuffer;
    *colorTable = (HostColorTable*)picture->colorTable;
    return 1;
}

static int32_t FetchRows(HostBitmap* bitmap, void* fetchHandle, uint8_t* rowBuffer,
                         int32_t firstRow, int32_t rowsPerStrip, uint32_t flags,
                         void* fetchParam1, void* fetchParam2,
                         HostColorTable* colorTable) {
    Picture* picture = (Picture*)fetchHandle;
    (void)flags, (void)fetchParam1, (void)fetchParam2, (void)colorTable;
    const size_t copied = picture->rowBytes < (size_t)bitmap->bytesPerLine
                              ? picture->rowBytes
                              : (size_t)bitmap->bytesPerLine;
    for (int32_t i = 0; i < rowsPerStrip && firstRow + i < bitmap->height; ++i) {
        memcpy(rowBuffer + (size_t)i * picture->rowBytes,
               bitmap->pixels + (size_t)(firstRow + i) * (size_t)bitmap->bytesPerLine, copied);
    }
    return 1;
}

static int32_t EndFetch(HostBitmap* bitmap, void** fetchHandle, uint32_t* flags,
                        uint8_t** rowBuffer, HostColorTable** colorTable) {
    (void)bitmap, (void)fetchHandle, (void)flags, (void)rowBuffer, (void)colorTable;
    return 1;
}

typedef struct SaveCase {
    const char* name; /* in the work folder */
    int32_t format;
    uint32_t pageFlags;
    int32_t pageNumber;
    int32_t width, height, bitsPerPixel;
} SaveCase;

static int32_t SavePicture(const Module* module, const char* path, Picture* picture,
                           int32_t format, uint32_t pageFlags, int32_t pageNumber) {
    SaveRequest request;
    memset(&request, 0, sizeof request);
    request.fileName = path;
    request.bitmap = &picture->bitmap;
    request.bitsPerPixel = picture->bitmap.bitsPerPixel;
    request.format = format;
    request.fetchParam1 = picture;
    request.pageFlags = pageFlags;
    request.pageNumber = pageNumber;
    request.beginFetch = BeginFetch;
    request.endFetch = EndFetch;
    request.fetchRows = FetchRows;
    const int32_t answer = module->save(&request);
    fprintf(report, "  answer %d flags %u\n", answer, request.flags);
    return answer;
}

static void Save(const Module* module, const char* workDir, const SaveCase* c, uint32_t seed) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", workDir, c->name);
    fprintf(report, "save %s format %d pageFlags %u page %d: %d x %d, %d bits\n", c->name,
            c->format, c->pageFlags, c->pageNumber, c->width, c->height, c->bitsPerPixel);
    Picture picture;
    if (!MakePicture(&picture, c->width, c->height, c->bitsPerPixel, seed)) {
        fprintf(report, "  out of memory\n");
        return;
    }
    SavePicture(module, path, &picture, c->format, c->pageFlags, c->pageNumber);
    FreePicture(&picture);
    ReportFile(path, c->name);
    Examine(module, path, c->name);
}

/* Page 1 of a file, rows and palette, into a picture ready to be saved; 0 when the page
 * does not load or cannot be saved as it is. */
static int LoadPicture(const Module* module, const char* path, Picture* picture) {
    memset(picture, 0, sizeof *picture);
    HostFileInfo info;
    if (Inquire(module, path, 1, &info) != 1) return 0;
    const int32_t bits = info.bitsPerPixel;
    if (!((bits >= 1 && bits <= 8) || bits == 24) || info.height <= 0 ||
        (double)Stride(bits, info.width) * info.height > MAX_KEPT_BYTES) {
        return 0;
    }
    if (!MakePicture(picture, info.width, info.height, bits, 0)) return 0;
    HostBitmap bitmap;
    Rows rows = {Stride(bits, info.width), info.height, 0, picture->pixels};
    const int32_t answer = LoadInto(module, path, 1, &rows, &bitmap);
    uint32_t count;
    int32_t paletteAnswer;
    uint8_t* entries = TakePalette(bitmap.palette, &count, &paletteAnswer);
    memset(picture->colorTable + 8, 0, 4 * TABLE_ENTRIES);
    if (entries != NULL) {
        memcpy(picture->colorTable + 8, entries, 4 * (count < TABLE_ENTRIES ? count : TABLE_ENTRIES));
        free(entries);
    }
    if (answer == 1) return 1;
    FreePicture(picture);
    memset(picture, 0, sizeof *picture);
    return 0;
}

/* Page 1 of a sample saved again as a single image: loading the new file gives the
 * rows loaded from the sample. */
static void Resave(const Module* module, const char* samplePath, const char* workDir,
                   const char* name) {
    Picture picture;
    if (!LoadPicture(module, samplePath, &picture)) return;
    char shown[1024], path[4096];
    snprintf(shown, sizeof shown, "resaved %s", name);
    snprintf(path, sizeof path, "%s/%s", workDir, shown);
    fprintf(report, "save %s: page 1, %d bits\n", shown, picture.bitmap.bitsPerPixel);
    if (SavePicture(module, path, &picture, FORMAT_ILBM, 0, 0) == 1) {
        Picture again;
        const int same = LoadPicture(module, path, &again) &&
                         again.bitmap.width == picture.bitmap.width &&
                         again.bitmap.height == picture.bitmap.height &&
                         memcmp(again.pixels, picture.pixels,
                                (size_t)picture.bitmap.bytesPerLine *
                                    (size_t)picture.bitmap.height) == 0;
        FreePicture(&again);
        fprintf(report, "  loaded back: %s rows\n", same ? "the same" : "different");
    }
    FreePicture(&picture);
    ReportFile(path, shown);
}

static void DeletePage(const Module* module, const char* workDir, const char* name,
                       int32_t page) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", workDir, name);
    DeleteRequest request = {path, page};
    fprintf(report, "delete %s page %d: answer %d\n", name, page, module->deletePage(&request));
    ReportFile(path, name);
    Examine(module, path, name);
}

/* ---- The runs ---- */

static int CompareNames(const void* a, const void* b) {
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

/* Every file of the samples folder, in name order. */
static void ExamineSamples(const Module* module, const char* samplesDir, const char* workDir) {
    DIR* folder = opendir(samplesDir);
    if (folder == NULL) {
        fprintf(report, "samples folder cannot be read\n");
        return;
    }
    char* names[1024];
    size_t count = 0;
    struct dirent* entry;
    while ((entry = readdir(folder)) != NULL && count < 1024) {
        if (entry->d_name[0] == '.' || strcmp(entry->d_name, "MANIFEST.md") == 0) continue;
        names[count] = (char*)malloc(strlen(entry->d_name) + 1);
        if (names[count] == NULL) break;
        strcpy(names[count++], entry->d_name);
    }
    closedir(folder);
    qsort(names, count, sizeof names[0], CompareNames);
    for (size_t i = 0; i < count; ++i) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", samplesDir, names[i]);
        Examine(module, path, names[i]);
        Resave(module, path, workDir, names[i]);
        free(names[i]);
    }
}

static const SaveCase SAVES[] = {
    /* Single pages at every kind of depth; widths and heights of 10, 13 and 26 put
     * 0x0a, 0x0d and 0x1a into the headers too. */
    {"depth1.iff", FORMAT_ILBM, 0, 0, 10, 13, 1},
    {"depth4.iff", FORMAT_ILBM, 0, 0, 26, 10, 4},
    {"depth8.iff", FORMAT_ILBM, 0, 0, 13, 26, 8},
    {"depth24.iff", FORMAT_ILBM, 0, 0, 26, 13, 24},
    {"wide8.iff", FORMAT_ILBM, 0, 0, 333, 7, 8},
    /* A name with spaces. */
    {"with spaces in the name.iff", FORMAT_ILBM, 0, 0, 17, 5, 5},
    /* A backslash: a folder separator on Windows, a character of the name elsewhere;
     * the file is written and read back under the same name either way. */
    {"sub folder\\back slash.iff", FORMAT_ILBM, 0, 0, 10, 10, 2},
    /* A multi-page file: appended, inserted and replaced pages. */
    {"pages.iff", FORMAT_ILBM_CAT, 0, 0, 10, 13, 8},
    {"pages.iff", FORMAT_ILBM_CAT, 0, 0, 26, 10, 24},
    {"pages.iff", FORMAT_ILBM_CAT, SAVE_PAGE_INSERT, 1, 13, 10, 3},
    {"pages.iff", FORMAT_ILBM_CAT, SAVE_PAGE_REPLACE, 2, 10, 26, 1},
    {"pages.iff", FORMAT_ILBM_CAT, SAVE_PAGE_INSERT, 9, 7, 7, 6},
    /* Into a folder that does not exist. */
    {"no such folder/page.iff", FORMAT_ILBM, 0, 0, 8, 8, 1},
};

static void CopyWholeFile(const char* from, const char* to) {
    uint8_t* bytes;
    size_t size;
    if (!ReadFileBytes(from, &bytes, &size)) return;
    FILE* file = fopen(to, "wb");
    if (file != NULL) {
        fwrite(bytes, 1, size, file);
        fclose(file);
    }
    free(bytes);
}

/* The system's error number of this thread's last failed kernel call, as a host puts
 * a failure's cause in words; the low numbers (ENOENT, EACCES, ...) are the same on
 * both platforms. */
static void ReportKernelError(void) {
    fprintf(report, "  kernel's last error %d\n", KernelLastError());
}

/* A file the host may read but not write: loads work, every change fails and
 * leaves it as it was. */
static void ReadOnlyFile(const Module* module, const char* workDir) {
    char source[4096], path[4096];
    snprintf(source, sizeof source, "%s/pages.iff", workDir);
    snprintf(path, sizeof path, "%s/read only.iff", workDir);
    CopyWholeFile(source, path);
    fprintf(report, "read-only copy of pages.iff: made read-only %s\n",
            MakeReadOnly(path) == 0 ? "yes" : "no");
    Examine(module, path, "read only.iff");
    const SaveCase changes[] = {
        {"read only.iff", FORMAT_ILBM_CAT, 0, 0, 10, 13, 8},
        {"read only.iff", FORMAT_ILBM, 0, 0, 10, 13, 8},
    };
    for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
        Save(module, workDir, &changes[i], 99u + (uint32_t)i);
        ReportKernelError();
    }
    DeletePage(module, workDir, "read only.iff", 1);
    ReportKernelError();
}

static void MissingFile(const Module* module, const char* workDir) {
    char path[4096];
    snprintf(path, sizeof path, "%s/missing.iff", workDir);
    Examine(module, path, "missing.iff");
    ReportKernelError();
    DeletePage(module, workDir, "missing.iff", 1);
    ReportKernelError();
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s MODULE SAMPLES_DIR WORK_DIR REPORT\n", argv[0]);
        return 2;
    }
    const char* workDir = argv[3];
    report = fopen(argv[4], "wb");
    if (report == NULL) {
        fprintf(stderr, "cannot write %s\n", argv[4]);
        return 2;
    }
    Module module;
    if (!OpenModule(argv[1], &module)) {
        fprintf(stderr, "cannot load the module or its entry points from %s\n", argv[1]);
        return 2;
    }
    for (uint32_t reason = 0; reason < 4; ++reason) {
        fprintf(report, "DllMain reason %u: answer %d\n", reason,
                module.dllMain(module.library, reason, NULL));
    }
    ExamineSamples(&module, argv[2], workDir);

    char folder[4096];
    snprintf(folder, sizeof folder, "%s/sub folder", workDir);
    MakeFolder(folder);
    for (size_t i = 0; i < sizeof SAVES / sizeof SAVES[0]; ++i) {
        Save(&module, workDir, &SAVES[i], 7u * (uint32_t)i + 1u);
    }
    DeletePage(&module, workDir, "pages.iff", 1);
    DeletePage(&module, workDir, "pages.iff", 3);
    DeletePage(&module, workDir, "pages.iff", 9);
    DeletePage(&module, workDir, "depth8.iff", 1);
    ReadOnlyFile(&module, workDir);
    MissingFile(&module, workDir);

    CloseLibrary(module.library);
    return fclose(report) == 0 ? 0 : 1;
}
