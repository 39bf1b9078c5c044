// The static texts a host reads before it creates any instance.
#pragma once

namespace kvdll {

extern const char *const MODEL_LIST[2];
extern const char CAPABILITIES_TEXT[];

}  // namespace kvdll
