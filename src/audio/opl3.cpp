// The emulated OPL3 over the system's emulator library.
#include "audio/opl3.h"


// The library's header declares no C linkage for its C functions.
extern "C" {
#include <adplug/nukedopl.h>
}

namespace kestrin {

void VornOpl3::Free::operator()(_opl3_chip* chip) const { delete chip; }

// Value-initialised: the emulator expects a zero-filled state before its reset.
VornOpl3::VornOpl3() : chip_(new opl3_chip()) { OPL3_Reset(chip_.get(), kSampleRate); }

VornOpl3::~VornOpl3() = default;

void VornOpl3::write(unsigned reg, unsigned char value) {
    OPL3_WriteRegBuffered(chip_.get(), static_cast<Bit16u>(reg & 0x1FF), value);
}

void VornOpl3::sample(std::int16_t* out) { OPL3_Generate(chip_.get(), out); }

}  // namespace kestrin
