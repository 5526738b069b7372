/*
 * Gives free heap memory back to the kernel through glibc.
 */
#include <malloc.h>

#include "platform/linux/system.h"

namespace zabu::platform {

// False means nothing could be released, not an error.
bool heap_trim() { return ::malloc_trim(0) != 0; }

}  // namespace zabu::platform
