/* The optimised builds of the program: the code that runs only once the
   window is up (the dialogs, the loader's client, the picture types, the
   X11 clipboard, the local files' names, the drawing primitives) apart from
   the start's, in whole 64 KiB blocks of its own.
   The kernel maps the file's pages of the 64 KiB block around each page that
   is touched, so code interleaved with the start's would be resident from
   the first frame on; the segments are aligned to 64 KiB (max-page-size) so
   that these blocks are the kernel's. They come first in the code segment,
   which starts on such a block, so that no padding shares a block with the
   start's code (padding read into the page cache would be mapped with it). Only these objects' own functions come
   here (their .text, or with a section each, those of the project's
   namespaces and of internal linkage), not the template and inline code
   that the linker may keep from them for the whole program. A function
   here that the start calls after all costs one block, never a failure
   (tests/install/check libraries finds it). Added to the linker's own
   script. */
SECTIONS
{
  .text.later : ALIGN(0x10000)
  {
    *libquillet_dialogs.a:*(.text .text._ZL* .text.unlikely._ZL* .text._ZN7desktop* .text._ZNK7desktop* .text._ZZN7desktop* .text._ZZNK7desktop* .text.unlikely._ZN7desktop* .text.unlikely._ZNK7desktop* .text.unlikely._ZZN7desktop* .text.unlikely._ZZNK7desktop*)
    *libquillet_loader_client.a:*(.text .text._ZL* .text.unlikely._ZL* .text._ZN2rt* .text._ZNK2rt* .text._ZZN2rt* .text._ZZNK2rt* .text.unlikely._ZN2rt* .text.unlikely._ZNK2rt* .text.unlikely._ZZN2rt* .text.unlikely._ZZNK2rt*)
    *libquillet_pictures.a:*(.text .text._ZL* .text.unlikely._ZL* .text._ZN8pictures* .text._ZNK8pictures* .text._ZZN8pictures* .text._ZZNK8pictures* .text.unlikely._ZN8pictures* .text.unlikely._ZNK8pictures* .text.unlikely._ZZN8pictures* .text.unlikely._ZZNK8pictures*)
    *libquillet_desktop.a:x11_clipboard.cpp.o(.text .text._ZL* .text.unlikely._ZL* .text._ZN7desktop* .text._ZNK7desktop* .text._ZZN7desktop* .text._ZZNK7desktop* .text.unlikely._ZN7desktop* .text.unlikely._ZNK7desktop* .text.unlikely._ZZN7desktop* .text.unlikely._ZZNK7desktop*)
    *libquillet_desktop.a:local_files.cpp.o(.text .text._ZL* .text.unlikely._ZL* .text._ZN7desktop* .text._ZNK7desktop* .text._ZZN7desktop* .text._ZZNK7desktop* .text.unlikely._ZN7desktop* .text.unlikely._ZNK7desktop* .text.unlikely._ZZN7desktop* .text.unlikely._ZZNK7desktop*)
    *libquillet_runtime.a:raster.cpp.o(.text .text._ZL* .text.unlikely._ZL* .text._ZN2rt* .text._ZNK2rt* .text._ZZN2rt* .text._ZZNK2rt* .text.unlikely._ZN2rt* .text.unlikely._ZNK2rt* .text.unlikely._ZZN2rt* .text.unlikely._ZZNK2rt*)
    . = ALIGN(0x10000);
  }
}
INSERT BEFORE .init;
