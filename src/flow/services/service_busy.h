// The re-entrance barrier of one town-service operation: set for the whole
// operation and cleared on every way out, exceptions included.
#pragma once

namespace kestrin {

class VornServiceBusy {
public:
    explicit VornServiceBusy(bool& busy) : busy_(busy) { busy_ = true; }
    ~VornServiceBusy() { busy_ = false; }
    VornServiceBusy(const VornServiceBusy&) = delete;
    VornServiceBusy& operator=(const VornServiceBusy&) = delete;

private:
    bool& busy_;
};

}  // namespace kestrin
