#pragma once
// Whether the user asked the run to stop, for the salvage's long loops.

#include "recover/DataStream.h"

namespace recover {

inline bool StopAsked(const StreamControl& control) {
  return control.running && control.running->load() == 0;
}

}  // namespace recover
