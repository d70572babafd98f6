# The sizes of the icon theme's PNG icons (data/icons/hicolor/<size>x<size>),
# written once: the install rules install them, the icon writer
# (make_icons.cpp) draws them and the tests check them, each from this list;
# the program's icon code has a geometry for each (src/desktop).
set(QUILLET_ICON_SIZES 16 22 24 32 48 64 128 256)
# The same as a C initialiser list, for the programs that read it.
list(JOIN QUILLET_ICON_SIZES ", " QUILLET_ICON_SIZES_C)
