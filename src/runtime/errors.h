// Failures of runtime calls. A failing call throws; the event dispatch catches
// at its boundary, so the rest of that handler does not run and the window
// goes on. Messages are the German texts shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace rt {

class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A dialog closed with "Abbrechen" while CancelError is on. Shown to nobody.
class CancelError : public RuntimeError {
 public:
  CancelError() : RuntimeError("Abbrechen gewählt") {}
};

}  // namespace rt
