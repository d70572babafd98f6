#include "desktop/font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <clocale>
#include <string>

namespace desktop {

namespace {

void* ReadConfiguration(void*) {
  FcInit();
  return nullptr;
}

// Qt removes DESKTOP_STARTUP_ID (a launcher's startup notification) from the
// environment while it connects to the display, which moves every variable
// after it one place down: a lookup on the reading thread meanwhile could
// step over one of them (HOME, say, and with it the user's own font
// settings). Set anew, it is the last entry, whose removal moves no other.
void MoveStartupIdLast() {
  const char* id = ::getenv("DESKTOP_STARTUP_ID");
  if (!id) return;
  const std::string value = id;
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::setenv("DESKTOP_STARTUP_ID", value.c_str(), 1);
}

}  // namespace

FontConfigurationReader::FontConfigurationReader() {
  // Qt sets the locale from the environment first thing. Set here already,
  // the configuration's numbers are read in the same locale as they would
  // be after that, and Qt setting it again changes nothing the thread reads.
  std::setlocale(LC_ALL, "");
  MoveStartupIdLast();
  // One heap for all of the program's threads (this one, Qt's display
  // reader and its D-Bus connection): each allocates little, and what one
  // frees is there for the others instead of being kept in a heap of its
  // own. This thread's configuration then stays in the heap that the
  // window's own allocations reuse.
  ::mallopt(M_ARENA_MAX, 1);
  // A stack of the thread's own (with a guard page below it), unmapped once
  // the thread has ended: the C library would keep the pages it touched for
  // a later thread.
  void* mapping = ::mmap(nullptr, kStackBytes + kGuardBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return;
  pthread_attr_t attributes;
  if (::mprotect(mapping, kGuardBytes, PROT_NONE) == 0 && ::pthread_attr_init(&attributes) == 0) {
    running_ = ::pthread_attr_setstack(&attributes, static_cast<char*>(mapping) + kGuardBytes,
                                       kStackBytes) == 0 &&
               ::pthread_create(&thread_, &attributes, ReadConfiguration, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (running_)
    stack_ = mapping;
  else
    ::munmap(mapping, kStackBytes + kGuardBytes);
}

FontConfigurationReader::~FontConfigurationReader() {
  Wait();
}

void FontConfigurationReader::Wait() {
  if (!running_) return;
  ::pthread_join(thread_, nullptr);
  running_ = false;
  ::munmap(stack_, kStackBytes + kGuardBytes);
  stack_ = nullptr;
}

}  // namespace desktop
