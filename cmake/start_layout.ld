/* Release builds of the program: the code that runs only once the window is
   up (the dialogs, the loader's client, the picture types, the clipboard of
   X11, the local files' names, the drawing primitives, the common dialog
   control) apart from the start's, in whole 64 KiB blocks of its own. The
   kernel maps the file's pages of the 64 KiB block around each page that is
   touched, so code interleaved with the start's would be resident from the
   first frame on; the segments are aligned to 64 KiB (max-page-size) so that
   these blocks are the kernel's. A function here that the start calls after
   all costs one block, never a failure. Added to the linker's own script. */
SECTIONS
{
  .text.later : ALIGN(0x10000)
  {
    *libquillet_dialogs.a:*(.text .text.*)
    *libquillet_loader_client.a:*(.text .text.*)
    *libquillet_pictures.a:*(.text .text.*)
    *libquillet_desktop.a:x11_clipboard.cpp.o(.text .text.*)
    *libquillet_desktop.a:local_files.cpp.o(.text .text.*)
    *libquillet_runtime.a:raster.cpp.o(.text .text.*)
    *libquillet_runtime.a:common_dialog.cpp.o(.text .text.*)
    . = ALIGN(0x10000);
  }
}
INSERT BEFORE .text;
