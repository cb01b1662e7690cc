#include "tools/cli/help_text.h"

#include <string_view>

#include "ilbm/structure/ilbm_records.h"
#include "tools/module_host/filter_module.h"

namespace tool {

namespace {

constexpr const char* EXIT_STATUS_TEXT =
    "Exit status: 0 success; 1 the operation failed (the reason is printed in\n"
    "words, with the module's result code where it gave one); 2 usage error\n"
    "(unknown command or option, missing or extra arguments, a bad number, an\n"
    "unknown output extension, an option that does not fit the conversion);\n"
    "128 + N ended by signal N (SIGINT, SIGTERM, SIGHUP) after undoing its step\n"
    "and removing its temporary files. A command answers 0 exactly when its\n"
    "change was made: a signal that comes after its commit point (a page edit's\n"
    "journal removed, a new file renamed into place) no longer stops it, and a\n"
    "folder that cannot be synced then is reported on stderr. split answers 0\n"
    "exactly when it wrote every page file.\n";

constexpr const char* EDITING_TEXT =
    "EDITING SAFELY: an edit of a multi-page file (convert --multi-page, --insert,\n"
    "--replace; delete; move) is all or nothing, whatever stops it. Before changing\n"
    "the file, ilbm locks it and keeps the bytes the edit may change in a journal\n"
    "beside it (.NAME.ilbm-journal), on the disk, with checksums and what tells\n"
    "the file from any other; removing the journal commits the edit. Any later\n"
    "ilbm command that opens the file finds an unfinished edit's journal and\n"
    "undoes the edit. A journal that is damaged, of another file or of another\n"
    "state of this one, or not a regular file of this user's is kept and not\n"
    "played back: the command stops, leaves the file as it is, and names the way\n"
    "out ('ilbm salvage FILE OUT', or removing the journal once the file is\n"
    "checked). A file with several names (hard links) is not edited. Commands\n"
    "that use one file take turns, and a waiting editor goes before readers that\n"
    "came after it (a waiting command says so after a second). Edits go through\n"
    "a symbolic link to its target; FIFOs and devices are not edited. What a\n"
    "killed command left (.NAME.partial-* beside an output, ilbm-* in TMPDIR) is\n"
    "removed by the next command that writes there, once a minute old. join, and\n"
    "adding a page to a single-image file, build the new file under a temporary\n"
    "name beside it and rename it into place under the file's lock.\n";

constexpr const char* REFUSAL_TEXT =
    "When the module refuses a file, ilbm reads the file's chunk structure with the\n"
    "module's own structure reader and says why: another kind of file (\"a FORM\n"
    "PBM (chunky DPaint picture), which this module does not read\", a PNG named\n"
    ".iff), where the file ends early and inside which chunk, a size field that\n"
    "disagrees with the file, a chunk with no valid id, a missing BMHD or BODY, an\n"
    "unknown compression value; the module's result code follows in brackets. A\n"
    "file the module refuses only for bytes after its container, or for a CAT size\n"
    "field short of its pages, is read from a corrected temporary copy, with a\n"
    "warning on stderr (\"ignored 92 bytes after the picture\"); --strict refuses\n"
    "such a file instead.\n";

constexpr const char* INFO_HELP =
    "Usage: ilbm info FILE... [--page N] [--json] [--strict]\n"
    "       ilbm info FILE... --chunks [--json]\n"
    "\n"
    "Asks the filter module to describe one page of each FILE (fltInfo) and prints\n"
    "every field of the description: format (single image or multi-page), width,\n"
    "height, bits per pixel, size of the decoded image, compression, colour order,\n"
    "colour kind, and page N of M; then what the page's own chunks add: planes,\n"
    "masking, transparent colour, pixel aspect (xAspect:yAspect), page size, the\n"
    "display modes of CAMG (HAM, extra half-brite, hires, interlaced) and the text\n"
    "of NAME, AUTH, ANNO and (c) chunks. FILE - is standard input.\n"
    "\n"
    "  --page N   the page to describe, from 1 (default 1); a page beyond the\n"
    "             last one is an error\n"
    "  --json     print each description as one JSON object on a line of its own\n"
    "             (on failure an object with \"result\" and \"error\"); bytes of a\n"
    "             file name or text that are not UTF-8 are escaped as \\u00XX\n"
    "             (read as Latin-1), so the output is always valid UTF-8\n"
    "  --chunks   list every chunk of every member instead (offset, id, type of\n"
    "             containers, size field; chunks cut by the end of the file or of\n"
    "             their container are marked), without the module\n"
    "  --strict   refuse a file whose container size disagrees with the file\n"
    "\n"
    "With several files the exit status is 1 when any of them failed.\n"
    "\n" ;

constexpr const char* PAGES_HELP =
    "Usage: ilbm pages FILE... [--json] [--strict]\n"
    "\n"
    "Lists every page of each ILBM file, one line each: width x height, bits per\n"
    "pixel, compression and colour kind (fltInfo per page). A single-image file\n"
    "has one page. FILE - is standard input. Fails when a page cannot be read.\n"
    "\n"
    "  --json     one JSON object per file: format, pageCount and \"pages\", each\n"
    "             page's fields as `ilbm info --json` gives them\n"
    "  --strict   refuse a file whose container size disagrees with the file\n"
    "\n";

constexpr const char* DELETE_HELP =
    "Usage: ilbm delete FILE N\n"
    "\n"
    "Removes page N (from 1) of the multi-page ILBM file FILE in place\n"
    "(fltDeletePage). The only page of a file is never removed, and a\n"
    "single-image file is refused. A failed or interrupted delete leaves the\n"
    "file as it was (see EDITING SAFELY in 'ilbm --help').\n";

constexpr const char* SALVAGE_HELP =
    "Usage: ilbm salvage DAMAGED OUT\n"
    "\n"
    "Looks through DAMAGED for every page (a FORM of a type the module reads;\n"
    "with --exact FORM ILBM only) anywhere in it, loads each through the filter\n"
    "module, and writes the pages that load whole, in file order, into the new\n"
    "multi-page file OUT. A page of a LIST takes the chunks it lacks from the\n"
    "PROP before it, as it does in the LIST. Prints what it kept and what it\n"
    "dropped (damaged pages, bytes that hold no page; identical pages are pointed\n"
    "out). A page that a half-done move of another host left in two parts is put\n"
    "back together. Takes a damaged multi-page file, one whose container size is\n"
    "wrong, and a single-image file with bytes after its page. DAMAGED is never\n"
    "changed, not even to undo an unfinished edit; a journal beside it and files\n"
    "a killed command left there are listed. Fails when no page loads.\n";

constexpr const char* WRITER_TEXT =
    "A page is written by the module from its pixels: an ILBM page saved again\n"
    "keeps its pixels and colour map exactly, but not its CAMG display modes,\n"
    "colour cycling (CRNG), text (NAME, AUTH, ANNO, (c)), mask or transparent\n"
    "colour, pixel aspect (the module writes width:height in lowest terms) or\n"
    "other chunks. A HAM page becomes 24 planes; an extra half-brite page 6\n"
    "planes with its 64 colours; 32- and 48-plane pages 24 planes (alpha dropped,\n"
    "16-bit samples reduced to 8 bits, with a warning).\n";

constexpr const char* JOIN_HELP =
    "Usage: ilbm join OUT IN... [--no-clobber] [--strict]\n"
    "\n"
    "Makes the multi-page ILBM file OUT of every IN in order: every page of an\n"
    "ILBM file (single-image or multi-page), or a PNG, PPM, PGM or PAM image (as\n"
    "'ilbm convert' saves it). OUT may be one of the INs ('ilbm join album.iff\n"
    "album.iff new.png' appends). The new file is built beside OUT under a\n"
    "temporary name and renamed into place when complete and on the disk: a\n"
    "failed or interrupted join leaves OUT as it was. An existing OUT stays locked\n"
    "from before its pages are read until it is replaced. Prints the page count.\n"
    "\n"
    "  --no-clobber    refuse an existing OUT\n"
    "  --strict        refuse an ILBM input whose container size disagrees with it\n"
    "\n";

constexpr const char* SPLIT_HELP =
    "Usage: ilbm split ALBUM DIR [--to KIND] [--strict]\n"
    "       ilbm convert ALBUM... --all-pages -o DIR --to KIND [--strict]\n"
    "\n"
    "Writes every page of ALBUM into its own file in DIR (made when missing),\n"
    "named NAME-N.EXT after ALBUM, with N from 1 given as many digits as the page\n"
    "count has (album-01.png ... album-12.png), so that listing DIR keeps the\n"
    "pages' order. KIND is png (the default), ppm, pgm, pam, or ilbm (each page a\n"
    "single-image file). Each file is written as 'ilbm convert' writes one and\n"
    "replaces a file of its name. Prints the name of each file once it is in\n"
    "place. Answers 0 exactly when every page was written; a failed or\n"
    "interrupted split (exit 1 or 128 + N) leaves the files it printed, each\n"
    "complete, and every other file of those names as it was.\n"
    "\n";

constexpr const char* MOVE_HELP =
    "Usage: ilbm move ALBUM FROM TO\n"
    "\n"
    "Moves page FROM of the multi-page ILBM file ALBUM to place TO (both from 1);\n"
    "the other pages keep their order and their bytes. The moved page is loaded\n"
    "and saved again by the module, in front of the page that is to follow it,\n"
    "and its old copy deleted: two edits under one lock and one journal, so a\n"
    "failed or interrupted move leaves the file as it was (see EDITING SAFELY in\n"
    "'ilbm --help'). A page with alpha or 16-bit samples is not moved.\n"
    "\n";

constexpr const char* CONVERT_HELP =
    "Usage: ilbm convert IN OUT [OPTIONS]\n"
    "       ilbm convert IN... -o FOLDER [--to KIND] [-j N] [OPTIONS]\n"
    "       ilbm convert IN... --all-pages -o DIR --to KIND  (ilbm split --help)\n"
    "\n"
    "Converts an ILBM page into PNG, PPM, PGM, PAM or ILBM, or such an image into\n"
    "ILBM. The direction follows the extensions: .iff .ilbm .lbm are ILBM, .png is\n"
    "PNG, .ppm .pgm .pam are binary Netpbm (any case). An input with another\n"
    "extension is recognised by its first bytes. One side must be ILBM.\n"
    "\n"
    "  --from KIND     the kind of IN: ilbm, png, ppm, pgm or pam\n"
    "  --to KIND       the kind of OUT (needed when OUT is -)\n"
    "  IN -            standard input, spooled to a temporary file (its kind from\n"
    "                  --from or from its first bytes)\n"
    "  OUT -           standard output: PNG and Netpbm rows stream out as they are\n"
    "                  decoded; an ILBM file is written whole, then copied; an OUT\n"
    "                  that is a device or FIFO is refused: use - and redirect\n"
    "  --no-clobber    refuse to replace an existing OUT\n"
    "\n"
    "Many files:\n"
    "  -o FOLDER       convert every IN into FOLDER, named as IN with the extension\n"
    "                  of its kind: --to KIND, or without it PNG for ILBM inputs and\n"
    "                  ILBM (.iff) for the others. A failed input is reported and\n"
    "                  the others still converted (exit 1 when any failed); the\n"
    "                  outputs come into place together, on the disk, at the end\n"
    "                  (and after each round of up to 256). Not with standard\n"
    "                  input, --from, --all-pages or the page edits.\n"
    "  -j N            convert N files at once (default: one per core)\n"
    "\n"
    "ILBM to image or ILBM:\n"
    "  --page N        the page to convert, from 1 (default 1), of a single-image\n"
    "                  or multi-page file\n"
    "  --strict        refuse a file whose container size disagrees with the file\n"
    "  Pages with a colour map become indexed PNGs, the palette padded with black\n"
    "  to 2^bits entries; 24-plane and HAM pages RGB; 32-plane pages RGBA (planes\n"
    "  24 to 31 are alpha); 48-plane pages RGB at 16 bits (planes 0-15 red, 16-31\n"
    "  green, 32-47 blue); other pages without a colour map grey, at 16 bits above\n"
    "  8 planes, scaled. A PNG carries pHYs when the page's xAspect:yAspect describe\n"
    "  a non-square pixel (pixels per unit X : Y = yAspect : xAspect), and tEXt\n"
    "  Title, Author, Comment and Copyright from NAME, AUTH, ANNO and (c) chunks.\n"
    "  PPM receives RGB (alpha dropped with a warning), PAM RGB, RGB_ALPHA or\n"
    "  GRAYSCALE, PGM grey pages only (a colour map of greys counts).\n"
    "\n"
    "Image or ILBM page to ILBM:\n"
    "  --depth N       the planes to write: 1 to 8 (with a colour map) or 24.\n"
    "                  Without it an indexed image takes the fewest planes that\n"
    "                  hold its palette, as it is; a grey or colour image of at most\n"
    "                  256 distinct colours the fewest planes that hold them, with a\n"
    "                  colour map ordered so that ByteRun1 packs the planes well;\n"
    "                  any other image 24 planes. Up to 65536 pixels the image is\n"
    "                  also tried at 8 grey planes or 24 and the smaller file kept.\n"
    "                  An image with more colours than N planes hold is refused; no\n"
    "                  colour is ever changed.\n"
    "  --multi-page    add the image as a page at the end of the multi-page file\n"
    "                  OUT, creating OUT when it does not exist; an existing\n"
    "                  single-image OUT becomes page 1, byte for byte, of a new\n"
    "                  multi-page file\n"
    "  --insert N      put the new page in front of page N (implies --multi-page);\n"
    "                  N is 1 to M+1 for a file of M pages, M+1 appends\n"
    "  --replace N     put the new page in place of page N, 1 to M (implies\n"
    "                  --multi-page); other numbers, 0 among them, are refused\n"
    "  A multi-page file whose container size disagrees with the file is not\n"
    "  edited (nor by delete): 'ilbm salvage' copies its pages into a sound file.\n"
    "  An alpha channel or a PNG transparency chunk is dropped with a warning;\n"
    "  16-bit samples are reduced to 8 bits. Interlaced PNGs are read whole into\n"
    "  memory; all other inputs are streamed row by row. An ILBM page goes\n"
    "  through the module's load and save; without --depth it keeps its colour\n"
    "  map, or takes 24 planes (8 grey planes for deep grey pages). Pixels are\n"
    "  square (xAspect = yAspect = 1) unless a PNG's pHYs gives another shape,\n"
    "  which goes into the page's aspect bytes (xAspect : yAspect = pixels per\n"
    "  unit Y : X). Images wider or higher than @LARGEST_SIDE@ pixels, the most a page is\n"
    "  read with, are refused before anything is written.\n"
    "\n"
    "A new OUT is written under a temporary name in its folder and renamed when\n"
    "complete and on the disk, so a failed or interrupted conversion leaves no\n"
    "partial file; a page edit of an existing multi-page file is all or nothing\n"
    "(see EDITING SAFELY in 'ilbm --help'). A progress line goes to stderr for\n"
    "large images when stderr is a terminal.\n"
    "\n";


}  // namespace

std::string MainHelp() {
    return std::string(
               "Usage: ilbm COMMAND [ARGUMENTS]\n"
               "       ilbm --version\n"
               "\n"
               "Converts IFF ILBM images to and from PNG and binary PPM/PGM/PAM, and edits\n"
               "multi-page ILBM files, through the ILBM filter module, loaded as a host\n"
               "loads it. Files are read as the Amiga displays them (FORM PBM and ACBM,\n"
               "ILBM compression 2, RGBN, RGB8 and DEEP, a LIST with PROPs, colours per\n"
               "line, CMYK, HAM at full intensity, EHB halves, a mask plane as alpha, a\n"
               "transparent colour as PNG tRNS); with --exact, given to any command,\n"
               "exactly as the ILBM module reads them. info names the module that read the\n"
               "file. Page numbers, to read or to edit, count the pages that module reads:\n"
               "with --exact the FORM ILBM members of a CAT only. A LIST is read, not\n"
               "edited.\n"
               "\n"
               "Commands:\n"
               "  info FILE... [--page N] [--json] [--chunks]\n"
               "                                 describe one page of ILBM files, or\n"
               "                                 list their chunks\n"
               "  pages FILE... [--json]         list every page of ILBM files\n"
               "  convert IN OUT [OPTIONS]       convert ILBM to PNG/PPM/PGM/PAM or back;\n"
               "                                 add, insert or replace pages\n"
               "  convert IN... -o FOLDER        convert many files on every core\n"
               "  delete FILE N                  remove page N of a multi-page ILBM file\n"
               "  join OUT IN...                 make one multi-page ILBM file of the\n"
               "                                 pages and images IN, in order\n"
               "  split ALBUM DIR [--to KIND]    every page into its own file in DIR\n"
               "  move ALBUM FROM TO             move page FROM of a multi-page file to TO\n"
               "  salvage DAMAGED OUT            copy every intact page of a damaged file\n"
               "                                 into a new multi-page file\n"
               "\n"
               "Run 'ilbm COMMAND --help' for the details of a command. A file named -\n"
               "is standard input or output.\n"
               "\n") +
           REFUSAL_TEXT + "\n" + ModuleSearchText() + "\n" + EDITING_TEXT + "\n" +
           EXIT_STATUS_TEXT;
}

// The read limit is the structure reader's, so the help cannot drift from it.
static std::string WithReadLimit(std::string text) {
    constexpr std::string_view PLACE = "@LARGEST_SIDE@";
    const size_t at = text.find(PLACE);
    if (at != std::string::npos) text.replace(at, PLACE.size(), std::to_string(MAX_PAGE_DIMENSION));
    return text;
}

std::string CommandHelp(const std::string& command) {
    const char* text = command == "info"      ? INFO_HELP
                       : command == "pages"   ? PAGES_HELP
                       : command == "convert" ? CONVERT_HELP
                       : command == "delete"  ? DELETE_HELP
                       : command == "salvage" ? SALVAGE_HELP
                       : command == "join"    ? JOIN_HELP
                       : command == "split"   ? SPLIT_HELP
                       : command == "move"    ? MOVE_HELP
                                              : nullptr;
    if (text == nullptr) return {};
    const bool reads = command != "delete" && command != "salvage";
    const bool writesPages = command == "convert" || command == "join" || command == "split" ||
                             command == "move";
    return WithReadLimit(text) + (writesPages ? std::string(WRITER_TEXT) + "\n" : "") +
           (reads ? std::string(REFUSAL_TEXT) + "\n" : "\n") + EXIT_STATUS_TEXT;
}

}  // namespace tool
