// A look at each step that changes a store file. The crash test ends the
// process at a chosen step and checks what the next start finds.
#pragma once

namespace zabu::store {

class IoProbe {
  public:
    virtual ~IoProbe() = default;
    virtual void step(const char* what) = 0;
};

inline void probe_step(IoProbe* probe, const char* what) {
    if (probe) probe->step(what);
}

}  // namespace zabu::store
