# The layers of src/, lowest first. A file of a layer may include headers of
# its own layer and of the layers before it, never of one after it, and no
# layer but desktop (the Qt front end) includes a GUI library. The loader
# (src/runtime/loader) is part of the runtime layer. cmake/check_includes.cmake
# enforces this; tests/layers runs it as a test.
set(QUILLET_LAYERS runtime editor zoom pictures window desktop)
set(QUILLET_GUI_LAYERS desktop)
