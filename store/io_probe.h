// A look at each step that changes a store file. The crash test ends the
// process at a chosen step and checks what the next start finds.
#pragma once

namespace zabu::store {

class IoProbe {
  public:
    virtual ~IoProbe() = default;
    virtual void step(const char* what) = 0;
};

// The probe of a store nobody watches.
class NoIoProbe : public IoProbe {
  public:
    void step(const char*) override {}
};

}  // namespace zabu::store
