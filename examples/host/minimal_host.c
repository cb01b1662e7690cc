/* A host in C: page 1 of an ILBM file through the filter module into a binary PPM.
 *   minimal_host IN.iff OUT.ppm   (pages of 1 to 8 bits, with their palette, and 24 bits) */
#include <dlfcn.h>
#include <stdio.h>

#include <ilbm-filter/frame/filter_api.h>
#include <ilbm-filter/frame/result_codes.h>
#include <ilbm-filter/host/kernel.h>

typedef struct Page { FILE* out; HostFileInfo info; uint8_t palette[256 * 4]; } Page;

/* Pixels are packed most significant bit first, bitsPerPixel each, no gaps. */
static unsigned PixelValue(const uint8_t* row, int32_t x, int32_t bits) {
    unsigned value = 0;
    for (int32_t at = x * bits; at < (x + 1) * bits; ++at)
        value = value << 1 | ((row[at / 8] >> (7 - at % 8)) & 1);
    return value;
}

static int32_t TakeRow(void* context, HostBitmap* bitmap, uint8_t* strip, uint32_t flags,
                       int32_t firstRow, int32_t rowCount, void* extra) {
    Page* page = (Page*)context;
    const int32_t bits = page->info.bitsPerPixel;
    (void)firstRow, (void)rowCount, (void)extra; /* one row a call, top row first */
    if ((flags & ROW_FLAG_FIRST) && bitmap->palette != NULL) /* installed before row 0 */
        KernelGetPaletteEntries(bitmap->palette, 0, 256, page->palette);
    for (int32_t x = 0; x < page->info.width; ++x) {
        const uint8_t* bgr = bits == 24 ? strip + 3 * x /* colorOrder 0: blue, green, red */
                                        : page->palette + 4 * PixelValue(strip, x, bits);
        const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
        fwrite(rgb, 1, 3, page->out);
    }
    return 1; /* anything else ends the load with that answer */
}

int main(int argc, char** argv) {
    void* module = argc == 3 ? dlopen(ILBM_FILTER_MODULE, RTLD_NOW) : NULL;
    if (module == NULL) return fprintf(stderr, "usage: minimal_host IN.iff OUT.ppm\n"), 2;
    FltInfoEntry info = (FltInfoEntry)dlsym(module, "fltInfo");
    FltLoadEntry load = (FltLoadEntry)dlsym(module, "fltLoad");
    Page page = {.out = fopen(argv[2], "wb")};
    InfoRequest ask = {.fileInfo = &page.info, .pageNumber = 1};
    ask.handle = KernelOpen(argv[1], KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    int32_t answer = ask.handle < 0 ? RESULT_CANNOT_OPEN : info(&ask); /* handle stays ours */
    KernelClose(ask.handle);
    const int32_t bits = page.info.bitsPerPixel;
    if (answer == RESULT_OK && bits > 8 && bits != 24) answer = RESULT_UNSUPPORTED_VARIANT;
    HostBitmap bitmap = {.structSize = sizeof bitmap}; /* fltLoad sets only palette, colours */
    LoadRequest request = {.fileName = argv[1], .bitmap = &bitmap, .rowCallback = TakeRow,
                           .pageNumber = 1, .callbackContext = &page};
    if (answer == RESULT_OK && page.out != NULL) {
        fprintf(page.out, "P6\n%d %d\n255\n", (int)page.info.width, (int)page.info.height);
        answer = load(&request);
    }
    if (bitmap.palette != NULL) KernelFreePalette(bitmap.palette); /* ours, even on failure */
    if (page.out == NULL || fclose(page.out) != 0) answer = RESULT_CANNOT_CREATE;
    if (answer != RESULT_OK) fprintf(stderr, "minimal_host: %s (%d)\n", ResultMeaning(answer), (int)answer);
    dlclose(module);
    return answer == RESULT_OK ? 0 : 1;
}
